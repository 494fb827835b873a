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
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "harness/run.h"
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

enum CallId { kSetOptions, kSetDefault, kUpdate };

// The call, with the options "media=A4" and "collate" for SetUserOptions
// (only the first unless both).
int RunCall(PpdQueue& server, CallId call, bool both_options = false) {
  const char* options[] = {"media=A4", "collate"};
  switch (call) {
    case kSetOptions:
      return server.driver->SetUserOptions(server.queue, both_options ? 2 : 1, options);
    case kSetDefault:
      return server.driver->SetUserDefaultQueue(server.queue);
    case kUpdate:
      return server.driver->UpdateQueueDefaults(server.host.printer());
  }
  return -1;
}

TEST(CupsLpoptionsServer, WhatLpoptionsDidNotStoreIsNotReportedStored) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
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
        const int result = RunCall(server, call.id, true);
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

namespace {

// The user's file before and after a call that stored what it was asked:
// the call changes the queue's entry only. lpoptions itself rewrites the
// whole file from what the server knows ("-x" drops the queue's Default
// mark with its options, and comments and queues of other servers go).
TEST(CupsLpoptionsServer, EveryLineTheCallWasNotAskedToChangeStays) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  PpdQueue server;
  ASSERT_NO_FATAL_FAILURE(server.Start());
  ASSERT_TRUE(server.rig.AddQueue("p2"));
  const std::string home = harness::ScratchDir("home");
  const std::string stored = home + "/.cups/lpoptions";
  const cups_testing::ScopedEnv home_env("HOME", home);
  const cups_testing::ScopedEnv certificate_env("CUPS_STATEDIR", server.rig.state_dir());
  struct Case {
    const char* what;
    CallId call;
    std::optional<std::string> before;  // none: no file
    std::string after;
  };
  const std::string mine = "# mine\nDest elsewhere media=A5\n";
  const Case cases[] = {
      {"the mark on the queue with options", kSetOptions,
       "Default p1 sides=two-sided-long-edge\n", "Default p1 media=A4\n"},
      {"the mark on the queue without options", kSetOptions, "Default p1\n",
       "Default p1 media=A4\n"},
      {"another queue's Default line", kSetOptions,
       "Dest p1 sides=two-sided-long-edge\nDefault p2 media=A5\n",
       "Dest p1 media=A4\nDefault p2 media=A5\n"},
      {"an instance of the queue", kSetOptions,
       "Default p1 sides=two-sided-long-edge\nDest p1/draft copies=2\n",
       "Default p1 media=A4\nDest p1/draft copies=2\n"},
      {"no file yet", kSetOptions, std::nullopt, "Dest p1 media=A4\n"},
      {"a comment and a queue of another server", kSetOptions,
       mine + "Default p1 sides=two-sided-long-edge\n", mine + "Default p1 media=A4\n"},
      {"the default moves, options stay", kSetDefault,
       "Default p2 media=A5\nDest p1 sides=two-sided-long-edge\n" + mine,
       "Dest p2 media=A5\nDefault p1 sides=two-sided-long-edge\n" + mine},
      {"the default on an instance moves to the queue", kSetDefault,
       "Dest p1 sides=two-sided-long-edge\nDefault p1/draft copies=2\n",
       "Default p1 sides=two-sided-long-edge\nDest p1/draft copies=2\n"},
      {"no file yet", kSetDefault, std::nullopt, "Default p1\n"},
      {"an update keeps the queue's other options and the mark", kUpdate,
       mine + "Default p1 sides=two-sided-long-edge\nDest p1/draft copies=2\n",
       mine + "Default p1 Duplex=DuplexNoTumble raw sides=two-sided-long-edge\n"
              "Dest p1/draft copies=2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home + "/.cups");
    if (c.before) {
      std::filesystem::create_directories(home + "/.cups");
      harness::WriteFile(stored, *c.before);
    }
    harness::MessageCapture messages;
    const int result = RunCall(server, c.call);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
    EXPECT_EQ(harness::ReadFile(stored), c.after);
  }
}

}  // namespace

namespace {

// The user works in a second session while a call's lpoptions is held by a
// server that never answers, or while it runs and ends well: what the real
// lpoptions writes there survives the call, which changes nothing and says
// why.
TEST(CupsLpoptionsServer, AnotherSessionsWriteSurvivesTheCall) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  PpdQueue server;
  ASSERT_NO_FATAL_FAILURE(server.Start());
  ASSERT_TRUE(server.rig.AddQueue("p2"));
  ASSERT_TRUE(server.rig.AddQueue("other"));
  server.driver->SetOption("timeout", "2");
  const std::string home = harness::ScratchDir("home");
  const std::string stored = home + "/.cups/lpoptions";
  const cups_testing::ScopedEnv home_env("HOME", home);
  const cups_testing::ScopedEnv certificate_env("CUPS_STATEDIR", server.rig.state_dir());
  // The driver's lpoptions is the real one; from its run number `mute`
  // (counted from 0) on, it is sent to the mute server.
  const std::string dir = harness::ScratchDir("lpoptions");
  const std::string count = dir + "/count", mute = dir + "/mute", port = dir + "/port";
  // Or the second session writes right before one run, which ends well.
  const std::string hook = dir + "/hook", written_file = dir + "/written";
  const std::string program = cups_testing::Script(
      dir + "/lpoptions", "n=$(cat '" + count + "'); echo $((n + 1)) > '" + count +
                              "'\n"
                              "[ -f '" + hook + "' ] && { sh '" + hook + "'; rm '" + hook +
                              "'; }\n"
                              "first=1; prev=\n"
                              "for a do\n"
                              "  [ -n \"$first\" ] && { set --; first=; }\n"
                              "  [ \"$prev\" = -h ] && [ \"$n\" -ge \"$(cat '" +
                              mute + "')\" ] && a=127.0.0.1:$(cat '" + port +
                              "')\n"
                              "  set -- \"$@\" \"$a\"; prev=$a\n"
                              "done\n"
                              "exec /usr/bin/lpoptions \"$@\"\n");
  server.driver->SetOption("lpoptions", program.c_str());

  struct Case {
    const char* what;
    CallId call;
    int mute;  // the first run the server holds
  };
  constexpr int kNever = 99;
  const Case cases[] = {
      {"SetUserOptions, held at -x", kSetOptions, 0},
      {"SetUserOptions, held at -p", kSetOptions, 1},
      {"SetUserDefaultQueue", kSetDefault, 0},
      {"UpdateQueueDefaults", kUpdate, 0},
      {"SetUserOptions, not held", kSetOptions, kNever},
      {"SetUserDefaultQueue, not held", kSetDefault, kNever},
      {"UpdateQueueDefaults, not held", kUpdate, kNever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(home + "/.cups");
    harness::WriteFile(stored, "Default p2 media=A5\n");
    harness::WriteFile(count, "0");
    harness::WriteFile(mute, std::to_string(c.mute));
    const std::string second_session = "HOME='" + home + "' CUPS_STATEDIR='" +
                                       server.rig.state_dir() + "' /usr/bin/lpoptions -h " +
                                       server.rig.host() +
                                       " -d other -o sides=two-sided-long-edge >/dev/null\n";
    if (c.mute == kNever)
      harness::WriteFile(hook, second_session + "cp '" + stored + "' '" + written_file + "'\n");
    std::string written;  // what the second session left
    harness::IppStandin mute_server([&](const harness::StandinRequest&, int index) {
      if (index == 0) {
        const harness::RunResult other = harness::Run(
            {.argv = {"lpoptions", "-h", server.rig.host(), "-d", "other", "-o",
                      "sides=two-sided-long-edge"},
             .env = {"HOME=" + home, "CUPS_STATEDIR=" + server.rig.state_dir()},
             .stdin_is_null = true});
        EXPECT_EQ(other.exit_code, 0) << other.err;
        written = harness::ReadFile(stored);
      }
      return harness::StandinReply{.silent = true};
    });
    harness::WriteFile(port, std::to_string(mute_server.port()));
    lumivex::ResetPrintSystemFailureForTesting();
    harness::MessageCapture messages;
    const int result = RunCall(server, c.call);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(messages.messages().size(), 1u);
    if (c.mute == kNever) {
      written = harness::ReadFile(written_file);
      EXPECT_EQ(messages.messages()[0], "The user's options file " + stored +
                                            " changed while lpoptions ran: left as it is\n");
    } else {
      EXPECT_NE(messages.messages()[0].find("did not answer within 2 seconds"), std::string::npos)
          << messages.messages()[0];
    }
    EXPECT_NE(written.find("Default other sides=two-sided-long-edge"), std::string::npos)
        << written;
    EXPECT_EQ(harness::ReadFile(stored), written);
  }
}

}  // namespace
