// What a CUPS server, or a name server it runs, can make a call spend: the
// lookup of every name (the configured one and those its answers give) is
// within the call's deadline, and an answer is capped in size and in its
// count of attributes, however it is packed; reading a long answer is the
// caller's work, not the server's silence. Stand-in servers (fakes) play
// the servers; a name server that never answers is a UDP socket of the
// test's own, named by the sandbox's /etc.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cups_call_fixture.h"
#include "cups_name_server_fixture.h"
#include "cups_ppd_fixture.h"
#include "cups_raw_answer.h"
#include "cups_test_util.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_auth.h"
#include "runtime/cups_globals.h"

using namespace lumivex;

namespace {

using namespace cups_testing;

// A Get-Printers answer of the printers named; with `shared`, also the
// texts a site's printers have in common.
std::string PrintersNamed(const std::vector<std::string>& names, bool shared = false) {
  RawAnswer answer;
  for (const std::string& name : names) {
    answer.Group(0x04);
    answer.Text(0x42, "printer-name", name);
    answer.Enum("printer-state", 3);
    answer.Text(0x45, "printer-uri-supported", "ipp://127.0.0.1:1/printers/" + name);
    if (!shared) continue;
    answer.Text(0x41, "printer-location", "Building 2");
    answer.Text(0x41, "printer-make-and-model", "Generic PostScript Printer");
    answer.Text(0x41, "printer-info", "Office printer");
    answer.Text(0x44, "printer-state-reasons", "none");
  }
  return answer.End();
}

// In cupsd's order.
std::vector<std::string> PrinterNames(int printers) {
  std::vector<std::string> names;
  for (int i = 0; i < printers; ++i) names.push_back("printer" + std::to_string(i));
  std::sort(names.begin(), names.end(), CupsdOrder);
  return names;
}

// The same, in chunks of 64 KB.
std::string HttpOkChunked(const std::string& body, const std::string& fields = "") {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n" + fields +
                    "Transfer-Encoding: chunked\r\n\r\n";
  char size[16];
  for (size_t at = 0; at < body.size(); at += 65536) {
    const size_t part = std::min<size_t>(65536, body.size() - at);
    snprintf(size, sizeof size, "%zx\r\n", part);
    out += size + body.substr(at, part) + "\r\n";
  }
  return out + "0\r\n\r\n";
}

class CupsServerBounds : public CupsNameServerTest {
 protected:
  // Open against a server that answers Get-Printers with `printers`
  // printers with names of their own, at once: in the pieces asked for as
  // cupsd does, or with all of them whatever was asked. The seconds it took.
  double OpenWithPrinters(int printers, bool shared = false, bool pieces = true) {
    const std::vector<std::string> names = PrinterNames(printers);
    const std::string whole = pieces ? "" : HttpOk(PrintersNamed(names, shared));
    harness::IppStandin server([&](const harness::StandinRequest& request, int) {
      if (request.operation == kGetPrinters && !pieces) return harness::StandinReply{.raw = whole};
      if (request.operation == kGetPrinters)
        return harness::StandinReply{
            .raw = HttpOk(PrintersNamed(PieceOf(names, AskedOf(request.body)), shared))};
      asked_classes_ += request.operation == kGetClasses;
      return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {})};
    });
    Serve("127.0.0.1", server.port());
    const auto start = Clock::now();
    EXPECT_EQ(driver_->Open(0), 1);
    return SecondsSince(start);
  }

  std::atomic<int> asked_classes_{0};
};

// A name server that never answers: for the configured name, and for names
// the server's answers give (a class, a PPD on another host), the lookup
// ends with the call's deadline. A name no name server is asked about (a
// "%" in it) fails at once.
TEST_F(CupsServerBounds, NamesAreLookedUpWithinTheDeadline) {
  enum class Kind { kConfigured, kClassHost, kPpdHost };
  struct Case {
    const char* name;
    Kind kind;
    std::string elsewhere;  // the host an answer names
    // kOutOfTime: the name server is asked and the call ends with its
    // deadline; kAtOnce: the call ends at once (the name server answers at
    // once, or is never asked), without that message.
    enum { kOutOfTime, kAtOnce } outcome = kOutOfTime;
    int answer_after_ms = -1;  // the name server answers after this; else never
  };
  const Case cases[] = {
      {"the configured name", Kind::kConfigured, ""},
      {"a class on a host the server names", Kind::kClassHost, "elsewhere.lumivex.test"},
      {"a PPD on a host the server names", Kind::kPpdHost, "elsewhere.lumivex.test"},
      {"a class on a name with a trailing dot", Kind::kClassHost, "elsewhere.lumivex.test."},
      {"a PPD on a name with an encoded %", Kind::kPpdHost, "else%25where.lumivex.test",
       Case::kAtOnce},
      // The lookup left behind gets its answer after the call has ended.
      {"the configured name, answered after the deadline", Kind::kConfigured, "", Case::kOutOfTime,
       3000},
      {"the configured name, answered at once", Kind::kConfigured, "", Case::kAtOnce, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    auto names = std::make_unique<MuteNameServer>("", c.answer_after_ms);
    const std::string elsewhere = "ipp://" + c.elsewhere + ":631/";
    harness::IppStandin server([&](const harness::StandinRequest& request, int) {
      if (c.kind == Kind::kClassHost && request.operation == kGetClasses)
        return harness::StandinReply{
            .raw = cups_testing::IppAnswer([&](ipp_t* response) {
              ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "c");
              ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                           (elsewhere + "classes/c").c_str());
            })};
      if (c.kind == Kind::kPpdHost)
        return harness::StandinReply{.raw = cups_testing::WhereAnswer(elsewhere + "printers/dl")};
      return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {})};
    });
    Serve(c.kind == Kind::kConfigured ? "cups.lumivex.test" : "127.0.0.1", server.port());
    CupsQueue* queue = MakeQueue();
    harness::MessageCapture messages;
    const double seconds = TimedCall(
        [&] {
          if (c.kind == Kind::kPpdHost)
            EXPECT_FALSE(driver_->GetQueuePPD(queue));
          else
            EXPECT_EQ(driver_->Open(0), 1);
        },
        [&] { names->Stop(); });
    std::cout << c.name << ": " << seconds << " s\n";
    if (c.outcome == Case::kOutOfTime) {
      EXPECT_LT(seconds, kBound);
      ExpectOutOfTime(messages);
    } else {
      EXPECT_LT(seconds, 1);
      EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
      // The name, once known, leads to the server.
      if (c.kind == Kind::kConfigured) {
        EXPECT_FALSE(server.Requests().empty());
      }
    }
    // The late answer reaches the lookup the call left behind, which ends
    // by itself, touching nothing of the call's.
    if (c.answer_after_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(c.answer_after_ms + 500) -
                                  std::chrono::duration<double>(seconds));
    names.reset();
    driver_->Close();
  }
}

// The credential check compares with the addresses the call connected to:
// it does not look the configured name up again, which a name server could
// hold. The name is in /etc/hosts for the connection and gone from it (left
// to the mute name server) once the server has asked for a password.
TEST_F(CupsServerBounds, TheCredentialCheckUsesTheCallsAddresses) {
  MuteNameServer names("127.0.0.1 cups.lumivex.test\n");
  harness::IppStandin server([&](const harness::StandinRequest& request, int) {
    if (request.authorization.empty()) {
      harness::WriteFile("/etc/hosts", "127.0.0.1 localhost\n");
      return harness::StandinReply{.http_status = 401,
                                   .headers = {"WWW-Authenticate: Basic realm=\"CUPS\""}};
    }
    if (request.operation == kGetPrinters)
      return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t* response) {
                                     ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME,
                                                  "printer-name", nullptr, "kept");
                                   })};
    return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {})};
  });
  Serve("cups.lumivex.test", server.port());
  // Current, so that its password is the one asked for.
  InstallPrintSystemForTesting(kPrintSystemCups, driver_.get());
  driver_->SetOption("user", "alice");
  driver_->SetOption("password", "secret");
  harness::MessageCapture messages;
  const double seconds = TimedCall([&] { EXPECT_EQ(driver_->Open(0), 1); }, [&] { names.Stop(); });
  EXPECT_LT(seconds, kBound);
  EXPECT_TRUE(driver_->FindQueue("kept")) << Joined(messages.messages());
  EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
  bool sent_password = false;
  for (const harness::StandinRequest& request : server.Requests())
    sent_password |= request.authorization.starts_with("Basic ");
  EXPECT_TRUE(sent_password);
  ReleasePrintSystem();
  InstallPrintSystemForTesting(kPrintSystemCups, nullptr);
  SetCupsUser(nullptr);
  NoteConfiguredServer(nullptr, 0, false);
}

// An answer is refused once it passes its cap, unpacked, whatever the
// packing: memory stays far below what it would unpack to, and the call
// ends quickly with the cap's message, not as a server that did not answer.
TEST_F(CupsServerBounds, AnAnswerPastItsCapIsRefusedAsItUnpacks) {
  // 256 MB of printers with long texts of their own, packed; the end never
  // comes. Read whole, the texts would take as much memory.
  const std::string start = RawAnswer().Bytes();
  const std::string filler(30000, 'x');
  const auto printer = [&filler](size_t i) {
    RawAnswer one(false);
    one.Group(0x04);
    one.Text(0x41, "printer-info", std::to_string(i) + filler);
    return one.Bytes();
  };
  const size_t printers = (256u << 20) / filler.size();
  struct Case {
    const char* name;
    std::string fields;
    int window_bits;
    bool chunked;
  };
  const Case cases[] = {
      {"gzip", "Content-Encoding: gzip\r\n", 16 + MAX_WBITS, false},
      {"deflate", "Content-Encoding: deflate\r\n", -MAX_WBITS, false},
      {"gzip in chunks", "Content-Encoding: gzip\r\n", 16 + MAX_WBITS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    const std::string packed = Packed(start, printer, printers, c.window_bits);
    harness::IppStandin server([&](const harness::StandinRequest& request, int) {
      if (request.operation == kGetPrinters)
        return harness::StandinReply{.raw = c.chunked ? HttpOkChunked(packed, c.fields)
                                                      : HttpOk(packed, c.fields)};
      return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {})};
    });
    Serve("127.0.0.1", server.port());
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = PeakKb("VmRSS:");
    harness::MessageCapture messages;
    const auto start_time = Clock::now();
    EXPECT_EQ(driver_->Open(0), 1);
    const double seconds = SecondsSince(start_time);
    const long growth_kb = PeakKb() - before;
    std::cout << c.name << ": " << packed.size() << " bytes packed, 256 MB unpacked: " << seconds
              << " s, peak memory grew by " << growth_kb << " KB\n";
    EXPECT_LT(seconds, kBound);
    EXPECT_LT(growth_kb, 128 * 1024);
    EXPECT_EQ(Count(messages.messages(), "is larger than 67108864 bytes: it was not read."), 1)
        << Joined(messages.messages());
    EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
    driver_->Close();
  }
}

// 200,000 printers with names of their own, all in one answer whatever was
// asked: the answer passes the count cap, and the call ends well within
// `timeout` 10 with the cap's message, not as a server that did not answer.
TEST_F(CupsServerBounds, TwoHundredThousandPrintersEndInTime) {
  driver_->SetOption("timeout", "10");
  harness::MessageCapture messages;
  const double seconds = OpenWithPrinters(200000, false, false);
  std::cout << "200,000 printers: " << seconds << " s\n";
  EXPECT_LT(seconds, 10);
  EXPECT_EQ(Count(messages.messages(), "holds more than 50000 different texts: it was not read."), 1)
      << Joined(messages.messages());
  EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
  EXPECT_FALSE(driver_->FindQueue("printer0"));
}

// A long list is read in pieces, each small enough for the library's text
// pool, so reading it grows with the list: 24,000 printers with names of
// their own, from a server that answers at once, are read whole within
// `timeout` 1, reading, merging and freeing included.
TEST_F(CupsServerBounds, ALongListIsReadInPiecesWithinTheDeadline) {
  driver_->SetOption("timeout", "1");
  harness::MessageCapture messages;
  std::cout << "24,000 printers: " << OpenWithPrinters(24000) << " s\n";
  EXPECT_EQ(driver_->CountQueues(nullptr), 24000);
  EXPECT_TRUE(driver_->FindQueue("printer0"));
  EXPECT_TRUE(driver_->FindQueue("printer23999"));
  EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
  EXPECT_FALSE(PrintSystemFailed());
  EXPECT_EQ(asked_classes_, 1);
}

// The reading of answers is the server's time as much as the waits: a
// server that names 70 classes whose own server answers at once for each
// with 20,000 member names (each answer within the caps, the list within
// its own) holds a call of `timeout` 2 no longer than that. Read with the
// clock stopped, the answers took the caller many times as long.
TEST_F(CupsServerBounds, ReadingAnswersIsWithinTheDeadline) {
  RawAnswer members;
  members.Group(0x04);
  for (int i = 0; i < 20000; ++i)
    members.Text(0x42, i == 0 ? "member-names" : "", "m" + std::to_string(i));
  const std::string members_answer = HttpOk(members.End());
  harness::IppStandin own_server([&](const harness::StandinRequest&, int) {
    return harness::StandinReply{.raw = members_answer};
  });
  const std::string classes_answer = HttpOk(ClassesOfTheirOwnServer(70, "c", own_server.port()));
  harness::IppStandin server([&](const harness::StandinRequest& request, int) {
    if (request.operation == kGetClasses) return harness::StandinReply{.raw = classes_answer};
    return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {})};
  });
  Serve("127.0.0.1", server.port());
  harness::MessageCapture messages;
  const auto start = Clock::now();
  EXPECT_EQ(driver_->Open(0), 1);
  const double seconds = SecondsSince(start);
  std::cout << "70 classes of 20,000 members: " << seconds << " s\n";
  EXPECT_LT(seconds, kBound);
  ExpectOutOfTime(messages);
  EXPECT_FALSE(driver_->FindClass("c0"));
}

// Reading is on the call's time also once nothing is left to wait for: 4
// jobs of 40,000 state reasons each, within the caps and packed into 7 KB,
// are in the client library's hands at once. Under the sanitizers the tests
// run with, reading them takes seconds (the reader grows a list of values a
// few at a time, copying it each time); the call of `timeout` 2 ends at its
// deadline with none of the jobs kept.
TEST_F(CupsServerBounds, ReadingAnAnswerAlreadyReceivedIsWithinTheDeadline) {
  const size_t jobs = 4;
  const auto job = [jobs](size_t i) {
    RawAnswer one(false);
    one.Group(0x02);
    one.Enum("job-state", 5);
    one.Text(0x42, "job-name", "Quarterly report");
    one.Text(0x42, "job-originating-user-name", "clerk");
    one.Text(0x45, "job-printer-uri", "ipp://127.0.0.1/printers/dl");
    for (int k = 0; k < 40000; ++k)
      one.Text(0x44, k == 0 ? "job-state-reasons" : "", "job-printing");
    return i + 1 < jobs ? one.Bytes() : one.End();
  };
  const std::string answer =
      HttpOk(Packed(RawAnswer().Bytes(), job, jobs), "Content-Encoding: gzip\r\n");
  harness::IppStandin server(
      [&](const harness::StandinRequest&, int) { return harness::StandinReply{.raw = answer}; });
  Serve("127.0.0.1", server.port());
  Queue* queue = MakeQueue();
  harness::MessageCapture messages;
  const auto start = Clock::now();
  driver_->ReadJobs(queue);
  const double seconds = SecondsSince(start);
  std::cout << "4 jobs of 40,000 state reasons, " << answer.size() << " bytes: " << seconds
            << " s\n";
  EXPECT_LT(seconds, kBound);
  ExpectOutOfTime(messages);
  EXPECT_EQ(driver_->CountJobs(queue), 0);
}

// The text cap counts texts the reader keeps apart: a site's queues share
// most of theirs, and 20,000 queues of six texts each are kept whole.
TEST_F(CupsServerBounds, TextsQueuesShareCountOnce) {
  harness::MessageCapture messages;
  OpenWithPrinters(20000, true);
  EXPECT_TRUE(driver_->FindQueue("printer0"));
  EXPECT_TRUE(driver_->FindQueue("printer19999"));
  EXPECT_EQ(Count(messages.messages(), "it was not read."), 0) << Joined(messages.messages());
  EXPECT_FALSE(PrintSystemFailed());
}

// An address written out needs no name server, also as an IPv6 literal in
// brackets: a PPD host given so is tried at once (nobody listens there).
TEST_F(CupsServerBounds, AnAddressWrittenOutIsNotLookedUp) {
  MuteNameServer names("");
  harness::IppStandin server([](const harness::StandinRequest&, int) {
    return harness::StandinReply{.raw = cups_testing::WhereAnswer("ipp://[::1]:1/printers/dl")};
  });
  Serve("127.0.0.1", server.port());
  CupsQueue* queue = MakeQueue();
  harness::MessageCapture messages;
  const double seconds =
      TimedCall([&] { EXPECT_FALSE(driver_->GetQueuePPD(queue)); }, [&] { names.Stop(); });
  EXPECT_LT(seconds, 1);
  EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
}

// Counts a server chooses: groups without attributes, and attribute names
// of their own, each a text the reader keeps.
TEST_F(CupsServerBounds, AnAnswerPastItsCountsIsRefused) {
  RawAnswer empty_groups;
  for (int i = 0; i < 1100000; ++i) empty_groups.Group(0x04);
  RawAnswer own_names;
  own_names.Group(0x04);
  for (int i = 0; i < 5000; ++i) own_names.Enum("x-" + std::to_string(i), i);
  struct Case {
    const char* name;
    std::string answer;
    const char* message;
  };
  const Case cases[] = {
      {"1,100,000 empty groups", empty_groups.End(),
       "holds more than 1000000 attributes: it was not read."},
      {"5,000 attribute names", own_names.End(),
       "holds more than 4096 attribute names: it was not read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    harness::IppStandin server([&](const harness::StandinRequest& request, int) {
      if (request.operation == kGetPrinters) return harness::StandinReply{.raw = HttpOk(c.answer)};
      return harness::StandinReply{.raw = cups_testing::IppAnswer([](ipp_t*) {})};
    });
    Serve("127.0.0.1", server.port());
    harness::MessageCapture messages;
    const auto start = Clock::now();
    EXPECT_EQ(driver_->Open(0), 1);
    EXPECT_LT(SecondsSince(start), kBound);
    EXPECT_EQ(Count(messages.messages(), c.message), 1) << Joined(messages.messages());
    EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
    driver_->Close();
  }
}

// The parser's file reader unpacks a gzip file as well: a PPD packed twice
// is refused however small it is on the wire, and one packed in another way
// inside the gzip never becomes a PPD.
TEST_F(CupsServerBounds, APpdPackedTwiceIsRefused) {
  std::string lines;
  while (lines.size() < 65536)
    lines += "*LumivexFiller: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n";
  const std::string twice =
      Packed("", Packed("*PPD-Adobe: \"4.3\"\n", lines, (128u << 20) / lines.size()), 1);
  struct Case {
    const char* name;
    std::string body;
    std::string fields;
    const char* message;
  };
  const Case cases[] = {
      {"gzip inside gzip", twice, "", "is compressed twice: it was not kept."},
      {"and sent with Content-Encoding gzip", Packed("", twice, 1), "Content-Encoding: gzip\r\n",
       "is compressed twice: it was not kept."},
      {"bzip2 inside gzip", Packed("BZh91AY&SY", std::string(4096, '\x5a'), 64), "", nullptr},
      {"xz inside gzip",
       Packed(std::string("\xfd"
                          "7zXZ\0",
                          6),
              std::string(4096, '\x17'), 64),
       "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPrintSystemFailureForTesting();
    harness::MessageCapture messages;
    const Download download = DownloadPpd(c.body, c.fields);
    std::cout << c.name << ": " << c.body.size() << " bytes: " << download.seconds
              << " s, peak memory grew by " << download.growth_kb << " KB\n";
    EXPECT_FALSE(download.ppd);
    EXPECT_LT(download.seconds, kBound);
    EXPECT_LT(download.growth_kb, 64 * 1024);
    if (c.message) {
      EXPECT_EQ(Count(messages.messages(), c.message), 1) << Joined(messages.messages());
    }
  }
}

}  // namespace
