// Messages reach standard error by default and syslog under LogMessage.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/german_locale.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "harness/syslog_listener.h"
#include "runtime/locale.h"
#include "runtime/messages.h"
#include "runtime/settings.h"

namespace {

using lumivex::LogMessage;
using lumivex::Message;
using lumivex::PrintMessage;
using lumivex::SetMessageHandler;

TEST(PrintMessage, AppendsOneNewlineEvenAfterOne) {
  testing::internal::CaptureStderr();
  PrintMessage("No printer specified!\n");
  PrintMessage("value %d of %s", 3, "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No printer specified!\n\nvalue 3 of x\n");
}

std::vector<std::string>* g_seen = nullptr;

int Recording(const char* format, va_list args) {
  char buffer[256];
  vsnprintf(buffer, sizeof(buffer), format, args);
  g_seen->push_back(buffer);
  return 0;
}

TEST(MessageHandler, MessagesGoThroughTheInstalledHandlerAndNoneRestoresTheDefault) {
  std::vector<std::string> seen;
  g_seen = &seen;
  SetMessageHandler(Recording);
  Message("Warning: %s has %d jobs", "q", 2);
  EXPECT_EQ(seen, std::vector<std::string>{"Warning: q has 2 jobs"});

  SetMessageHandler(nullptr);
  testing::internal::CaptureStderr();
  Message("back to stderr");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "back to stderr\n");
  EXPECT_EQ(seen.size(), 1u);
}

TEST(LogMessage, SendsToSyslogAsLumivexLprErrWithPidAndOpensOnce) {
  REQUIRE_SANDBOX();
  harness::SyslogListener listener;
  EXPECT_FALSE(lumivex::SyslogOpened());
  SetMessageHandler(lumivex::LogMessageV);
  Message("ERROR: Unable to open %s", "/dev/ttyX");
  LogMessage("INFO: second\n");
  EXPECT_TRUE(lumivex::SyslogOpened());

  auto first = listener.Next();
  auto second = listener.Next();
  ASSERT_TRUE(first && second);
  for (const auto& record : {*first, *second}) {
    EXPECT_EQ(record.priority, LOG_LPR | LOG_ERR);
    EXPECT_EQ(record.ident, "Lumivex");
    EXPECT_EQ(record.pid, getpid());
  }
  EXPECT_EQ(first->text, "ERROR: Unable to open /dev/ttyX");
  // No newline is added; syslog passes the text as given.
  EXPECT_EQ(second->text, "INFO: second\n");

  lumivex::CloseSyslog();
  EXPECT_FALSE(lumivex::SyslogOpened());
  SetMessageHandler(nullptr);
}

TEST(Translate, ReturnsTheTextWithoutACatalogue) {
  const char* text = "Error: Unable to parse %s\n";
  EXPECT_STREQ(lumivex::Translate(text), text);
}

// A real catalogue: a translation is used as the format only when its
// conversions are exactly the original's, so "%n" or an extra "%s" in a
// catalogue is never interpreted.
TEST(Translate, ACatalogueNeverSuppliesConversionsOfItsOwn) {
  REQUIRE_SANDBOX();
  const std::string install = harness::ScratchDir("install");
  const std::string messages = install + "/locale/de/LC_MESSAGES";
  ASSERT_TRUE(std::filesystem::create_directories(messages));
  ASSERT_EQ(mkdir((install + "/ppd").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((install + "/ppd/de").c_str(), 0755), 0);
  struct Entry {
    const char* msgid;
    const char* msgstr;
    const char* used;  // what Translate gives
  };
  const Entry entries[] = {
      {"Failed to parse XML file: %s", "XML-Datei %s nicht lesbar", "XML-Datei %s nicht lesbar"},
      {"Idle", "Bereit", "Bereit"},
      {"Done: 100%%", "Fertig: 100%%", "Fertig: 100%%"},
      {"Unable to save global configuration file.", "Speichern fehlgeschlagen %s%n",
       "Unable to save global configuration file."},
      {"Warning: Unable to load PPD file for printer %s\n", "Warnung: %n PPD %s\n",
       "Warning: Unable to load PPD file for printer %s\n"},
      {"Error: Unable to parse %s\n", "Fehler: %s %s\n", "Error: Unable to parse %s\n"},
      {"Unable to locate printer '%s'\n", "Drucker '%d' fehlt\n",
       "Unable to locate printer '%s'\n"},
      {"Media Size", "100% Papier", "Media Size"},
  };
  std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  auto quoted = [](std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
      text.replace(at, 1, "\\n");
    return "\"" + text + "\"";
  };
  for (const Entry& e : entries)
    po += "msgid " + quoted(e.msgid) + "\nmsgstr " + quoted(e.msgstr) + "\n\n";
  harness::WriteFile(install + "/lumivex.po", po);
  harness::RunResult made =
      harness::Run({.argv = {"msgfmt", "-o", messages + "/lumivex.mo", install + "/lumivex.po"}});
  ASSERT_EQ(made.exit_code, 0) << made.err;

  const std::string out = install + "/out";
  int status = harness::RunInChild([&] {
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    if (harness::UseGermanLocale()) return 90;
    lumivex::LoadSettings(install.c_str(), lumivex::kSettingsSystemOnly);
    if (std::string(lumivex::InitLocale("ppd")) != "de") return 91;
    FILE* file = fopen(out.c_str(), "w");
    if (!file) return 92;
    for (const Entry& e : entries) fprintf(file, "%s|", lumivex::Translate(e.msgid));
    // Through a handler, with the argument the original asks for.
    if (!freopen(out.c_str(), "a", stderr)) return 93;
    lumivex::Message(lumivex::Translate("Warning: Unable to load PPD file for printer %s\n"), "lp");
    lumivex::Message(lumivex::Translate("Failed to parse XML file: %s"), "/x");
    fclose(file);
    return 0;
  });
  if (status == 90) GTEST_SKIP() << "no German locale";
  ASSERT_EQ(status, 0);
  std::string expected;
  for (const Entry& e : entries) expected += std::string(e.used) + "|";
  expected += "Warning: Unable to load PPD file for printer lp\n\nXML-Datei /x nicht lesbar\n";
  EXPECT_EQ(harness::ReadFile(out), expected);
}

}  // namespace
