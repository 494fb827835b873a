#include "runtime/browser.h"

#include <cstdlib>
#include <string>

#include "runtime/messages.h"
#include "runtime/path_search.h"

namespace lumivex {

namespace {

struct BrowserRow {
  bool text_mode;
  const char* program;
  const char* command;
};

constexpr BrowserRow kBrowsers[] = {
    {false, "firefox", "firefox %s &"},
    {false, "xdg-open", "xdg-open %s &"},
    {false, "mozilla", "mozilla -chrome %s || mozilla %s &"},
    {false, "konqueror", "konqueror %s &"},
    {false, "seamonkey", "seamonkey %s &"},
    {false, "galeon", "galeon %s &"},
    {false, "opera", "opera -newwindow %s &"},
    {false, "opera", "opera -page='%s' &"},
    {false, "netscape", "netscape %s &"},
    {false, "gnome-moz-remote", "gnome-moz-remote --newwin %s &"},
    {false, "links", "xterm -T \"Web Browser\" -e links %s &"},
    {false, "lynx", "xterm -T \"Web Browser\" -e lynx %s &"},
    {true, "links", "links %s"},
    {true, "lynx", "lynx %s"},
};

enum class Quote { kNone, kSingle, kDouble };

// The URL as the shell must see it at a place of the given quoting, so that
// it always stays one literal word.
std::string QuotedUrl(Quote quote, const std::string& url) {
  std::string out;
  switch (quote) {
    case Quote::kNone:
      out += '\'';
      for (char c : url) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
      out += '\'';
      break;
    case Quote::kSingle:
      for (char c : url) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
      break;
    case Quote::kDouble:
      for (char c : url) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
      }
      break;
  }
  return out;
}

// Puts the URL in place of the first two "%s" of the command; every other
// character, "%" included, is taken as it stands.
std::string BuildCommandLine(const std::string& command, const std::string& url) {
  std::string line;
  Quote quote = Quote::kNone;
  int substituted = 0;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == '%' && i + 1 < command.size() && command[i + 1] == 's' && substituted < 2) {
      line += QuotedUrl(quote, url);
      ++substituted;
      ++i;
      continue;
    }
    line += c;
    if (c == '\\' && quote != Quote::kSingle && i + 1 < command.size()) {
      line += command[++i];
    } else if (c == '\'' && quote != Quote::kDouble) {
      quote = quote == Quote::kSingle ? Quote::kNone : Quote::kSingle;
    } else if (c == '"' && quote != Quote::kSingle) {
      quote = quote == Quote::kDouble ? Quote::kNone : Quote::kDouble;
    }
  }
  return line;
}

}  // namespace

int OpenBrowser(const char* url) {
  const std::string target = url ? url : "";
  const bool text_mode = getenv("DISPLAY") == nullptr;
  std::string command;
  if (const char* own = getenv("LUMIVEX_BROWSER"); own && *own) {
    command = own;
  } else if (const char* browser = getenv("BROWSER"); browser && *browser) {
    command = browser;
  } else {
    for (const BrowserRow& row : kBrowsers) {
      if (row.text_mode == text_mode && FindInPath(row.program)) {
        command = row.command;
        break;
      }
    }
    if (command.empty()) {
      Message("Unable to find a usable Web browser.\nURL: %s", target.c_str());
      return -1;
    }
  }
  if (command.find("%s") == std::string::npos) command += " %s";
  return system(BuildCommandLine(command, target).c_str());
}

}  // namespace lumivex
