// JCL headers and trailers: the PJL job lines, titles, charsets and the
// end-of-job byte.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ppd/jcl.h"
#include "ppd_test_util.h"

using namespace lumivex;

namespace {

const char kPjlBegin[] =
    "*JCLBegin: \"<1B>%-12345X@PJL JOB<0A>@PJL SET RESOLUTION=600<0A>@PJL ENTER LANGUAGE = "
    "POSTSCRIPT<0A>\"\n*JCLToPSInterpreter: \"%!PS-go<0A>\"\n"
    "*OpenUI *JCLEco: Boolean\n*OrderDependency: 10 JCLSetup *JCLEco\n*DefaultJCLEco: True\n"
    "*JCLEco True: \"@PJL SET ECO=ON<0A>\"\n*JCLEco False: \"\"\n*CloseUI: *JCLEco\n";

using ppdtest::Captured;

std::string Header(const std::string& extra, const char* user, const char* title) {
  auto ppd = ppdtest::Parse(ppdtest::Ppd(kPjlBegin + extra));
  EXPECT_TRUE(ppd);
  if (!ppd) return "";
  PpdMarkDefaults(ppd.get());
  return Captured([&](FILE* out) { EXPECT_EQ(PpdEmitJCL(ppd.get(), out, 42, user, title), 0); });
}

std::string Trailer(const std::string& body) {
  auto ppd = ppdtest::Parse(ppdtest::Ppd(body));
  EXPECT_TRUE(ppd);
  return Captured([&](FILE* out) { EXPECT_EQ(PpdEmitJCLEnd(ppd.get(), out), 0); });
}

class JclTest : public ppdtest::PpdTest {};

TEST_F(JclTest, PjlHeaderNamesTheJob) {
  EXPECT_EQ(Header("", "alice", "/home/alice/report.ps"),
            "\x1b%-12345X@PJL\n@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE = POSTSCRIPT\n"
            "@PJL JOB NAME = \"report.ps\" DISPLAY = \"42 alice report.ps\"\n"
            "@PJL RDYMSG DISPLAY = \"42 alice report.ps\"\n@PJL SET ECO=ON\n%!PS-go\n");
}

TEST_F(JclTest, TitlesAndUsersInPjlLines) {
  struct Case {
    const char* name;
    std::string extra;
    const char* user;
    std::string title;
    std::string job;      // in the JOB NAME
    std::string display;  // after the job id
  };
  const std::string hundred(100, 't');
  const Case cases[] = {
      {"double quote", "", "alice", "say \"hi\"", "say 'hi'", "alice say 'hi'"},
      {"bytes above 0x7F on a printer without UTF-8", "", "alice", "caf\xc3\xa9", "caf??",
       "alice caf??"},
      {"bytes above 0x7F pass to a UTF-8 printer", "*cupsPJLCharset: \"utf-8\"\n", "alice",
       "caf\xc3\xa9", "caf\xc3\xa9", "alice caf\xc3\xa9"},
      {"cut to 80", "", "alice", hundred, std::string(80, 't'), "alice " + std::string(80, 't')},
      {"no cut inside a UTF-8 character", "*cupsPJLCharset: \"UTF-8\"\n", "alice",
       std::string(79, 'a') + "\xc3\xa9", std::string(79, 'a'), "alice " + std::string(79, 'a')},
      {"control characters and quotes in user and title", "", "bo\"b\r\n@PJL X", "a\nb", "a?b",
       "bo'b??@PJL X a?b"},
  };
  for (const Case& c : cases) {
    std::string header = Header(c.extra, c.user, c.title.c_str());
    std::string expected = "@PJL JOB NAME = \"" + c.job + "\" DISPLAY = \"42 " + c.display +
                           "\"\n@PJL RDYMSG DISPLAY = \"42 " + c.display + "\"\n";
    EXPECT_NE(header.find(expected), std::string::npos) << c.name << "\n" << header;
  }
}

TEST_F(JclTest, OtherJclPassesUnchanged) {
  auto ppd = ppdtest::Parse(ppdtest::Ppd(
      "*JCLBegin: \"<1B>E@JOB<0A>\"\n*JCLToPSInterpreter: \"go<0A>\"\n*JCLEnd: \"end\"\n"));
  ASSERT_TRUE(ppd);
  EXPECT_EQ(Captured([&](FILE* out) { PpdEmitJCL(ppd.get(), out, 1, "u", "t"); }),
            "\x1b"
            "E@JOB\ngo\n");
  auto none = ppdtest::Parse(ppdtest::Ppd("*JCLBegin: \"<1B>%-12345X@PJL<0A>\"\n"));
  ASSERT_TRUE(none);
  EXPECT_EQ(Captured([&](FILE* out) { PpdEmitJCL(none.get(), out, 1, "u", "t"); }), "");
  EXPECT_EQ(Captured([&](FILE* out) { PpdEmitJCL(nullptr, out, 1, "u", "t"); }), "");
}

TEST_F(JclTest, Trailers) {
  EXPECT_EQ(Trailer(""), "\x04");
  EXPECT_EQ(Trailer("*cupsFilter: \"application/vnd.cups-raster 0 f\"\n"), "");
  EXPECT_EQ(Trailer("*JCLEnd: \"<1B>%-12345X@PJL EOJ<0A><1B>%-12345X\"\n"),
            "\x1b%-12345X@PJL\n@PJL RDYMSG DISPLAY = \"READY\"\n@PJL EOJ\n\x1b%-12345X");
  EXPECT_EQ(Trailer("*JCLEnd: \"<1B>E\"\n"),
            "\x1b"
            "E");
  EXPECT_EQ(Captured([&](FILE* out) { PpdEmitJCLEnd(nullptr, out); }), "");
}

}  // namespace
