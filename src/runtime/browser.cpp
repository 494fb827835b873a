#include "runtime/browser.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/messages.h"
#include "runtime/path_search.h"
#include "runtime/process.h"
#include "runtime/signals.h"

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

// Runs the line as system does (through "/bin/sh -c", SIGINT and SIGQUIT
// ignored and SIGCHLD blocked while waiting, the shell's wait status as the
// result, -1 when it cannot be started), except that the shell gets only the
// standard streams: nothing else of this process is the browser's.
int RunShell(const std::string& line) {
  char shell[] = "sh";
  char flag[] = "-c";
  char end_of_options[] = "--";  // a line that starts with "-" is still the command
  char* const argv[] = {shell, flag, end_of_options, const_cast<char*>(line.c_str()), nullptr};

  const SignalHandlerFn old_int = SetSignalHandler(SIGINT, SIG_IGN);
  const SignalHandlerFn old_quit = SetSignalHandler(SIGQUIT, SIG_IGN);
  sigset_t child_signal, old_mask;
  sigemptyset(&child_signal);
  sigaddset(&child_signal, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_signal, &old_mask);

  int status = -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // A handler would not survive exec anyway; an ignored signal stays ignored.
    struct sigaction restore {};
    restore.sa_handler = SIG_DFL;
    sigemptyset(&restore.sa_mask);
    if (old_int != SIG_IGN) sigaction(SIGINT, &restore, nullptr);
    if (old_quit != SIG_IGN) sigaction(SIGQUIT, &restore, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    CloseOtherDescriptors();
    execv("/bin/sh", argv);
    _exit(127);
  }
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
  }
  SetSignalHandler(SIGINT, old_int);
  SetSignalHandler(SIGQUIT, old_quit);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return status;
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
  return RunShell(BuildCommandLine(command, target));
}

}  // namespace lumivex
