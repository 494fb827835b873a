#include "runtime/settings_round_trip.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "harness/round_trip_input.h"
#include "harness/sandbox.h"
#include "runtime/handles.h"
#include "runtime/settings.h"

namespace settings_round_trip {

namespace {

using namespace lumivex;

constexpr char kSystemPath[] = "/etc/tessarin.conf";
std::string g_user_path;

std::optional<std::string> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Parsed {
  bool parses = false;
  std::set<std::string> names;  // of the product's settings
};

// What the loader will make of a file: whether it parses (with a root), and
// the setting names of its product element.
Parsed Parse(std::string_view text) {
  Parsed parsed;
  lumivex::XmlDoc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "settings.xml",
                                    nullptr, XML_PARSE_NOBLANKS));
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  parsed.parses = root != nullptr;
  for (xmlNodePtr product = root ? root->children : nullptr; product; product = product->next) {
    if (product->type != XML_ELEMENT_NODE || strcmp(lumivex::C(product->name), "lumivex") != 0)
      continue;
    for (xmlNodePtr option = product->children; option; option = option->next) {
      if (option->type != XML_ELEMENT_NODE) continue;
      if (xmlChar* name = xmlGetProp(option, lumivex::X("name"))) {
        parsed.names.insert(lumivex::C(name));
        xmlFree(name);
      }
    }
    break;
  }
  return parsed;
}

// Every setting the loader answers, by name.
std::map<std::string, std::optional<std::string>> Answers(const std::set<std::string>& names) {
  std::map<std::string, std::optional<std::string>> answers;
  for (const std::string& name : names) answers[name] = GetSetting(name.c_str());
  return answers;
}

std::string Value(unsigned which, std::string_view input) {
  static const char* const kValues[] = {"",
                                        "plain",
                                        "two words",
                                        "quote\"'<&>;",
                                        "tab\tline\nreturn\r",
                                        "caf\xc3\xa9 \xe2\x9c\x93",
                                        "\xf0\x9f\x96\xa8",
                                        "%41%2f..",
                                        "  padded  ",
                                        "]]>",
                                        "&amp;",
                                        "-1",
                                        "/opt/x y",
                                        "\\",
                                        "="};
  if (which < std::size(kValues)) return kValues[which];
  return std::string(input.substr(0, 64));  // a value from the input itself
}

}  // namespace

void Prepare() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  g_user_path = harness::RoundTripHome() + "/.tessarinrc";
}

std::string Check(std::string_view input) {
  Prepare();
  harness::RoundTripInput parts;
  if (!harness::SplitRoundTripInput(input, &parts)) return "";
  const unsigned switches = parts.switches;
  const std::string_view system_text = parts.first;
  const std::string_view user_text = parts.second;
  const bool user_file = (switches & 1) != 0;

  FreeSettings();
  if (!harness::WriteBytes(kSystemPath, system_text)) return "cannot write the input";
  unlink(g_user_path.c_str());
  if (user_file && !harness::WriteBytes(g_user_path, user_text)) return "cannot write the input";
  const Parsed system = Parse(system_text);
  const Parsed user = user_file ? Parse(user_text) : Parsed{true, {}};

  // An unparsable file is reported and left exactly as it was, whatever
  // happens afterwards.
  auto untouched = [&]() -> std::string {
    if (!system.parses && Contents(kSystemPath) != std::string(system_text))
      return "the unparsable system file was replaced";
    if (!user.parses && Contents(g_user_path) != std::string(user_text))
      return "the unparsable user file was replaced";
    return "";
  };
  const int loaded = LoadSettings(nullptr, kSettingsWithUser);
  if ((!system.parses || !user.parses) && loaded != 0) return "an unparsable file loaded";
  if (std::string fault = untouched(); !fault.empty()) return fault;
  if (!system.parses) {
    FreeSettings();
    return untouched();
  }

  std::set<std::string> names = system.names;
  names.insert(user.names.begin(), user.names.end());
  std::string name = names.empty() ? "fuzz" : *names.begin();
  const std::string value = Value(switches >> 4, user_text.empty() ? system_text : user_text);
  names.insert(name);
  // Any bytes: what XML cannot hold is converted or refused, and either way
  // what reads back now must read back after the save.
  if (switches & 2) SetSystemSetting(name.c_str(), value.c_str());
  if (switches & 4) SetUserSetting(name.c_str(), value.c_str());
  const std::optional<std::string> install_dir =
      GetInstallDir() ? std::optional<std::string>(GetInstallDir()) : std::nullopt;
  const auto before = Answers(names);
  if (SaveSettings() != 1) return "the save failed";
  FreeSettings();
  if (std::string fault = untouched(); !fault.empty()) return fault;

  if (LoadSettings(nullptr, kSettingsWithUser) != (user.parses ? 1 : 0))
    return "the saved files do not load";
  if ((GetInstallDir() ? std::optional<std::string>(GetInstallDir()) : std::nullopt) != install_dir)
    return "the install directory changed";
  const auto after = Answers(names);
  for (const auto& [key, answer] : before) {
    if (after.at(key) != answer)
      return "setting \"" + key + "\" was \"" + answer.value_or("(none)") + "\", reads back as \"" +
             after.at(key).value_or("(none)") + "\"";
  }
  FreeSettings();
  return untouched();
}

}  // namespace settings_round_trip
