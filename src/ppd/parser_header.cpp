// Keywords that describe the printer as a whole: language, identification,
// JCL strings, flags, colour profiles, filters, fonts, margins, emulations.
#include <cups/language.h>

#include "ppd/numbers.h"
#include "ppd/parser_state.h"
#include "ppd/status.h"
#include "ppd/text_compare.h"

namespace lumivex {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

PpdOwnedText* SharedTextField(PpdFile* ppd, std::string_view keyword) {
  if (keyword == "LanguageVersion") return &ppd->lang_version;
  if (keyword == "Manufacturer") return &ppd->manufacturer;
  if (keyword == "ModelName") return &ppd->modelname;
  if (keyword == "Protocols") return &ppd->protocols;
  if (keyword == "PCFileName") return &ppd->pcfilename;
  if (keyword == "Product") return &ppd->product;
  if (keyword == "ShortNickName") return &ppd->shortnickname;
  if (keyword == "TTRasterizer") return &ppd->ttrasterizer;
  return nullptr;
}

int* FlagField(PpdFile* ppd, std::string_view keyword) {
  if (keyword == "AccurateScreensSupport") return &ppd->accurate_screens;
  if (keyword == "ColorDevice") return &ppd->color_device;
  if (keyword == "ContoneOnly") return &ppd->contone_only;
  if (keyword == "cupsFlipDuplex") return &ppd->flip_duplex;
  if (keyword == "cupsManualCopies") return &ppd->manual_copies;
  return nullptr;
}

PpdOwnedText* JclField(PpdFile* ppd, std::string_view keyword) {
  if (keyword == "JCLBegin") return &ppd->jcl_begin;
  if (keyword == "JCLToPSInterpreter") return &ppd->jcl_ps;
  if (keyword == "JCLEnd") return &ppd->jcl_end;
  return nullptr;
}

void AddProfile(PpdParser& parser, PpdLine& line) {
  PpdProfile& profile = parser.ppd->profiles.emplace_back();
  profile.resolution = line.option;
  profile.media_type = line.text;
  float numbers[11] = {};
  NumberScanner scan{*line.value};
  for (float& number : numbers) {
    double read = 0.0;
    if (!scan.Real(read)) break;
    number = ToFloat(read);
  }
  profile.density = numbers[0];
  profile.gamma = numbers[1];
  for (int i = 0; i < 9; ++i) profile.matrix[i / 3][i % 3] = numbers[2 + i];
}

// StartEmulator_<name> and StopEmulator_<name>: the emulation of that name
// takes the decoded value; without one it stays with the line.
void SetEmulatorCode(PpdParser& parser, PpdLine& line, std::string_view name, bool start) {
  PpdDecodeHex(*line.value);
  for (PpdEmulation& emulation : parser.ppd->emulations) {
    if (emulation.name.view() == PpdName(name).view()) {
      (start ? emulation.start : emulation.stop) = std::move(line.value);
      line.value.reset();
      return;
    }
  }
}

}  // namespace

void HandleEmulators(PpdParser& parser, PpdLine& line) {
  const std::string& value = *line.value;
  std::vector<PpdEmulation> emulations(1);
  std::string name;
  for (size_t i = 0; i < value.size();) {
    if (IsBlank(value[i])) {
      emulations.back().name = name;
      name.clear();
      while (i < value.size() && IsBlank(value[i])) ++i;
      emulations.emplace_back();
      continue;
    }
    name.push_back(value[i++]);
  }
  emulations.back().name = name;
  parser.ppd->emulations = std::move(emulations);
}

bool HandleHeaderKeyword(PpdParser& parser, PpdLine& line, bool& ok) {
  PpdFile* ppd = parser.ppd;
  std::string_view keyword = line.keyword;
  ok = true;
  if (!line.value) return false;  // every keyword here has one by now
  const std::string& value = *line.value;
  if (keyword == "LanguageLevel") {
    ppd->language_level = ReadInteger(value);
  } else if (keyword == "LanguageEncoding") {
    ppd->lang_encoding = "UTF-8";
    parser.encoding = PpdGetEncoding(value.c_str());
  } else if (PpdOwnedText* field = SharedTextField(ppd, keyword)) {
    *field = value;
  } else if (keyword == "NickName") {
    ppd->nickname = parser.encoding == CUPS_UTF8 ? value : parser.Utf8(value, 255);
  } else if (PpdOwnedText* jcl = JclField(ppd, keyword)) {
    std::string decoded = value;
    PpdDecodeHex(decoded);
    *jcl = std::move(decoded);
  } else if (int* flag = FlagField(ppd, keyword)) {
    *flag = value == "True" ? 1 : 0;
  } else if (keyword == "cupsModelNumber") {
    ppd->model_number = ReadInteger(value);
  } else if (keyword == "cupsColorProfile") {
    AddProfile(parser, line);
  } else if (keyword == "cupsFilter") {
    ppd->filters.push_back(std::move(*line.value));
    line.value.reset();
  } else if (keyword == "Throughput") {
    ppd->throughput = ReadInteger(value);
  } else if (keyword == "Font") {
    ppd->fonts.push_back(line.option);
  } else if (keyword == "HWMargins") {
    NumberScanner scan{value};
    for (float& margin : ppd->custom_margins) {
      double read = 0.0;
      if (!scan.Real(read)) break;
      margin = ToFloat(read);
    }
  } else if (keyword == "LandscapeOrientation") {
    if (value == "Minus90") {
      ppd->landscape = -90;
    } else if (value == "Plus90") {
      ppd->landscape = 90;
    }
  } else if (keyword == "Emulators") {
    HandleEmulators(parser, line);
  } else if (HasPrefix(keyword, "StartEmulator_")) {
    SetEmulatorCode(parser, line, keyword.substr(14), true);
  } else if (HasPrefix(keyword, "StopEmulator_")) {
    SetEmulatorCode(parser, line, keyword.substr(13), false);
  } else if (keyword == "JobPatchFile") {
    if (ppd->patches) {
      ppd->patches->append(value);
    } else {
      ppd->patches = value;
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace lumivex
