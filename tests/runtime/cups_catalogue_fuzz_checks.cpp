#include "cups_catalogue_fuzz_checks.h"

#include <cstdio>

#include "runtime/cups_catalogue.h"

namespace cups_catalogue_fuzz {

namespace {

using lumivex::CupsCatalogue;

// A text as a quoted catalogue string: escapes for what cannot stand as it
// is, octal for other control bytes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      char octal[8];
      snprintf(octal, sizeof(octal), "\\%03o", byte);
      out += octal;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Written(const CupsCatalogue& catalogue) {
  std::string out;
  for (const auto& [id, text] : catalogue.entries())
    out += "msgid " + Quoted(id) + "\nmsgstr " + Quoted(text) + "\n\n";
  return out;
}

std::string CheckPaths(const std::string& language) {
  const std::string dir = "/locale";
  std::vector<std::string> paths = lumivex::CupsCataloguePaths(dir, language);
  if (paths.empty() || paths.size() > 3) return "not one to three catalogue paths";
  if (paths.back() != dir + "/C/cups_C.po") return "the C catalogue is not the last path";
  for (const std::string& path : paths) {
    if (path.compare(0, dir.size() + 1, dir + "/") != 0) return "a path outside the directory";
    if (path.find("/.") != std::string::npos || path.find('%') != std::string::npos)
      return "a path with \"/.\" or \"%\": " + path;
    if (path.find('/', dir.size() + 1) != path.rfind('/')) return "a path one level too deep";
  }
  return "";
}

}  // namespace

std::string Exercise(const std::string& input) {
  const CupsCatalogue catalogue = CupsCatalogue::Parse(input);
  for (const auto& [id, text] : catalogue.entries()) {
    if (id.empty() || text.empty()) return "an entry without msgid or translation";
    if (id.find('\0') != std::string::npos || text.find('\0') != std::string::npos)
      return "a NUL in an entry";
    if (const std::string* found = catalogue.Find(id); !found || *found != text)
      return "an entry that Find does not give back";
  }

  // Written back, the entries read the same.
  if (CupsCatalogue::Parse(Written(catalogue)).entries() != catalogue.entries())
    return "the entries do not read back the same";

  // Whatever the input holds, it cannot undo an entry before it nor hide one
  // after it.
  const std::string sentinel = "msgid \"fuzz sentinel\"\nmsgstr \"kept\"\n";
  const CupsCatalogue before = CupsCatalogue::Parse(sentinel + "\n" + input);
  if (const std::string* kept = before.Find("fuzz sentinel"); !kept || *kept != "kept")
    return "the input undid the entry before it";
  if (!CupsCatalogue::Parse(input + "\n\n" + sentinel).Find("fuzz sentinel"))
    return "the input hid the entry after it";

  // The first line as the client library's language.
  return CheckPaths(input.substr(0, std::min<size_t>(input.find('\n'), 64)));
}

}  // namespace cups_catalogue_fuzz
