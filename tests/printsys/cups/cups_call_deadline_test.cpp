// One deadline for a whole call of the CUPS driver, whatever the server
// does: however many classes it names, however slowly it lets a connection
// or its TLS upgrade go, whatever the calling thread does with its signals.
// Stand-in servers (fakes) play the servers that misbehave; each call runs on
// a thread of its own, so that a call that does not end fails its test
// instead of holding the suite.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cups_call_fixture.h"
#include "cups_ppd_fixture.h"
#include "cups_test_util.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "ppd/lookups.h"

using namespace lumivex;

namespace {

using namespace cups_testing;

// A 127.0.0.1 port of the test's own. Once its queue of connections is
// full (Block), the kernel drops further connections unanswered: they never
// complete. A reconnection the client library made on its own would wait
// there 30 s.
class HeldPort {
 public:
  HeldPort() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Address();
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(listen(listener_, 0), 0);
    EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
  }
  // From now on nobody connects.
  void Block() {
    const sockaddr_in address = Address();
    for (int i = 0; i < 2; ++i) {
      int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      held_.push_back(filler);
    }
    usleep(100000);
  }
  // Answers the requests of the first connection with `replies` and closes
  // it, takes `silent` more connections without a word, then blocks.
  void Serve(std::vector<std::string> replies, int silent) {
    thread_ = std::thread([this, replies, silent] {
      int first = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (first < 0) return;
      for (const std::string& reply : replies) {
        ReadRequest(first);
        (void)!write(first, reply.data(), reply.size());
      }
      shutdown(first, SHUT_WR);
      held_.push_back(first);
      for (int i = 0; i < silent; ++i) {
        int next = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (next < 0) return;
        held_.push_back(next);
      }
      Block();
    });
  }
  ~HeldPort() { Release(); }
  // Lets a held client go: its connections and those waiting end.
  void Release() {
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) close(fd);
    held_.clear();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }
  int port() const { return port_; }

 private:
  sockaddr_in Address() const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    return address;
  }
  // The header and the body of Content-Length, so that closing the
  // connection loses no answer.
  static void ReadRequest(int fd) {
    std::string in;
    char buffer[4096];
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) return;
      in.append(buffer, static_cast<size_t>(got));
    }
    size_t length = 0;
    const size_t field = in.find("Content-Length: ");
    if (field != std::string::npos && field < end) length = std::stoul(in.substr(field + 16));
    while (in.size() < end + 4 + length) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) return;
      in.append(buffer, static_cast<size_t>(got));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::vector<int> held_;  // Serve's thread's until it is joined
  std::thread thread_;
};

// A successful answer naming classes (without member-names: their members
// are asked of each class's own server) or nothing.
std::string ClassesAnswer(const std::vector<std::string>& class_uris) {
  return cups_testing::IppAnswer([&](ipp_t* response) {
    for (size_t i = 0; i < class_uris.size(); ++i) {
      if (i > 0) ippAddSeparator(response);
      const std::string name = "class" + std::to_string(i);
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                   class_uris[i].c_str());
    }
  });
}

std::string PrintersAnswer(const std::string& name, const std::string& uri) {
  return cups_testing::IppAnswer([&](ipp_t* response) {
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                 uri.c_str());
  });
}

class CupsCallDeadline : public CupsCallTest {};

// The server chooses how many classes it names, and each class's members
// are asked of the class's own server: one deadline for them all.
TEST_F(CupsCallDeadline, ARefreshAsksNoMoreOnceItsTimeIsUp) {
  struct Case {
    const char* name;
    bool slow_answers;  // else: a host whose connection never completes
    int classes;
  };
  const Case cases[] = {
      {"classes answered after 1.8 s each", true, 8},
      {"classes on a host that cannot be connected to", false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    std::atomic<int> asked{0};
    auto remote = std::make_unique<harness::IppStandin>([&](const harness::StandinRequest&, int) {
      ++asked;
      std::this_thread::sleep_for(std::chrono::milliseconds(1800));
      return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {})};
    });
    HeldPort nowhere;
    nowhere.Block();
    const int remote_port = c.slow_answers ? remote->port() : nowhere.port();
    std::vector<std::string> uris;
    for (int i = 0; i < c.classes; ++i)
      uris.push_back("ipp://127.0.0.1:" + std::to_string(remote_port) + "/classes/class" +
                     std::to_string(i));
    harness::IppStandin server([&](const harness::StandinRequest& request, int) {
      if (request.operation == kGetClasses)
        return harness::StandinReply{.raw = ClassesAnswer(uris)};
      return harness::StandinReply{.raw = ClassesAnswer({})};
    });
    Serve(server);
    harness::MessageCapture messages;
    const double seconds = TimedCall([&] { EXPECT_EQ(driver_->Open(0), 1); },
                                     [&] {
                                       remote.reset();
                                       nowhere.Release();
                                     });
    EXPECT_LT(seconds, kBound);
    ExpectOutOfTime(messages);
    if (c.slow_answers) {
      EXPECT_LE(asked.load(), 2);
    }
  }
}

// After a 426 the client library reconnects by itself inside the TLS
// upgrade, with 30 s of its own to connect; after a 401 the driver
// reconnects. Either connection is made within the call's deadline, and
// for a PPD download too.
TEST_F(CupsCallDeadline, AReconnectionAfterARefusalIsWithinTheDeadline) {
  const std::string unauthorized =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\n"
      "Content-Length: 0\r\n\r\n";
  const std::string upgrade =
      "HTTP/1.1 426 Upgrade Required\r\nUpgrade: TLS/1.2,HTTP/1.1\r\n"
      "Connection: Upgrade\r\nContent-Length: 0\r\n\r\n";
  struct Case {
    const char* name;
    bool download;  // else: Open
    std::string refusal;
  };
  const Case cases[] = {
      {"a request refused with 401", false, unauthorized},
      {"a request refused with 426", false, upgrade},
      {"a PPD download refused with 426", true, upgrade},
  };
  driver_->SetOption("user", "alice");
  driver_->SetOption("password", "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    HeldPort server;
    const std::string where = "ipp://127.0.0.1:" + std::to_string(server.port()) + "/printers/dl";
    if (c.download)
      server.Serve({cups_testing::WhereAnswer(where), c.refusal}, 0);
    else
      server.Serve({c.refusal}, 0);
    Serve(server.port());
    CupsQueue* queue = MakeQueue();
    harness::MessageCapture messages;
    const double seconds = TimedCall(
        [&] {
          if (c.download)
            EXPECT_FALSE(driver_->GetQueuePPD(queue));
          else
            EXPECT_EQ(driver_->Open(0), 1);
        },
        [&] { server.Release(); });
    std::cout << c.name << ": " << seconds << " s\n";
    EXPECT_LT(seconds, kBound);
    ExpectOutOfTime(messages);
  }
}

// The library takes no signal of the process: a thread that blocks SIGALRM
// gets its deadline all the same, and the caller's own alarm, handler, flags
// and mask stay as the caller set them.
TEST_F(CupsCallDeadline, TheCallersSignalsStayItsOwn) {
  auto trickling = [](const harness::StandinRequest&, int) {
    return harness::StandinReply{.raw = PrintersAnswer("p", "ipp://127.0.0.1:1/printers/p"),
                                 .trickle_ms = kTrickleMs};
  };
  {
    SCOPED_TRACE("a thread that blocks SIGALRM");
    auto server = std::make_unique<harness::IppStandin>(trickling);
    Serve(*server);
    harness::MessageCapture messages;
    const double seconds =
        TimedCall([&] { EXPECT_EQ(driver_->Open(0), 1); }, [&] { server.reset(); },
                  [] {
                    sigset_t alarm;
                    sigemptyset(&alarm);
                    sigaddset(&alarm, SIGALRM);
                    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
                  });
    EXPECT_LT(seconds, kBound);
    ExpectOutOfTime(messages);
  }
  {
    SCOPED_TRACE("the caller's alarm and handler");
    ResetPrintSystemFailureForTesting();
    static std::atomic<int> rang{0};
    rang = 0;
    struct sigaction mine {};
    mine.sa_handler = [](int) { ++rang; };
    mine.sa_flags = SA_RESTART;
    sigemptyset(&mine.sa_mask);
    sigaddset(&mine.sa_mask, SIGUSR2);
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGALRM, &mine, &old), 0);
    sigset_t mask_before, mask_after;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
    harness::IppStandin server(trickling);
    Serve(server);
    harness::MessageCapture messages;
    // Falls due while the call waits on the server.
    alarm(1);
    const auto start = Clock::now();
    EXPECT_EQ(driver_->Open(0), 1);
    EXPECT_LT(SecondsSince(start), kBound);
    ExpectOutOfTime(messages);
    EXPECT_EQ(rang.load(), 1);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGALRM, &old, &now), 0);
    EXPECT_EQ(now.sa_handler, mine.sa_handler);
    EXPECT_TRUE(now.sa_flags & SA_RESTART);
    EXPECT_TRUE(sigismember(&now.sa_mask, SIGUSR2));
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
    for (int signal = 1; signal < NSIG; ++signal)
      EXPECT_EQ(sigismember(&mask_before, signal), sigismember(&mask_after, signal)) << signal;
    EXPECT_EQ(alarm(0), 0u);
  }
}

// With `encrypt` "yes" the connection and its TLS upgrade are part of the
// call, and so within its deadline.
TEST_F(CupsCallDeadline, AnEncryptedConnectionIsMadeWithinTheDeadline) {
  using Handler = harness::IppStandin::Handler;
  struct Case {
    const char* name;
    Handler handler;
    bool handshake;  // the server completes a TLS handshake
  };
  const Case cases[] = {
      {"a server that accepts and never answers",
       [](const harness::StandinRequest&, int) { return harness::StandinReply{.silent = true}; },
       false},
      {"a server that trickles its answer to the upgrade",
       [](const harness::StandinRequest&, int) {
         return harness::StandinReply{.raw = harness::IppStandin::SwitchingToTls(),
                                      .trickle_ms = kTrickleMs};
       },
       false},
      {"a server silent after the TLS handshake",
       [](const harness::StandinRequest& request, int) {
         if (request.tls) return harness::StandinReply{.silent = true};
         return harness::StandinReply{.raw = harness::IppStandin::SwitchingToTls(),
                                      .start_tls = true};
       },
       true},
  };
  driver_->SetOption("encrypt", "yes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    auto server = std::make_unique<harness::IppStandin>(c.handler);
    Serve(*server);
    ExpectEndsOutOfTime(
        c.name, [&] { EXPECT_EQ(driver_->Open(0), 1); }, [&] { server.reset(); });
    if (server && c.handshake) {
      const std::vector<harness::StandinRequest> requests = server->Requests();
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[0].method, "OPTIONS");
      EXPECT_TRUE(requests[1].tls);
    }
  }
}

// A TLS server that answers: the stand-in's TLS is real, and the driver
// talks over it.
TEST_F(CupsCallDeadline, EncryptYesTalksToATlsServer) {
  harness::IppStandin server([](const harness::StandinRequest& request, int) {
    if (!request.tls)
      return harness::StandinReply{.raw = harness::IppStandin::SwitchingToTls(), .start_tls = true};
    if (request.operation == kGetPrinters)
      return harness::StandinReply{
          .raw = PrintersAnswer("secure", "ipp://127.0.0.1:1/printers/secure")};
    return harness::StandinReply{};
  });
  Serve(server);
  driver_->SetOption("encrypt", "yes");
  EXPECT_EQ(driver_->Open(0), 1);
  EXPECT_FALSE(PrintSystemFailed());
  EXPECT_TRUE(driver_->FindQueue("secure"));
}

// GetQueuePPD asks one server where the PPD is and fetches it from another:
// one deadline for both.
TEST_F(CupsCallDeadline, APpdDownloadHasOneDeadlineForBothServers) {
  struct Case {
    const char* name;
    bool encrypt;
  };
  const Case cases[] = {
      {"a slow answer, then a trickling PPD", false},
      {"over TLS, then a host silent to the upgrade", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    driver_->SetOption("encrypt", c.encrypt ? "yes" : "no");
    auto ppd_host =
        std::make_unique<harness::IppStandin>([&c](const harness::StandinRequest&, int) {
          if (c.encrypt) return harness::StandinReply{.silent = true};
          const std::string ppd = "*PPD-Adobe: \"4.3\"\n*ModelName: \"Slow\"\n";
          return harness::StandinReply{.raw = "HTTP/1.1 200 OK\r\nContent-Length: " +
                                              std::to_string(ppd.size()) + "\r\n\r\n" + ppd,
                                       .trickle_ms = kTrickleMs};
        });
    const std::string where =
        "ipp://localhost:" + std::to_string(ppd_host->port()) + "/printers/dl";
    harness::IppStandin server([&](const harness::StandinRequest& request, int) {
      if (c.encrypt && !request.tls)
        return harness::StandinReply{.raw = harness::IppStandin::SwitchingToTls(),
                                     .start_tls = true};
      if (request.method == "OPTIONS") return harness::StandinReply{};
      if (!c.encrypt) std::this_thread::sleep_for(std::chrono::milliseconds(1800));
      return harness::StandinReply{.raw = cups_testing::WhereAnswer(where)};
    });
    Serve(server);
    CupsQueue* queue = MakeQueue();
    harness::MessageCapture messages;
    const double seconds =
        TimedCall([&] { EXPECT_FALSE(driver_->GetQueuePPD(queue)); }, [&] { ppd_host.reset(); });
    std::cout << c.name << ": " << seconds << " s\n";
    EXPECT_LT(seconds, kBound);
    ExpectOutOfTime(messages);
  }
}

// Attribute lines, the kind a parser keeps, repeated until `bytes`; gzip
// packs them about a thousand to one.
std::string GzipOfRepeatedLines(size_t bytes) {
  std::string line = "*LumivexFiller: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n";
  std::string chunk;
  while (chunk.size() < 65536) chunk += line;
  return Packed("*PPD-Adobe: \"4.3\"\n", chunk, bytes / chunk.size() + 1);
}

// The cap holds for the PPD as it is read: a small gzip download that
// unpacks far past it is refused before it is parsed, quickly and without
// the memory the unpacked file would take.
TEST_F(CupsCallDeadline, AGzipPpdIsCappedAsItUnpacks) {
  const std::string gzip = GzipOfRepeatedLines(128u << 20);
  harness::MessageCapture messages;
  const Download download = DownloadPpd(gzip);
  std::cout << "gzip of " << gzip.size() << " bytes (128 MB unpacked): " << download.seconds
            << " s, peak memory grew by " << download.growth_kb << " KB\n";
  RecordProperty("peak_growth_kb", std::to_string(download.growth_kb));
  EXPECT_FALSE(download.ppd);
  EXPECT_LT(download.seconds, kBound);
  EXPECT_LT(download.growth_kb, 64 * 1024);
  EXPECT_EQ(Count(messages.messages(), "is larger than 16777216 bytes"), 1)
      << Joined(messages.messages());
  EXPECT_FALSE(PrintSystemFailed());
}

// A gzip PPD is read unpacked, and only whole: one member that ends where
// the body ends.
TEST_F(CupsCallDeadline, AGzipPpdIsKeptOnlyWhole) {
  using cups_testing::Gzip;
  const std::string text = cups_testing::SmallPpd();
  const size_t last_line = text.rfind('\n', text.size() - 2) + 1;
  const std::string whole = Gzip(text);
  struct Case {
    const char* name;
    std::string body;
    bool kept;
  };
  const Case cases[] = {
      {"whole", whole, true},
      {"in two members", Gzip(text.substr(0, last_line)) + Gzip(text.substr(last_line)), false},
      {"cut before its trailer", whole.substr(0, whole.size() - 8), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::MessageCapture messages;
    PpdFile* ppd = DownloadPpd(c.body).ppd;
    EXPECT_EQ(ppd != nullptr, c.kept);
    if (ppd) {
      EXPECT_TRUE(PpdFindOption(ppd, "Duplex"));
    }
    EXPECT_EQ(Count(messages.messages(), "is damaged or cut short: it was not kept."),
              c.kept ? 0 : 1)
        << Joined(messages.messages());
  }
}

}  // namespace
