// The ppd-dump test tool: its line-oriented form of a parsed file.
#include <unistd.h>

#include <string>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "ppd_test_util.h"

namespace {

harness::RunResult Dump(const std::vector<std::string>& args, const std::string& input = "") {
  harness::RunOptions options;
  options.argv = {harness::TestProgram("ppd-dump")};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stdin_data = input;
  options.timeout_ms = 20000;
  return harness::Run(options);
}

class PpdDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(harness::TestProgram("ppd-dump").c_str(), X_OK) != 0)
      GTEST_SKIP() << "ppd-dump not built";
  }
};

TEST_F(PpdDumpTest, PrintsRecordsOfAParsedFile) {
  harness::RunResult result = Dump({harness::SourcePath("tests/ppd/fixtures/efi-suite.ppd")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string& out = result.out;
  EXPECT_EQ(out.rfind("status 0 line 44 \"OK\"\n", 0), 0u) << out.substr(0, 80);
  for (const char* line : {
           "header identify \"ACME Fiery X3\"\n",
           "translation 2 \"EFMediaType Plain\" \"MediaType Plain\"\n",
           "group \"EFJobInfo\" text=\"Job Information\" options=1\n",
           "option \"EFCopies\" group=\"EFJobInfo\" ui=3 section=0 order=0 default=\"1\" "
           "text=\"Copies\"\n",
           "  range int value=1 min=1 max=999 third=1\n",
           "  template \"@PJL SET QTY=&\"\n",
           "  range real value=1.8 min=0.5 max=2.5 third=0.1\n",
           "  text length=4 flags=0x17 value=\"\"\n",
           "  choice \"A4\" text=\"A4\" code=\"a4\"\n",
           "size \"A4\" width=595 length=842 area=0,0,0,0 gdi_band=128\n",
           "attribute \"EFIRange\" spec=\"*EFCopies\" text=\"Copies\" value=\"(1;999;1;1):@PJL SET "
           "QTY=&\"\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

TEST_F(PpdDumpTest, FailureGivesStatusLineAndExitOne) {
  harness::RunResult result = Dump({"-s", "-"}, "*PPD-Adobe: \"4.3\"\n*Foo Bar : x\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "status 19 line 2 \"Illegal whitespace character\"\n");
  result = Dump({});
  EXPECT_EQ(result.exit_code, 2);
}

TEST_F(PpdDumpTest, EscapesBytesAndShowsCustomParameters) {
  harness::RunResult result = Dump({"-"},
                                   "*PPD-Adobe: \"4.3\"\n*Odd: \"a\tb\x01\\\"\n"
                                   "*ParamCustomPageSize Width: 1 points 72 1440\n");
  ASSERT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("attribute \"Odd\" spec=\"\" text=\"\" value=\"a\\tb\\x01\\\\\"\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("custom \"PageSize\" option=none\n"
                            "  param \"Width\" text=\"Width\" order=1 type=5 min=72 max=1440\n"),
            std::string::npos)
      << result.out;
}

}  // namespace
