// Starts the core library with test drivers in place of the print systems,
// reports what start-up built, optionally changes something, and exits so
// that the shut-down runs for real.
//
// Arguments: user=N open=N require=N warn=N config=PATH (else from the
// environment) and actions after start-up: set-global=NAME=VALUE,
// autosave=N, setting=NAME=VALUE, user-setting=NAME=VALUE,
// show-global=NAME and show-setting=NAME (print "NAME=VALUE" or "NAME unset"),
// save-reload (both documents saved, then reloaded; "bound" lines show each
// record's elements before and after).
// Driver: TEST_DRIVER_LOG (call log), TEST_DRIVER_QUEUES (a,b,...),
// TEST_DRIVER_OPEN (Open's result), TEST_DRIVER_FAIL (note a failure in Open),
// TEST_DRIVER_PROBE=FILE:TEXT (Close logs whether FILE holds TEXT by then);
// TEST_DRIVER_REAL keeps the real drivers in place.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_documents.h"
#include "config/core.h"
#include "config/global_options.h"
#include "config/printer.h"
#include "config/printer_options.h"
#include "config/xml_doc.h"
#include "printsys/test_driver.h"
#include "runtime/settings.h"

namespace {

using testing_driver::TestDriver;

TestDriver g_drivers[] = {{1, "CUPS"}, {2, "LPRng"}, {3, "BSD LPR"}};

std::string Arg(int argc, char** argv, const char* name, const char* fallback) {
  size_t length = strlen(name);
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return argv[i] + length + 1;
  return fallback;
}

void ExitMarker() {
  if (const char* log = getenv("TEST_DRIVER_LOG")) {
    if (FILE* file = fopen(log, "a")) {
      fputs("exit\n", file);
      fclose(file);
    }
  }
}

// "NAME=VALUE,..." of an element's `option` children; "(none)" without one.
std::string OptionChildren(xmlNodePtr element) {
  if (!element) return "(none)";
  std::string text;
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (!lumivex::IsElement(child, "option")) continue;
    if (!text.empty()) text += ",";
    text += lumivex::XmlProp(child, "name").value_or("?") + "=" +
            lumivex::XmlProp(child, "value").value_or("?");
  }
  return text;
}

void ReportBindings() {
  using namespace lumivex;
  for (Printer* p = FirstPrinter(); p; p = NextPrinter(p)) {
    const char* page_size = GetCurrentOptionValue(p, "PageSize");
    printf("bound %s ppd=%s global=%s user=%s PageSize=%s\n", PrinterName(p),
           XmlProp(p->global_element, "ppd").value_or("(none)").c_str(),
           OptionChildren(p->global_element).c_str(), OptionChildren(p->user_element).c_str(),
           page_size ? page_size : "-");
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumivex;
  for (TestDriver& driver : g_drivers) {
    if (const char* log = getenv("TEST_DRIVER_LOG")) driver.log_path = log;
    if (const char* queues = getenv("TEST_DRIVER_QUEUES")) driver.AddTestQueues(queues);
    if (const char* open = getenv("TEST_DRIVER_OPEN")) driver.open_result = atoi(open);
    driver.note_failure_on_open = getenv("TEST_DRIVER_FAIL") != nullptr;
    if (const char* probe = getenv("TEST_DRIVER_PROBE")) {
      std::string spec = probe;
      std::string file = spec.substr(0, spec.find(':'));
      std::string text = spec.substr(spec.find(':') + 1);
      driver.close_probe = [file, text] {
        std::string content;
        if (FILE* f = fopen(file.c_str(), "r")) {
          char buffer[4096];
          size_t n;
          while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
          fclose(f);
        }
        return content.find(text) != std::string::npos ? std::string("found")
                                                       : std::string("missing");
      };
    }
    if (!getenv("TEST_DRIVER_REAL")) InstallPrintSystemForTesting(driver.id(), &driver);
  }
  // Registered first, so it runs after the core's shut-down.
  atexit(ExitMarker);

  int user = std::stoi(Arg(argc, argv, "user", "0"));
  int open = std::stoi(Arg(argc, argv, "open", "0"));
  int require = std::stoi(Arg(argc, argv, "require", "0"));
  int warn = std::stoi(Arg(argc, argv, "warn", "1"));
  std::string config = Arg(argc, argv, "config", "");
  int result = config.empty()
                   ? StartConfigurationFromEnv(argv[0], nullptr, user, open, require, warn)
                   : StartConfiguration(config.c_str(), nullptr, user, open, require, warn);

  printf("init=%d\n", result);
  printf("system=%d\n", ConfiguredPrintSystem());
  printf("letter=%d\n", DefaultIsLetter());
  printf("count=%d\n", PrinterCount());
  for (Printer* p = FirstPrinter(); p; p = NextPrinter(p))
    printf("printer %s queue=%d ppd=%s user=%d\n", PrinterName(p), p->queue != nullptr,
           PrinterPpdPath(p), p->user_element != nullptr);
  if (xmlDocPtr user_doc = UserConfig()) {
    auto version = XmlProp(xmlDocGetRootElement(user_doc), "version");
    printf("user-version=%s\n", version ? version->c_str() : "(none)");
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("set-global=", 0) == 0) {
      std::string rest = arg.substr(11);
      size_t eq = rest.find('=');
      SetGlobalOption(rest.substr(0, eq).c_str(), rest.substr(eq + 1).c_str(), 0);
    } else if (arg.rfind("setting=", 0) == 0 || arg.rfind("user-setting=", 0) == 0) {
      const bool user_setting = arg[0] == 'u';
      std::string rest = arg.substr(arg.find('=') + 1);
      size_t eq = rest.find('=');
      (user_setting ? SetUserSetting : SetSystemSetting)(rest.substr(0, eq).c_str(),
                                                         rest.substr(eq + 1).c_str());
    } else if (arg.rfind("show-global=", 0) == 0) {
      std::string name = arg.substr(12);
      const char* value = GetGlobalOption(name.c_str());
      if (value)
        printf("%s=%s\n", name.c_str(), value);
      else
        printf("%s unset\n", name.c_str());
    } else if (arg.rfind("show-setting=", 0) == 0) {
      std::string name = arg.substr(13);
      std::optional<std::string> value = GetSetting(name.c_str());
      if (value)
        printf("%s=%s\n", name.c_str(), value->c_str());
      else
        printf("%s unset\n", name.c_str());
    } else if (arg.rfind("autosave=", 0) == 0) {
      SetAutoSave(std::stoi(arg.substr(9)));
    } else if (arg == "save-reload") {
      ReportBindings();
      SetGlobalConfigChanged(1);
      SetUserConfigChanged(UserConfig() ? 1 : 0);
      SaveConfig();
      printf("reload=%d\n", ReloadConfig());
      ReportBindings();
    }
  }
  fflush(stdout);
  return 0;
}
