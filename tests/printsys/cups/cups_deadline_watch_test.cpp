// How a call's deadline watches the call: only the sockets it was given,
// from a thread that takes none of the process's signals, up to the end of
// the parse of a PPD the server sent.
#include <cups/cups.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cups_call_fixture.h"
#include "cups_ppd_fixture.h"

using namespace lumivex;

namespace {

using namespace cups_testing;

// The threads of this process that take `signal` (do not block it).
std::vector<pid_t> ThreadsTaking(int signal) {
  std::vector<pid_t> threads;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return threads;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (!line.starts_with("SigBlk:")) continue;
      const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
      if (!(blocked & (1ull << (signal - 1)))) threads.push_back(std::stoi(entry->d_name));
    }
  }
  closedir(tasks);
  return threads;
}

class CupsDeadlineWatch : public CupsCallTest {};

// A watched socket closed by its owner, whose number another socket has
// taken by the time the deadline passes: the other socket is not shut down.
TEST_F(CupsDeadlineWatch, ANumberTakenByAnotherSocketIsLeftAlone) {
  harness::IppStandin server(
      [](const harness::StandinRequest&, int) { return harness::StandinReply{.silent = true}; });
  CupsDeadline deadline(1);
  http_t* http = httpConnect2("127.0.0.1", server.port(), nullptr, AF_INET,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  ASSERT_TRUE(http);
  deadline.Watch(http);
  const int number = httpGetFd(http);
  httpClose(http);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  if (pair[0] != number) {
    ASSERT_EQ(dup3(pair[0], number, O_CLOEXEC), number);
    close(pair[0]);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1400));
  EXPECT_TRUE(deadline.Expired());
  EXPECT_EQ(send(number, "x", 1, MSG_NOSIGNAL), 1);
  char got = 0;
  EXPECT_EQ(recv(pair[1], &got, 1, MSG_DONTWAIT), 1);
  EXPECT_EQ(send(pair[1], "y", 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(recv(number, &got, 1, MSG_DONTWAIT), 1);
  close(number);
  close(pair[1]);
}

// The thread that watches a call blocks every signal: a signal the caller
// lets through on its own thread is not taken by the watcher it starts.
TEST_F(CupsDeadlineWatch, TheWatcherTakesNoSignal) {
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // The server's thread and the probe block it as this thread does.
  pthread_sigmask(SIG_BLOCK, &usr1, &before);
  auto server = std::make_unique<harness::IppStandin>([](const harness::StandinRequest&, int) {
    return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {}),
                                 .trickle_ms = kTrickleMs};
  });
  Serve(*server);
  std::atomic<pid_t> caller{0};
  std::vector<pid_t> taking;
  std::thread probe([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    taking = ThreadsTaking(SIGUSR1);
  });
  harness::MessageCapture messages;
  const double seconds = TimedCall([&] { EXPECT_EQ(driver_->Open(0), 1); }, [&] { server.reset(); },
                                   [&] {
                                     caller = gettid();
                                     pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
                                   });
  probe.join();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  EXPECT_LT(seconds, kBound);
  ExpectOutOfTime(messages);
  EXPECT_EQ(taking, std::vector<pid_t>{caller.load()});
}

// Under TLS the client library reads again from a socket the deadline has
// shut down; its time-out hook ends the wait. A server that stops in the
// middle of a TLS record, after the upgrade or in an answer.
TEST_F(CupsDeadlineWatch, ATlsServerThatStopsMidRecordHoldsNoLonger) {
  struct Case {
    const char* name;
    bool cut_options;  // else: the answer to the request after it
  };
  const Case cases[] = {{"the answer to the upgrade's OPTIONS", true},
                        {"the answer to a request", false}};
  driver_->SetOption("encrypt", "yes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    auto server =
        std::make_unique<harness::IppStandin>([&c](const harness::StandinRequest& request, int) {
          if (!request.tls)
            return harness::StandinReply{.raw = harness::IppStandin::SwitchingToTls(),
                                         .start_tls = true};
          if (request.method == "OPTIONS" && !c.cut_options) return harness::StandinReply{};
          return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {}),
                                       .cut_record = true};
        });
    Serve(*server);
    ExpectEndsOutOfTime(
        c.name, [&] { EXPECT_EQ(driver_->Open(0), 1); }, [&] { server.reset(); });
  }
}

// The parse of a PPD the server sent is part of the call: one that starts
// with little time left ends at the deadline, and nothing is kept.
TEST_F(CupsDeadlineWatch, APpdParseEndsWithTheCall) {
  std::string text = cups_testing::SmallPpd();
  const std::string line = "*LumivexFiller: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n";
  while (text.size() < (13u << 20)) text += line;
  const std::string gzip = cups_testing::Gzip(text);
  int port = 0;
  harness::IppStandin server([&](const harness::StandinRequest& request, int) {
    if (request.method == "POST") {
      std::this_thread::sleep_for(std::chrono::milliseconds(kTimeout * 1000 - 250));
      return harness::StandinReply{.raw = cups_testing::WhereAnswer(
                                       "ipp://127.0.0.1:" + std::to_string(port) + "/printers/dl")};
    }
    return harness::StandinReply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: " +
                                        std::to_string(gzip.size()) + "\r\n\r\n" + gzip};
  });
  port = server.port();
  Serve(server);
  CupsQueue* queue = MakeQueue();
  PpdFile* ppd = nullptr;
  ExpectEndsOutOfTime(
      "a 13 MB PPD sent with 0.25 s left", [&] { ppd = driver_->GetQueuePPD(queue); }, [] {});
  EXPECT_FALSE(ppd);
}

}  // namespace
