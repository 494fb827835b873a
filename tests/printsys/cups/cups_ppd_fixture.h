// A small PPD with Letter and A4, a custom size, a PageRegion that offers
// only the fixed sizes, and Duplex: enough to see every *Default rewrite.
#pragma once

#include <string>

namespace cups_testing {

inline std::string SmallPpd(const std::string& line_end = "\n") {
  const char* lines[] = {
      "*PPD-Adobe: \"4.3\"",
      "*FormatVersion: \"4.3\"",
      "*FileVersion: \"1.0\"",
      "*LanguageVersion: English",
      "*LanguageEncoding: ISOLatin1",
      "*PCFileName: \"SMALL.PPD\"",
      "*Manufacturer: \"Test\"",
      "*Product: \"(Small)\"",
      "*ModelName: \"Small\"",
      "*ShortNickName: \"Small\"",
      "*NickName: \"Small\"",
      "*PSVersion: \"(3010.000) 0\"",
      "*LanguageLevel: \"3\"",
      "*ColorDevice: False",
      "*DefaultColorSpace: Gray",
      "*FileSystem: False",
      "*Throughput: \"1\"",
      "*LandscapeOrientation: Plus90",
      "*TTRasterizer: Type42",
      "*VariablePaperSize: True",
      "*MaxMediaWidth: \"1000\"",
      "*MaxMediaHeight: \"1000\"",
      "*HWMargins: 0 0 0 0",
      "*CustomPageSize True: \"pop pop pop pop pop\"",
      "*ParamCustomPageSize Width: 1 points 72 1000",
      "*ParamCustomPageSize Height: 2 points 72 1000",
      "*ParamCustomPageSize WidthOffset: 3 points 0 0",
      "*ParamCustomPageSize HeightOffset: 4 points 0 0",
      "*ParamCustomPageSize Orientation: 5 int 0 0",
      "*OpenUI *PageSize/Media Size: PickOne",
      "*OrderDependency: 10 AnySetup *PageSize",
      "*DefaultPageSize: Letter",
      "*PageSize Letter: \"<</PageSize[612 792]>>setpagedevice\"",
      "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"",
      "*CloseUI: *PageSize",
      "*OpenUI *PageRegion: PickOne",
      "*OrderDependency: 10 AnySetup *PageRegion",
      "*DefaultPageRegion: Letter",
      "*PageRegion Letter: \"<</PageSize[612 792]>>setpagedevice\"",
      "*PageRegion A4: \"<</PageSize[595 842]>>setpagedevice\"",
      "*CloseUI: *PageRegion",
      "*DefaultImageableArea: Letter",
      "*ImageableArea Letter: \"0 0 612 792\"",
      "*ImageableArea A4: \"0 0 595 842\"",
      "*DefaultPaperDimension: Letter",
      "*PaperDimension Letter: \"612 792\"",
      "*PaperDimension A4: \"595 842\"",
      "*OpenUI *Duplex/Two-Sided: PickOne",
      "*OrderDependency: 20 AnySetup *Duplex",
      "*DefaultDuplex: None",
      "*Duplex None: \"<</Duplex false>>setpagedevice\"",
      "*Duplex DuplexNoTumble: \"<</Duplex true>>setpagedevice\"",
      "*CloseUI: *Duplex",
      "*DefaultFont: Courier",
      "*Font Courier: Standard \"(002.004S)\" Standard ROM",
  };
  std::string text;
  for (const char* line : lines) text += std::string(line) + line_end;
  return text;
}

}  // namespace cups_testing
