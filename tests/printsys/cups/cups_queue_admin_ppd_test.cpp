// The PPD copy that carries a printer's defaults to the server: the line
// reader and the *Default rewrites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cups_ppd_fixture.h"
#include "harness/sandbox.h"
#include "ppd/marking.h"
#include "ppd/open_close.h"
#include "printsys/cups/cups_queue_admin.h"
#include "runtime/handles.h"

using namespace lumivex;

namespace {

std::vector<std::string> ReadLines(const std::string& content) {
  const std::string path = harness::ScratchDir("ppdlines") + "/in";
  harness::WriteFile(path, content);
  CupsFile file(cupsFileOpen(path.c_str(), "r"));
  std::vector<std::string> lines;
  std::string line;
  while (file && CupsReadPpdLine(file.get(), line)) lines.push_back(line);
  return lines;
}

PpdFilePtr OpenSmallPpd() {
  const std::string path = harness::ScratchDir("smallppd") + "/small.ppd";
  harness::WriteFile(path, cups_testing::SmallPpd());
  PpdFilePtr ppd = PpdOpenFile(path.c_str());
  if (ppd) PpdMarkDefaults(ppd.get());
  return ppd;
}

TEST(CupsPpdLineTest, EveryLineOnceWhateverItsBreak) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\n", {"a", ""}},
      {"\r\r\n", {"", ""}},
      {"", {}},
      {"last", {"last"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLines(c.content), c.lines) << c.content;
}

// A line longer than the format allows is still one line: cut in pieces,
// its tail would become a line of its own in the server's copy.
TEST(CupsPpdLineTest, LongLinesComeWhole) {
  const std::string longer = "*% " + std::string(5000, 'x');
  EXPECT_EQ(ReadLines(longer + "\r\n*End\n"), (std::vector<std::string>{longer, "*End"}));
}

TEST(CupsPpdDefaultsTest, DefaultLinesNameTheMarkedChoices) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  PpdFilePtr ppd = OpenSmallPpd();
  ASSERT_TRUE(ppd);
  ASSERT_NE(PpdMarkOption(ppd.get(), "PageSize", "A4"), kPpdMarkFailed);
  ASSERT_NE(PpdMarkOption(ppd.get(), "Duplex", "DuplexNoTumble"), kPpdMarkFailed);
  struct Case {
    const char* line;
    const char* written;
  };
  const Case cases[] = {
      {"*DefaultPageSize: Letter", "*DefaultPageSize: A4"},
      {"*DefaultPageRegion: Letter", "*DefaultPageRegion: A4"},
      {"*DefaultDuplex: None", "*DefaultDuplex: DuplexNoTumble"},
      {"*DefaultDuplex:None", "*DefaultDuplex: DuplexNoTumble"},
      // No such option, or not a default line: as it was.
      {"*DefaultFont: Courier", "*DefaultFont: Courier"},
      {"*DefaultNoSuch: X", "*DefaultNoSuch: X"},
      {"*PageSize A4: \"x\"", "*PageSize A4: \"x\""},
      {"*Default", "*Default"},
  };
  for (const Case& c : cases) EXPECT_EQ(CupsDefaultLine(c.line, ppd.get()), c.written) << c.line;
  EXPECT_EQ(CupsDefaultLine("*DefaultPageSize: Letter", nullptr), "*DefaultPageSize: Letter");
}

// PageRegion has no custom choice: naming the bare "Custom" there would
// leave the server's copy with a default that is no choice of its option.
TEST(CupsPpdDefaultsTest, ACustomSizeKeepsAValidPageRegion) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  PpdFilePtr ppd = OpenSmallPpd();
  ASSERT_TRUE(ppd);
  ASSERT_NE(PpdMarkOption(ppd.get(), "PageSize", "Custom.300x400"), kPpdMarkFailed);
  EXPECT_EQ(CupsDefaultLine("*DefaultPageSize: Letter", ppd.get()),
            "*DefaultPageSize: Custom.300.00x400.00");
  EXPECT_EQ(CupsDefaultLine("*DefaultPageRegion: Letter", ppd.get()), "*DefaultPageRegion: Letter");
}

TEST(CupsPpdDefaultsTest, TheCopyHasLineFeedsOnly) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  PpdFilePtr ppd = OpenSmallPpd();
  ASSERT_TRUE(ppd);
  const std::string dir = harness::ScratchDir("ppdcopy");
  harness::WriteFile(dir + "/in", cups_testing::SmallPpd("\r\n"));
  {
    CupsFile from(cupsFileOpen((dir + "/in").c_str(), "r"));
    CupsFile to(cupsFileOpen((dir + "/out").c_str(), "w"));
    ASSERT_TRUE(from && to);
    EXPECT_TRUE(CupsCopyPpdDefaults(from.get(), to.get(), ppd.get()));
  }
  EXPECT_EQ(harness::ReadFile(dir + "/out"), cups_testing::SmallPpd());
}

}  // namespace
