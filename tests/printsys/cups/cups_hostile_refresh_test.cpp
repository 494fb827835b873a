// A CUPS server that works against the refresh: a list whose pieces do not
// join up is not taken, and what it names beyond its own lists is held to
// the list's bounds. Stand-in servers (fakes): cupsd names no classes of
// other servers, and its pieces always join.
#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "cups_call_fixture.h"
#include "cups_raw_answer.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "printsys/print_system.h"

namespace {

using namespace cups_testing;
using namespace lumivex;

constexpr int kGetPrinterAttributes = 0x000B;

class CupsHostileRefresh : public CupsCallTest {};

// Classes whose members their own server lists, on a host the server
// names: the member names asked of it are kept with the list, so they count
// against its cap as the members a class group names itself do. Three
// classes of 30 MB of member names each, packed small: read in a few
// seconds, and a server could name such classes for all of `timeout`.
TEST_F(CupsHostileRefresh, MembersAskedOfAClassesServerCountAgainstTheListCap) {
  driver_->SetOption("timeout", "30");
  const std::string member(1000, 'm');
  RawAnswer head;
  head.Group(0x04);
  head.Text(0x42, "member-names", member);
  const size_t values = 30000;
  const auto more = [&member, values](size_t i) {
    RawAnswer value(false);
    value.Text(0x42, "", member);
    return i + 1 == values ? value.End() : value.Bytes();
  };
  const std::string members =
      HttpOk(Packed(head.Bytes(), more, values), "Content-Encoding: gzip\r\n");
  harness::IppStandin remote([&](const harness::StandinRequest& request, int) {
    return harness::StandinReply{.raw = request.operation == kGetPrinterAttributes
                                            ? members
                                            : HttpOk(RawAnswer().End())};
  });
  harness::IppStandin server([&](const harness::StandinRequest& request, int) {
    if (request.operation != kGetClasses)
      return harness::StandinReply{.raw = HttpOk(RawAnswer().End())};
    return harness::StandinReply{
        .raw = HttpOk(ClassesOfTheirOwnServer(3, "class", remote.port()))};
  });
  Serve(server);
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->Open(0), 1);
  long long kept = 0;
  for (const auto& queue : driver_->queues().classes)
    for (const std::string& name : queue->members) kept += static_cast<long long>(name.size());
  EXPECT_LE(kept, 64ll << 20);
  EXPECT_EQ(Count(messages.messages(), "is larger than 67108864 bytes: it was not read."), 1)
      << Joined(messages.messages());
  EXPECT_EQ(Count(messages.messages(), "did not answer"), 0) << Joined(messages.messages());
  // Not read whole: no queue is known to be gone.
  EXPECT_FALSE(QueueListKnown());
}

// A piece of printers with these names; the last without its name.
std::string PrintersNamed(const std::vector<std::string>& names, bool last_nameless = false) {
  RawAnswer answer;
  for (size_t i = 0; i < names.size(); ++i) {
    answer.Group(0x04);
    if (!last_nameless || i + 1 < names.size()) answer.Text(0x42, "printer-name", names[i]);
    answer.Enum("printer-state", 3);
  }
  return HttpOk(answer.End());
}

// How a server answers the pieces after the first.
enum class Next {
  kAsCupsd,          // as asked
  kOtherCase,        // as asked, the first name in other letters
  kNotFound,         // client-error-not-found
  kHttp500,          // an HTTP error
  kUnauthorized,     // 401, and no credentials to give
  kRedirect,         // 302 elsewhere
  kCut,              // the answer breaks off
  kFromTheStart,     // the first piece again, as when the name asked for has gone
  kLoop,             // the asked name, then the first queues again, for ever
  kFirstLastNameless // (the first piece's last group has no name)
};

struct PieceCase {
  const char* name;
  Next next;
  const char* message;  // "" when the list is read whole
};

void PrintTo(const PieceCase& c, std::ostream* out) { *out << c.name; }

class CupsHostilePieces : public CupsHostileRefresh,
                          public ::testing::WithParamInterface<PieceCase> {};

// 600 printers, read in pieces of 250: only pieces that join up make the
// whole list, and a list not read whole neither adds printers nor tells
// that any has gone.
TEST_P(CupsHostilePieces, OnlyPiecesThatJoinMakeTheList) {
  const PieceCase& c = GetParam();
  driver_->SetOption("timeout", "30");
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) names.push_back("queue" + std::to_string(1000 + i));
  harness::IppStandin server([&](const harness::StandinRequest& request, int) {
    if (request.operation != kGetPrinters)
      return harness::StandinReply{.raw = HttpOk(RawAnswer().End())};
    const ListAsked asked = AskedOf(request.body);
    std::vector<std::string> piece = PieceOf(names, asked);
    if (!asked.first)
      return harness::StandinReply{
          .raw = PrintersNamed(piece, c.next == Next::kFirstLastNameless)};
    switch (c.next) {
      case Next::kOtherCase:
        std::transform(piece[0].begin(), piece[0].end(), piece[0].begin(), ::toupper);
        break;
      case Next::kNotFound:
        return harness::StandinReply{.ipp_status = IPP_STATUS_ERROR_NOT_FOUND};
      case Next::kHttp500:
        return harness::StandinReply{.http_status = 500, .close = true};
      case Next::kUnauthorized:
        return harness::StandinReply{.http_status = 401,
                                     .headers = {"WWW-Authenticate: Basic realm=\"CUPS\""}};
      case Next::kRedirect:
        return harness::StandinReply{.http_status = 302,
                                     .headers = {"Location: http://127.0.0.1:1/"}};
      case Next::kCut: {
        const std::string whole = PrintersNamed(piece);
        return harness::StandinReply{.raw = whole.substr(0, whole.size() - 100), .close = true};
      }
      case Next::kFromTheStart:
        piece = PieceOf(names, ListAsked{.limit = asked.limit});
        break;
      case Next::kLoop:
        piece.resize(1);
        piece.insert(piece.end(), names.begin(), names.begin() + asked.limit - 1);
        break;
      default:
        break;
    }
    return harness::StandinReply{.raw = PrintersNamed(piece)};
  });
  Serve(server);
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->Open(0), 1);
  const bool whole = !*c.message;
  EXPECT_EQ(driver_->CountQueues(nullptr), whole ? 600 : 0);
  EXPECT_EQ(QueueListKnown() != 0, whole);
  EXPECT_EQ(Count(messages.messages(), whole ? "failed" : c.message), whole ? 0 : 1)
      << Joined(messages.messages());
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, CupsHostilePieces,
    ::testing::Values(PieceCase{"AsCupsd", Next::kAsCupsd, ""},
                      PieceCase{"OtherCase", Next::kOtherCase, ""},
                      PieceCase{"NotFound", Next::kNotFound, "get-printers failed"},
                      PieceCase{"Http500", Next::kHttp500, "get-printers failed"},
                      PieceCase{"Unauthorized", Next::kUnauthorized, "get-printers failed"},
                      PieceCase{"Redirect", Next::kRedirect, "get-printers failed"},
                      PieceCase{"Cut", Next::kCut, "get-printers failed"},
                      PieceCase{"FromTheStart", Next::kFromTheStart, "changed while they were read"},
                      PieceCase{"Loop", Next::kLoop, "is larger than 67108864 bytes"},
                      // Not "failed: successful-ok": the answer's status was.
                      PieceCase{"FirstLastNameless", Next::kFirstLastNameless,
                                "get-printers failed: server-error-internal-error"}),
    [](const ::testing::TestParamInfo<PieceCase>& info) { return std::string(info.param.name); });

}  // namespace
