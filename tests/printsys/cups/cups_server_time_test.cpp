// Everything a call does on the server's behalf runs within the call's
// deadline, and nothing the caller is slow at counts against the server:
// the CUPS programs a call starts (lp, lpoptions), a job's body, a job's
// input. Stand-in servers (fakes) play the servers that hold a client; the
// programs are the real lp and lpoptions, or scripts where the test needs a
// program that misbehaves itself.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cups_call_fixture.h"
#include "cups_ppd_fixture.h"
#include "cups_printer_host.h"
#include "ppd/open_close.h"
#include "printsys/cups/cups_request_send.h"
#include "printsys/queue.h"
#include "printsys/test_host.h"

using namespace lumivex;

namespace {

using namespace cups_testing;

using Handler = harness::IppStandin::Handler;

constexpr int kPrintJob = 0x0002;

// The two servers that hold a client: one that never answers, one that
// answers a byte every kTrickleMs.
struct HoldingServer {
  const char* name;
  Handler handler;
};

std::vector<HoldingServer> HoldingServers() {
  return {
      {"a silent server",
       [](const harness::StandinRequest&, int) { return harness::StandinReply{.silent = true}; }},
      {"a trickling server",
       [](const harness::StandinRequest&, int) {
         return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {}),
                                      .trickle_ms = kTrickleMs};
       }},
  };
}

// No child of the test process is left, running or unreaped.
void ExpectNoChildLeft() {
  int status = 0;
  errno = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// What the collected children of this process have done, in page faults
// and switches: it grows with every child that ran at all.
long ChildrensWork() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_minflt + usage.ru_majflt + usage.ru_nvcsw + usage.ru_nivcsw;
}

// Whether the process is there and not a zombie.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t state = line.rfind(')');
  return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z';
}

class CupsServerTime : public CupsCallTest {
 protected:
  void SetUp() override {
    CupsCallTest::SetUp();
    if (IsSkipped()) return;
    dir_ = harness::ScratchDir("server-time");
    job_ = dir_ + "/job.txt";
    harness::WriteFile(job_, "a job\n", 0644);
  }
  // A queue "dl" on server, submitted to by Print-Job (ipp) or by lp.
  CupsQueue* SubmitTo(const harness::IppStandin& server, bool ipp, const std::string& lp) {
    Serve(server);
    driver_->SetOption("submit-with-ipp", ipp ? "yes" : "no");
    driver_->SetOption("lpr", lp.c_str());
    return MakeQueue();
  }
  // Standard input from a stream socket whose other end the returned
  // descriptor is (a write to it once the reader has gone fails, without
  // SIGPIPE, with send's MSG_NOSIGNAL); stdin as it was comes back with
  // RestoreStandardInput.
  int PipeAsStandardInput() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    saved_stdin_ = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    clearerr(stdin);
    return ends[1];
  }
  void RestoreStandardInput() {
    if (saved_stdin_ < 0) return;
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
    saved_stdin_ = -1;
    clearerr(stdin);
  }
  void TearDown() override {
    RestoreStandardInput();
    CupsCallTest::TearDown();
  }

  std::string dir_;
  std::string job_;
  int saved_stdin_ = -1;
};

// lp and lpoptions ask the server for its queues before they do anything:
// a server that holds them holds the call no longer than its deadline, and
// they do not outlive it.
TEST_F(CupsServerTime, ProgramsThatTalkToTheServerEndWithTheCall) {
  struct Call {
    const char* name;
    std::function<int(CupsDriver&, CupsQueue*, const std::string&)> run;
  };
  const Call calls[] = {
      {"lp",
       [](CupsDriver& driver, CupsQueue* queue, const std::string& job) {
         driver.SetOption("submit-with-ipp", "no");
         driver.SetOption("lpr", "/usr/bin/lp");
         return driver.SubmitJob(queue, job.c_str(), nullptr, 1, 50);
       }},
      {"lpoptions for the user's options",
       [](CupsDriver& driver, CupsQueue* queue, const std::string&) {
         driver.SetOption("lpoptions", "/usr/bin/lpoptions");
         const char* options[] = {"Duplex=None"};
         return driver.SetUserOptions(queue, 1, options);
       }},
      {"lpoptions for the user's default",
       [](CupsDriver& driver, CupsQueue* queue, const std::string&) {
         driver.SetOption("lpoptions", "/usr/bin/lpoptions");
         return driver.SetUserDefaultQueue(queue);
       }},
  };
  for (const Call& call : calls) {
    for (const HoldingServer& holding : HoldingServers()) {
      SCOPED_TRACE(std::string(call.name) + " against " + holding.name);
      ResetPrintSystemFailureForTesting();
      auto server = std::make_unique<harness::IppStandin>(holding.handler);
      Serve(*server);
      CupsQueue* queue = MakeQueue();
      int result = -1;
      ExpectEndsOutOfTime(
          std::string(call.name) + " against " + holding.name,
          [&] { result = call.run(*driver_, queue, job_); }, [&] { server.reset(); });
      EXPECT_EQ(result, 0);
      ExpectNoChildLeft();
      driver_->queues().printers.Take(queue);
    }
  }
}

// A program that ignores SIGTERM and has started one of its own ends at the
// deadline all the same, with what it started.
TEST_F(CupsServerTime, AProgramEndsAtTheDeadlineWithWhatItStarted) {
  const std::string started = dir_ + "/started.pid";
  const std::string lp = cups_testing::Script(
      dir_ + "/lp", "trap '' TERM\nsleep 60 &\necho $! > " + started + "\nwait\nwait\n");
  harness::IppStandin server(HoldingServers()[0].handler);
  Serve(server);
  driver_->SetOption("submit-with-ipp", "no");
  driver_->SetOption("lpr", lp.c_str());
  CupsQueue* queue = MakeQueue();
  int result = -1;
  ExpectEndsOutOfTime(
      "a program that ignores SIGTERM",
      [&] { result = driver_->SubmitJob(queue, job_.c_str(), nullptr, 1, 50); }, [] {});
  EXPECT_EQ(result, 0);
  ExpectNoChildLeft();
  const std::vector<std::string> pid = cups_testing::FileLines(started);
  ASSERT_EQ(pid.size(), 1u);
  // Killed, and collected by whoever inherited it, soon after.
  for (int i = 0; i < 100 && Running(std::stoi(pid[0])); ++i) usleep(10000);
  EXPECT_FALSE(Running(std::stoi(pid[0])));
}

// An upload that runs out of time leaves no time for lpoptions: it is not
// started against the same server.
TEST_F(CupsServerTime, NoProgramStartsOnceTheTimeIsUp) {
  const std::string ran = dir_ + "/lpoptions-ran";
  const std::string lpoptions = cups_testing::Script(dir_ + "/lpoptions", "touch " + ran + "\n");
  harness::IppStandin server(HoldingServers()[0].handler);
  Serve(server);
  driver_->SetOption("lpoptions", lpoptions.c_str());
  OnePrinterHost host;
  host.ppd_file = dir_ + "/dl.ppd";
  harness::WriteFile(host.ppd_file, cups_testing::SmallPpd(), 0644);
  host.ppd = PpdOpenFile(host.ppd_file.c_str());
  ASSERT_TRUE(host.ppd);
  CupsQueue* queue = MakeQueue();
  AddQueueOption(queue, "Duplex", "DuplexNoTumble");
  host.queue = queue;
  int result = -1;
  const long children_before = ChildrensWork();
  ExpectEndsOutOfTime(
      "lpoptions after an upload out of time",
      [&] { result = driver_->UpdateQueueDefaults(host.printer()); }, [] {});
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(harness::FileExists(ran));
  // Not even started and ended at once: no child has come and gone.
  EXPECT_EQ(ChildrensWork(), children_before);
}

// lpoptions rewrites its file in place. One that the server holds to the
// deadline (killed mid-write) or refuses, for the queue's options (-x, then
// the new ones) or the user's default (-d): the user's stored options are
// as they were, and a user who had none has no file afterwards.
TEST_F(CupsServerTime, StoredOptionsSurviveAnLpoptionsThatDoesNotEndWell) {
  const std::string home = getenv("HOME");
  const std::string stored = home + "/.cups/lpoptions";
  const std::string mode = dir_ + "/mode";
  const std::string lpoptions = cups_testing::Script(
      dir_ + "/lpoptions",
      "f=\"$HOME/.cups/lpoptions\"; m=$(cat '" +
          mode +
          "')\n"
          "case \"$*\" in\n"
          "*' -x '*) case $m in x-held) printf 'Dest other si' > \"$f\"; exec sleep 60;; esac\n"
          "  grep -v '^Dest dl' \"$f\" > \"$f.n\"; cat \"$f.n\" > \"$f\"; rm \"$f.n\"; exit 0;;\n"
          "*' -d '*) case $m in d-held) printf 'Default dl\\nDest' > \"$f\"; exec sleep 60;;\n"
          "  d-refused) : > \"$f\"; exit 1;; esac; exit 0;;\n"
          "*) case $m in p-held) printf 'Dest dl med' >> \"$f\"; exec sleep 60;;\n"
          "  p-refused) exit 1;; esac\n"
          "  echo 'Dest dl media=Letter' >> \"$f\"; exit 0;;\n"
          "esac\n");
  driver_->SetOption("lpoptions", lpoptions.c_str());
  // UpdateQueueDefaults' upload is taken; its lpoptions is the one held.
  harness::IppStandin server([](const harness::StandinRequest&, int) {
    return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {})};
  });
  Serve(server);
  CupsQueue* queue = MakeQueue();
  AddQueueOption(queue, "Duplex", "DuplexNoTumble");
  OnePrinterHost host;
  host.ppd_file = dir_ + "/dl.ppd";
  harness::WriteFile(host.ppd_file, cups_testing::SmallPpd(), 0644);
  host.ppd = PpdOpenFile(host.ppd_file.c_str());
  ASSERT_TRUE(host.ppd);
  host.queue = queue;
  const char* options[] = {"media=Letter"};
  const std::function<int()> set_options = [&] {
    return driver_->SetUserOptions(queue, 1, options);
  };
  const std::function<int()> set_default = [&] { return driver_->SetUserDefaultQueue(queue); };
  const std::function<int()> update = [&] { return driver_->UpdateQueueDefaults(host.printer()); };
  const std::string kept = "Dest dl media=A4\nDest other sides=two-sided-long-edge\n";
  struct Case {
    const char* mode;
    bool held;
    const std::function<int()>& call;
    std::optional<std::string> before;  // none: no file
  } cases[] = {{"x-held", true, set_options, kept},
               {"p-held", true, set_options, kept},
               {"p-refused", false, set_options, kept},
               {"d-held", true, set_default, kept},
               {"d-refused", false, set_default, kept},
               {"p-held", true, update, kept},
               {"x-held", true, set_options, {}},
               {"p-held", true, set_options, {}},
               {"d-held", true, set_default, {}},
               {"d-refused", false, set_default, {}},
               {"p-held", true, update, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.before ? "" : ", no file before"));
    harness::WriteFile(mode, c.mode, 0644);
    std::filesystem::create_directories(home + "/.cups");
    if (c.before)
      harness::WriteFile(stored, *c.before, 0644);
    else
      std::filesystem::remove(stored);
    lumivex::ResetPrintSystemFailureForTesting();
    int result = -1;
    if (c.held) {
      ExpectEndsOutOfTime(
          c.mode, [&] { result = c.call(); }, [] {});
    } else {
      result = c.call();
    }
    // The upload went through; lpoptions did not: half an update.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(harness::FileExists(stored), c.before.has_value());
    if (c.before && harness::FileExists(stored)) {
      EXPECT_EQ(harness::ReadFile(stored), *c.before);
    }
    ExpectNoChildLeft();
  }
  harness::WriteFile(stored, kept, 0644);
  // The same program left to end well changes the file.
  harness::WriteFile(mode, "well", 0644);
  EXPECT_EQ(set_options(), 1);
  EXPECT_EQ(harness::ReadFile(stored),
            "Dest dl media=Letter\nDest other sides=two-sided-long-edge\n");
  driver_->queues().printers.Take(queue);
}

// The time a job's body may take is earned by writing it: a server that
// takes 8 MB at once and then says nothing has none of it left to spend.
TEST_F(CupsServerTime, ABodyTakenAtOnceEarnsNoTimeForTheAnswer) {
  harness::WriteFile(job_, std::string(8u << 20, 'x'), 0644);
  std::atomic<size_t> received{0};
  auto server =
      std::make_unique<harness::IppStandin>([&](const harness::StandinRequest& request, int) {
        received = request.body.size();
        return harness::StandinReply{.silent = true};
      });
  Serve(*server);
  driver_->SetOption("submit-with-ipp", "yes");
  CupsQueue* queue = MakeQueue();
  int result = -1;
  ExpectEndsOutOfTime(
      "8 MB body, then silence",
      [&] { result = driver_->SubmitJob(queue, job_.c_str(), nullptr, 1, 50); },
      [&] { server.reset(); });
  EXPECT_GT(received.load(), 8u << 20);
  EXPECT_EQ(result, 0);
}

// A server that takes a body a byte at a time earns it no time beyond what
// the writing of each piece may take at the slowest rate allowed.
TEST_F(CupsServerTime, ABodyTakenSlowlyIsEndedWithTheCall) {
  harness::WriteFile(job_, std::string(8u << 20, 'x'), 0644);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::atomic<bool> stop{false};
  std::atomic<size_t> taken{0};
  std::thread reader([&] {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    char byte;
    while (!stop && recv(fd, &byte, 1, MSG_DONTWAIT) != 0) {
      ++taken;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
  });
  Serve(ntohs(address.sin_port));
  driver_->SetOption("submit-with-ipp", "yes");
  CupsQueue* queue = MakeQueue();
  int result = -1;
  ExpectEndsOutOfTime(
      "8 MB body taken a byte at a time",
      [&] { result = driver_->SubmitJob(queue, job_.c_str(), nullptr, 1, 50); },
      [&] { stop = true; });
  stop = true;
  shutdown(listener, SHUT_RDWR);
  reader.join();
  close(listener);
  EXPECT_GT(taken.load(), 0u);
  EXPECT_EQ(result, 0);
}

// A body read from a pipe is copied before it is sent: the time its writer
// takes is the caller's, not the server's.
TEST_F(CupsServerTime, ABodyFromAPipeIsTheCallersTime) {
  harness::IppStandin server(harness::IppStandin::Status(200));
  HttpConnection http(httpConnect2("127.0.0.1", server.port(), nullptr, AF_INET,
                                   HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr));
  ASSERT_TRUE(http);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  Fd reader(ends[0]);
  std::string body;
  std::thread writer([&] {
    for (int piece = 0; piece < 3; ++piece) {
      const std::string text = "piece " + std::to_string(piece) + "\n";
      body += text;
      EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    close(ends[1]);
  });
  harness::MessageCapture messages;
  IppRequest response = CupsSendRequest(http.get(), IppRequest(ippNewRequest(IPP_OP_PRINT_JOB)),
                                        "/printers/dl", reader.get(), 1);
  writer.join();
  EXPECT_TRUE(response);
  EXPECT_FALSE(PrintSystemFailed());
  EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
  const std::vector<harness::StandinRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].body.ends_with(body)) << requests[0].body;
}

// Standard input larger than the room for its copy: nothing is sent, and
// the job fails with a message; nothing is left behind.
TEST_F(CupsServerTime, AJobLargerThanTheRoomForItsCopyIsNotSent) {
  const std::string small = harness::ScratchDir("small-tmp");
  ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID, "size=64k"), 0);
  setenv("TMPDIR", small.c_str(), 1);
  const std::string ran = dir_ + "/lp-ran";
  const std::string lp = cups_testing::Script(dir_ + "/lp", "touch " + ran + "\n");
  struct Case {
    const char* name;
    bool ipp;
  };
  for (const Case& c : {Case{"Print-Job", true}, Case{"lp", false}}) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    harness::IppStandin server(harness::IppStandin::Status(200));
    CupsQueue* queue = SubmitTo(server, c.ipp, lp);
    const int writer_end = PipeAsStandardInput();
    std::thread writer([&] {
      const std::string block(65536, 'j');
      for (int i = 0; i < 16; ++i)
        if (send(writer_end, block.data(), block.size(), MSG_NOSIGNAL) <= 0) break;
      close(writer_end);
    });
    harness::MessageCapture messages;
    EXPECT_EQ(driver_->SubmitJob(queue, nullptr, nullptr, 1, 50), 0);
    RestoreStandardInput();
    writer.join();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(harness::FileExists(ran));
    EXPECT_EQ(Count(messages.messages(), "CopyData failed"), 1) << Joined(messages.messages());
    driver_->queues().printers.Take(queue);
  }
  EXPECT_TRUE(harness::ListDir(small).empty());
  umount2(small.c_str(), MNT_DETACH);
}

// A job the caller writes over three times the deadline is the caller's
// time: it reaches the server whole, and the server is not blamed. On
// standard input, or through a FIFO named as the job.
TEST_F(CupsServerTime, AJobWrittenSlowlyReachesTheServerWhole) {
  struct Case {
    const char* name;
    bool ipp;   // else: lp (a script that keeps what it reads and its words)
    bool fifo;  // else: standard input
  };
  const Case cases[] = {{"Print-Job, standard input", true, false},
                        {"Print-Job, a FIFO", true, true},
                        {"lp, standard input", false, false},
                        {"lp, a FIFO", false, true}};
  const std::string kept = dir_ + "/kept";
  const std::string words = dir_ + "/words";
  const std::string lp = cups_testing::Script(
      dir_ + "/lp", "for word; do echo \"$word\"; done > " + words + "\ncat > " + kept + "\n");
  const std::string fifo = dir_ + "/job.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A shorter deadline: the job takes over three times as long to write.
  constexpr int kShortTimeout = 1;
  driver_->SetOption("timeout", std::to_string(kShortTimeout).c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    harness::IppStandin server(harness::IppStandin::Status(200));
    CupsQueue* queue = SubmitTo(server, c.ipp, lp);
    // Open for reading and writing, the FIFO has its writer before the
    // driver opens it.
    const int writer_end = c.fifo ? open(fifo.c_str(), O_RDWR | O_CLOEXEC) : PipeAsStandardInput();
    ASSERT_GE(writer_end, 0);
    std::string job;
    std::thread writer([&] {
      for (int piece = 0; piece < 4; ++piece) {
        const std::string text = "piece " + std::to_string(piece) + " of a slow job\n";
        job += text;
        EXPECT_EQ(write(writer_end, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(kShortTimeout * 1000 * 33 / 40));
      }
      close(writer_end);
    });
    harness::MessageCapture messages;
    const auto start = Clock::now();
    EXPECT_EQ(driver_->SubmitJob(queue, c.fifo ? fifo.c_str() : nullptr, nullptr, 1, 50), 1);
    const double seconds = SecondsSince(start);
    writer.join();
    RestoreStandardInput();
    EXPECT_GT(seconds, 3 * kShortTimeout);
    EXPECT_FALSE(PrintSystemFailed());
    EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
    if (c.ipp) {
      const std::vector<harness::StandinRequest> requests = server.Requests();
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].operation, kPrintJob);
      EXPECT_TRUE(requests[0].body.ends_with(job)) << requests[0].body;
    } else {
      EXPECT_EQ(harness::ReadFile(kept), job);
      const std::vector<std::string> lp_words = cups_testing::FileLines(words);
      EXPECT_EQ(std::count(lp_words.begin(), lp_words.end(), "-tjob.fifo"), c.fifo ? 1 : 0);
      EXPECT_EQ(std::count(lp_words.begin(), lp_words.end(), fifo), 0);
    }
    driver_->queues().printers.Take(queue);
  }
}

}  // namespace
