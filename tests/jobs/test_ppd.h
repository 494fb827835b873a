// A small PPD for the job pipeline's tests: A4 (the default), Letter and
// Tabloid.
#pragma once

namespace jobs_test {

inline constexpr const char* kPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n*Manufacturer: \"Test\"\n"
    "*Product: \"(Test)\"\n*ModelName: \"Test\"\n*ShortNickName: \"Test\"\n"
    "*NickName: \"Test\"\n*PSVersion: \"(3010.000) 0\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*PageSize Tabloid/Tabloid: \"<</PageSize[792 1224]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"\"\n*PageRegion Letter/Letter: \"\"\n*PageRegion Tabloid/Tabloid: \"\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
    "*ImageableArea Letter: \"0 0 612 792\"\n*ImageableArea Tabloid: \"0 0 792 1224\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n"
    "*PaperDimension Letter: \"612 792\"\n*PaperDimension Tabloid: \"792 1224\"\n";

}  // namespace jobs_test
