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
#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "ppd/open_close.h"
#include "printsys/queue.h"
#include "printsys/test_host.h"

using namespace lumivex;

namespace {

constexpr const char* kQueue = "p1";

// The printer configured for the queue, with a PPD that UpdateQueueDefaults
// uploads before it hands the queue's options to lpoptions.
class PrinterHost : public testing_driver::TestHost {
 public:
  using Printer = lumivex::Printer;
  std::string ppd_file;
  PpdFilePtr ppd;
  Queue* queue = nullptr;
  Printer* printer() { return reinterpret_cast<Printer*>(this); }
  const char* PrinterQueueName(Printer* p) override { return p == printer() ? kQueue : nullptr; }
  std::optional<std::string> PrinterPpdFile(Printer* p) override {
    return p == printer() ? std::optional<std::string>(ppd_file) : std::nullopt;
  }
  PpdFile* PrinterPpd(Printer* p) override { return p == printer() ? ppd.get() : nullptr; }
  Queue* PrinterQueue(Printer* p) override { return p == printer() ? queue : nullptr; }
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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

TEST(CupsLpoptionsServer, WhatLpoptionsDidNotStoreIsNotReportedStored) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  enum CallId { kSetOptions, kSetDefault, kUpdate };
  struct Call {
    CallId id;
    const char* name;
    const char* stored;  // in the file after a run that stored it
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
  };
  const Way ways[] = {
      {"nothing in the way", [](harness::CupsdRig&, const std::string&) {}, std::nullopt},
      {"the server refuses the printer list", RefuseThePrinterList,
       ": lpoptions: Unknown printer or class."},
      {"the queue deleted on the server", DeleteTheQueue, ": lpoptions: Unknown printer or class.",
       true},
      {"the options directory read-only", MakeTheOptionsReadOnly, ""},
  };
  const std::string before = "Dest p1 media=Letter\n";
  for (const Way& way : ways) {
    for (const bool had_file : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (had_file ? "" : ", no file before"));
      harness::CupsdRig rig;
      ASSERT_TRUE(rig.running()) << rig.error_log();
      const std::string ppd_file = harness::ScratchDir("ppd") + "/p1.ppd";
      harness::WriteFile(ppd_file, cups_testing::SmallPpd());
      ASSERT_TRUE(rig.AddQueue(kQueue, {"-P", ppd_file}));
      const std::string home = harness::ScratchDir("home");
      const std::string options_dir = home + "/.cups";
      const std::string stored = options_dir + "/lpoptions";
      std::filesystem::create_directories(options_dir);
      if (had_file) harness::WriteFile(stored, before);
      const ScopedEnv home_env("HOME", home);
      const ScopedEnv certificate_env("CUPS_STATEDIR", rig.state_dir());

      auto driver = cups_testing::DriverFor(rig);
      driver->SetOption("lpoptions", "/usr/bin/lpoptions");
      ASSERT_EQ(driver->Open(0), 1);
      Queue* queue = driver->FindQueue(kQueue);
      ASSERT_TRUE(queue);
      AddQueueOption(queue, "Duplex", "DuplexNoTumble");
      AddQueueOption(queue, "raw", "");
      PrinterHost host;
      host.ppd_file = ppd_file;
      host.ppd = PpdOpenFile(ppd_file.c_str());
      ASSERT_TRUE(host.ppd);
      host.queue = queue;
      ASSERT_NO_FATAL_FAILURE(way.prepare(rig, options_dir));

      for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        if (call.id == kUpdate && way.upload_recreates) continue;
        if (had_file && harness::ReadFile(stored) != before) harness::WriteFile(stored, before);
        if (!had_file && harness::FileExists(stored)) std::filesystem::remove(stored);
        harness::MessageCapture messages;
        int result = -1;
        const char* options[] = {"media=A4", "collate"};
        switch (call.id) {
          case kSetOptions: result = driver->SetUserOptions(queue, 2, options); break;
          case kSetDefault: result = driver->SetUserDefaultQueue(queue); break;
          case kUpdate: result = driver->UpdateQueueDefaults(host.printer()); break;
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
        EXPECT_EQ(messages.messages(), std::vector<std::string>{call.refused + words + "\n"});
        EXPECT_EQ(harness::FileExists(stored), had_file);
        if (had_file && harness::FileExists(stored)) {
          EXPECT_EQ(harness::ReadFile(stored), before);
        }
      }
      umount2(options_dir.c_str(), MNT_DETACH);
    }
  }
}

}  // namespace
