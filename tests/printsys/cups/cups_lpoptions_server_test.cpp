// What lpoptions did not store is never reported stored: the user's options
// (SetUserOptions), the user's default queue (SetUserDefaultQueue) and the
// queue's options after a PPD upload (UpdateQueueDefaults), against the
// private cupsd with Debian's lpoptions. It exits 0 having stored nothing
// when the server refuses it the list of printers or has no printer at all
// (and then, for -p, says nothing; for -d it says "Unknown printer or class."
// and exits 1), and when the user's options directory cannot be written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cups_ppd_fixture.h"
#include "cups_printer_host.h"
#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "ppd/open_close.h"
#include "printsys/queue.h"

using namespace lumivex;

namespace {

constexpr const char* kQueue = "p1";

// Once the driver has read the queue, the server refuses CUPS-Get-Printers
// to everyone but the user "nobody": lpoptions, which authenticates as root
// with the server's local certificate (so that it is refused outright and
// never asks for a password), gets no list of printers.
void RefuseThePrinterList(harness::CupsdRig& rig, const std::string&) {
  const std::string conf = rig.dir() + "/cupsd.conf";
  harness::WriteFile(conf, harness::ReadFile(conf) +
                               "<Policy refuse>\n"
                               "  <Limit CUPS-Get-Printers>\n    AuthType Default\n"
                               "    Require user nobody\n    Order deny,allow\n  </Limit>\n"
                               "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                               "</Policy>\nDefaultPolicy refuse\n");
  ASSERT_TRUE(rig.Restart());
}

// The queue deleted on the server after the driver read it: the server has
// no printer left.
void DeleteTheQueue(harness::CupsdRig& rig, const std::string&) {
  ASSERT_EQ(rig.Tool({"lpadmin", "-x", kQueue}).exit_code, 0);
}

// The user's options directory on a read-only mount: lpoptions cannot
// write its file, and says nothing.
void MakeTheOptionsReadOnly(harness::CupsdRig&, const std::string& dir) {
  ASSERT_EQ(mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
}

// The private server with the queue p1 (with a PPD), a driver that has read
// it, the queue's options Duplex=DuplexNoTumble and raw (no value), and the
// printer configured for it.
struct PpdQueue {
  harness::CupsdRig rig;
  std::string ppd_file;
  std::unique_ptr<CupsDriver> driver;
  Queue* queue = nullptr;
  cups_testing::OnePrinterHost host;

  void Start() {
    ASSERT_TRUE(rig.running()) << rig.error_log();
    ppd_file = harness::ScratchDir("ppd") + "/p1.ppd";
    harness::WriteFile(ppd_file, cups_testing::SmallPpd());
    ASSERT_TRUE(rig.AddQueue(kQueue, {"-P", ppd_file}));
    driver = cups_testing::DriverFor(rig);
    driver->SetOption("lpoptions", "/usr/bin/lpoptions");
    ASSERT_EQ(driver->Open(0), 1);
    queue = driver->FindQueue(kQueue);
    ASSERT_TRUE(queue);
    AddQueueOption(queue, "Duplex", "DuplexNoTumble");
    AddQueueOption(queue, "raw", "");
    host.name = kQueue;
    host.ppd_file = ppd_file;
    host.ppd = PpdOpenFile(ppd_file.c_str());
    ASSERT_TRUE(host.ppd);
    host.queue = queue;
  }
};

TEST(CupsLpoptionsServer, WhatLpoptionsDidNotStoreIsNotReportedStored) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  enum CallId { kSetOptions, kSetDefault, kUpdate };
  struct Call {
    CallId id;
    const char* name;
    const char* stored;   // in the file after a run that stored it
    const char* refused;  // the message of one that did not
  };
  const Call calls[] = {
      {kSetOptions, "SetUserOptions", "Dest p1 collate=true media=A4\n",
       "lpoptions did not store the options of p1"},
      {kSetDefault, "SetUserDefaultQueue", "Default p1",
       "lpoptions did not store p1 as the user's default queue"},
      {kUpdate, "UpdateQueueDefaults", "Duplex=DuplexNoTumble",
       "lpoptions did not store the options of p1"},
  };
  struct Way {
    const char* name;
    std::function<void(harness::CupsdRig&, const std::string& options_dir)> prepare;
    // lpoptions' own words for -d; none: the call stores what it is asked.
    std::optional<std::string> default_words;
    bool upload_recreates = false;  // UpdateQueueDefaults' upload adds the queue back
    // lpoptions stores it on its copy; the user's file cannot take it.
    bool unwritable = false;
  };
  const Way ways[] = {
      {"nothing in the way", [](harness::CupsdRig&, const std::string&) {}, std::nullopt},
      {"the server refuses the printer list", RefuseThePrinterList,
       ": lpoptions: Unknown printer or class."},
      {"the queue deleted on the server", DeleteTheQueue, ": lpoptions: Unknown printer or class.",
       true},
      {"the options directory read-only", MakeTheOptionsReadOnly, "", false, true},
  };
  const std::string before = "Dest p1 media=Letter\n";
  for (const Way& way : ways) {
    for (const bool had_file : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (had_file ? "" : ", no file before"));
      PpdQueue server;
      ASSERT_NO_FATAL_FAILURE(server.Start());
      const std::string home = harness::ScratchDir("home");
      const std::string options_dir = home + "/.cups";
      const std::string stored = options_dir + "/lpoptions";
      std::filesystem::create_directories(options_dir);
      if (had_file) harness::WriteFile(stored, before);
      const cups_testing::ScopedEnv home_env("HOME", home);
      const cups_testing::ScopedEnv certificate_env("CUPS_STATEDIR", server.rig.state_dir());
      ASSERT_NO_FATAL_FAILURE(way.prepare(server.rig, options_dir));

      for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        if (call.id == kUpdate && way.upload_recreates) continue;
        if (had_file && harness::ReadFile(stored) != before) harness::WriteFile(stored, before);
        if (!had_file && harness::FileExists(stored)) std::filesystem::remove(stored);
        harness::MessageCapture messages;
        int result = -1;
        const char* options[] = {"media=A4", "collate"};
        switch (call.id) {
          case kSetOptions:
            result = server.driver->SetUserOptions(server.queue, 2, options);
            break;
          case kSetDefault:
            result = server.driver->SetUserDefaultQueue(server.queue);
            break;
          case kUpdate:
            result = server.driver->UpdateQueueDefaults(server.host.printer());
            break;
        }
        if (!way.default_words) {
          EXPECT_EQ(result, 1);
          EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
          ASSERT_TRUE(harness::FileExists(stored));
          EXPECT_NE(harness::ReadFile(stored).find(call.stored), std::string::npos)
              << harness::ReadFile(stored);
          continue;
        }
        EXPECT_EQ(result, 0);
        const std::string words = call.id == kSetDefault ? *way.default_words : "";
        const std::string refused =
            way.unwritable ? "The user's options file " + stored +
                                 " could not be written: Read-only file system\n"
                           : call.refused + words + "\n";
        EXPECT_EQ(messages.messages(), std::vector<std::string>{refused});
        EXPECT_EQ(harness::FileExists(stored), had_file);
        if (had_file && harness::FileExists(stored)) {
          EXPECT_EQ(harness::ReadFile(stored), before);
        }
      }
      umount2(options_dir.c_str(), MNT_DETACH);
    }
  }
}

// An option that cannot reach lpoptions as itself leaves the update half
// done: the PPD went up, the user's options did not.
TEST(CupsLpoptionsServer, AnUpdateWhoseOptionsCannotReachLpoptionsIsHalfDone) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  PpdQueue server;
  ASSERT_NO_FATAL_FAILURE(server.Start());
  const cups_testing::ScopedEnv home_env("HOME", harness::ScratchDir("home"));
  AddQueueOption(server.queue, "page-label", "x\nDefault p1");
  const std::string upload = "CUPS-Add-Modify-Printer";
  const int uploads = server.rig.AccessLogCount(upload);
  harness::MessageCapture messages;
  EXPECT_EQ(server.driver->UpdateQueueDefaults(server.host.printer()), 0);
  EXPECT_EQ(messages.messages(),
            std::vector<std::string>{"lpoptions not run: option 'page-label' has a line end\n"});
  EXPECT_EQ(server.rig.AwaitAccessLogCount(upload, uploads + 1), uploads + 1);
}

}  // namespace

namespace {

// lpoptions leaves out of the file an option whose value the server already
// has as its default (copies=1 here): asked for, it is there all the same,
// and the calls say so; an option it left out with another value is not.
TEST(CupsLpoptionsServer, AnOptionTheServerHasAsItsDefaultIsStored) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  PpdQueue server;
  ASSERT_NO_FATAL_FAILURE(server.Start());
  const std::string home = harness::ScratchDir("home");
  const cups_testing::ScopedEnv home_env("HOME", home);
  const cups_testing::ScopedEnv certificate_env("CUPS_STATEDIR", server.rig.state_dir());
  harness::MessageCapture messages;
  const char* options[] = {"copies=1", "media=A4"};
  EXPECT_EQ(server.driver->SetUserOptions(server.queue, 2, options), 1);
  const std::string stored = harness::ReadFile(home + "/.cups/lpoptions");
  EXPECT_EQ(stored.find("copies"), std::string::npos) << stored;
  EXPECT_NE(stored.find("media=A4"), std::string::npos) << stored;
  AddQueueOption(server.queue, "copies", "1");
  EXPECT_EQ(server.driver->UpdateQueueDefaults(server.host.printer()), 1);
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];

  // The server's default is no answer for another value.
  const char* other[] = {"copies=1", "printer-info=Somewhere else"};
  EXPECT_EQ(server.driver->SetUserOptions(server.queue, 2, other), 0);
}

}  // namespace
