// A small PPD with every coupling, custom values, value options, a
// pick-many option, an installable option and constraints, for the tests of
// option marking, conflicts and job option marking; and the real PPD files
// from Debian's driver packages that the tests also mark.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "harness/sandbox.h"
#include "ppd/ppd.h"
#include "ppd_test_util.h"
#include "runtime/cups_globals.h"

namespace marking_test {

// Parses PPD text through an anonymous memory file.
inline lumivex::PpdFilePtr ParseText(const std::string& text) {
  int fd = memfd_create("ppd", 0);
  if (fd < 0) return nullptr;
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return lumivex::PpdOpenFd(fd);
}

inline std::string PpdText(const std::string& body) { return "*PPD-Adobe: \"4.3\"\n" + body; }

inline int LastStatus() { return lumivex::PpdLastError(nullptr); }

using ppdtest::PpdTest;

inline const char* const kMarkingPpd = R"(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*ModelName: "Marking Test"
*NickName: "Marking Test"
*HWMargins: 18 36 18 36
*cupsFilter: "application/vnd.cups-postscript 0 -"
*OpenGroup: General/General
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/Letter: "letter"
*PageSize A4/A4: "a4"
*PageSize Legal/Legal: "legal"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/Letter: "letter region"
*PageRegion A4/A4: "a4 region"
*PageRegion Legal/Legal: "legal region"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter: "18 36 594 756"
*ImageableArea A4: "18 36 577 806"
*ImageableArea Legal: "18 36 594 972"
*DefaultPaperDimension: Letter
*PaperDimension Letter: "612 792"
*PaperDimension A4: "595 842"
*PaperDimension Legal: "612 1008"
*CustomPageSize True: "custom size"
*ParamCustomPageSize Width: 1 points 72 1440
*ParamCustomPageSize Height: 2 points 72 1440
*ParamCustomPageSize WidthOffset: 3 points 0 0
*ParamCustomPageSize HeightOffset: 4 points 0 0
*ParamCustomPageSize Orientation: 5 int 0 0
*OpenUI *InputSlot/Source: PickOne
*DefaultInputSlot: Tray1
*InputSlot Tray1/Tray 1: "tray 1"
*InputSlot Tray2/Tray 2: "tray 2"
*InputSlot Manual/Manual: "manual slot"
*CloseUI: *InputSlot
*OpenUI *ManualFeed/Manual Feed: Boolean
*DefaultManualFeed: False
*ManualFeed True: "manual true"
*ManualFeed False: "manual false"
*CloseUI: *ManualFeed
*OpenUI *AP_D_InputSlot/Apple Source: PickOne
*DefaultAP_D_InputSlot: Auto
*AP_D_InputSlot Auto: ""
*AP_D_InputSlot Top: "top"
*CloseUI: *AP_D_InputSlot
*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: 300dpi
*Resolution 300dpi: "300"
*Resolution 600dpi: "600"
*Resolution 1200dpi: "1200"
*CloseUI: *Resolution
*JCLOpenUI *JCLResolution/JCL Resolution: PickOne
*DefaultJCLResolution: 300dpi
*JCLResolution 300dpi: "@PJL SET RESOLUTION=300<0A>"
*JCLResolution 600dpi: "@PJL SET RESOLUTION=600<0A>"
*JCLCloseUI: *JCLResolution
*OpenUI *Duplex/Two-Sided: PickOne
*DefaultDuplex: None
*Duplex None/Off: "simplex"
*Duplex DuplexNoTumble/Long Edge: "long"
*Duplex DuplexTumble/Short Edge: "short"
*CloseUI: *Duplex
*JCLOpenUI *JCLDuplex/JCL Two-Sided: PickOne
*DefaultJCLDuplex: None
*JCLDuplex None: "@PJL SET DUPLEX=OFF<0A>"
*JCLDuplex DuplexNoTumble: "@PJL SET DUPLEX=ON<0A>"
*JCLCloseUI: *JCLDuplex
*OpenUI *MediaType/Media Type: PickOne
*DefaultMediaType: Plain
*MediaType Plain: "plain"
*MediaType Transparency: "transparency"
*MediaType Off: "off"
*CloseUI: *MediaType
*CustomMediaType True: "custom media"
*ParamCustomMediaType Weight: 1 int 60 300
*OpenUI *Watermark/Watermark: PickOne
*DefaultWatermark: None
*Watermark None: ""
*Watermark Draft: "draft"
*CloseUI: *Watermark
*CustomWatermark True: "custom watermark"
*ParamCustomWatermark Text: 1 string 0 64
*ParamCustomWatermark Angle: 2 real -90 90
*ParamCustomWatermark Offset: 3 points 0 1000
*ParamCustomWatermark Copies: 4 int 1 9
*OpenUI *Finishing/Finishing: PickMany
*DefaultFinishing: Staple
*Finishing Staple: "staple"
*Finishing Punch: "punch"
*Finishing Fold: "fold"
*CloseUI: *Finishing
*OpenUI *Collate/Collate: Boolean
*DefaultCollate: False
*Collate True: "collate"
*Collate False: "no collate"
*CloseUI: *Collate
*OpenUI *OutputBin/Output Bin: PickOne
*DefaultOutputBin: Upper
*OutputBin Upper: "upper"
*OutputBin Lower: "lower"
*CloseUI: *OutputBin
*OpenUI *MirrorPrint/Mirror: Boolean
*DefaultMirrorPrint: False
*MirrorPrint True: "mirror"
*MirrorPrint False: ""
*CloseUI: *MirrorPrint
*CloseGroup: General
*OpenGroup: InstallableOptions/Installed Options
*OpenUI *DuplexUnit/Duplex Unit: Boolean
*DefaultDuplexUnit: False
*DuplexUnit True: ""
*DuplexUnit False: ""
*CloseUI: *DuplexUnit
*CloseGroup: InstallableOptions
*%EFIGroup *Job Job/Job Settings
*%EFIRange *EFCopies/Copies: "(1;999;1;1):/#copies <*EFCopies> def"
*CloseUI: *EFCopies
*%EFIFloatRange *EFGamma/Gamma: "(0.5;2.5;0.1;1.8;0):<*EFGamma> setgamma"
*CloseUI: *EFGamma
*%EFIJobNote *Notes1/Note: "80 Alpha"
*%Notes1: "(<*Notes1>) note"
*%EFIJobNote *EFAccountNum/Account: "16 Numeric Password"
*%EFAccountNum: "(<*EFAccountNum>) account"
*UIConstraints: *Duplex *MediaType Transparency
*UIConstraints: *MediaType Transparency *Duplex
*UIConstraints: *MediaType *Resolution 1200dpi
*UIConstraints: *DuplexUnit False *Duplex DuplexNoTumble
*UIConstraints: *DuplexUnit False *Duplex DuplexTumble
*UIConstraints: *Finishing Fold *InputSlot Tray2
*UIConstraints: *Undefined *Duplex
*cupsIPPFinishings 4/Staple: "*Finishing Staple"
*cupsIPPFinishings 5/Punch: "*Finishing Punch *Collate True"
)";

// Parses the fixture (or any text) and fails the test when it does not parse.
inline lumivex::PpdFilePtr OpenMarkingPpd(const std::string& text = kMarkingPpd) {
  lumivex::PpdFilePtr ppd = ParseText(text);
  int line = 0;
  int status = lumivex::PpdLastError(&line);
  EXPECT_TRUE(ppd) << "status " << status << " at line " << line;
  return ppd;
}

// The marked choice of an option as text, "-" for none.
inline std::string Marked(lumivex::PpdFile* ppd, const char* keyword) {
  lumivex::PpdChoice* choice = lumivex::PpdFindMarkedChoice(ppd, keyword);
  return choice ? choice->choice.str() : "-";
}

// Names of the choices whose marked flag is set, in choice order, "," joined.
inline std::string Flagged(lumivex::PpdFile* ppd, const char* keyword) {
  lumivex::PpdOption* option = lumivex::PpdFindOption(ppd, keyword);
  std::string names;
  if (!option) return "?";
  for (const lumivex::PpdChoice& choice : option->choices) {
    if (!choice.marked) continue;
    if (!names.empty()) names += ",";
    names += choice.choice.str();
  }
  return names.empty() ? "-" : names;
}

// Names of the page sizes whose marked flag is set.
inline std::string MarkedSizes(lumivex::PpdFile* ppd) {
  std::string names;
  for (const lumivex::PpdSize& size : ppd->sizes) {
    if (!size.marked) continue;
    if (!names.empty()) names += ",";
    names += size.name.str();
  }
  return names.empty() ? "-" : names;
}

// A PPD from one of Debian's driver packages: from the PPD corpus when it has
// been fetched, else from the installed package.
inline std::optional<std::string> DebianPpd(const std::string& package,
                                            const std::string& relative) {
  std::vector<std::string> candidates;
  if (const char* dir = std::getenv("LUMIVEX_PPD_CORPUS"); dir && *dir)
    candidates.push_back(std::string(dir) + "/" + package + "/" + relative);
  candidates.push_back(harness::SourcePath("corpus/ppd") + "/" + package + "/" + relative);
  candidates.push_back("/usr/share/ppd/" + relative);
  for (const std::string& path : candidates)
    if (access(path.c_str(), R_OK) == 0) return path;
  return std::nullopt;
}

}  // namespace marking_test
