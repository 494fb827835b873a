#include "jobs/ps_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config/printer.h"
#include "config/printer_options.h"
#include "harness/sandbox.h"
#include "jobs/test_ppd.h"
#include "ppd/open_close.h"
#include "printsys/queue.h"

namespace lumivex {
namespace {

struct TestQueue : Queue {};

class PsHeaderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    dir_ = harness::ScratchDir("ps");
    harness::WriteFile(dir_ + "/test.ppd", jobs_test::kPpd);
    printer_.ppd = PpdOpenFile((dir_ + "/test.ppd").c_str());
    ASSERT_TRUE(printer_.ppd);
    printer_.queue = &queue_;
  }
  std::string File(const std::string& data) {
    std::string path = dir_ + "/f" + std::to_string(++count_);
    harness::WriteFile(path, data);
    return path;
  }
  std::string PageSize() {
    const char* value = GetCurrentOptionValue(&printer_, "PageSize");
    return value ? value : "";
  }
  std::string dir_;
  int count_ = 0;
  Printer printer_;
  TestQueue queue_;
};

TEST_F(PsHeaderTest, Titles) {
  struct {
    std::string data;
    std::optional<std::string> title;
  } cases[] = {
      {"%!PS-Adobe-3.0\n%%Creator: x\n%%Title: Quarterly report\n", "Quarterly report"},
      {"%!PS-Adobe-3.0\r\n%%Title: crlf\r\n", "crlf"},
      {"%!PS-Adobe-3.0\r%%Creator: x\r%%Title: mac\r%%EndComments\r", "mac"},
      {"%!PS-Adobe-3.0\n\n%%Title: after blank\n", "after blank"},
      {"%!PS-Adobe-3.0\n%%EndComments\n%%Title: late\n", std::nullopt},
      {"%!PS-Adobe-3.0\nshowpage\n%%Title: late\n", std::nullopt},
      {"%!PS\n%%Title: plain\n", std::nullopt},
      {"%!PS-Adobe-3.0\n%%Title:\n", ""},  // shorter than its keyword and a blank
      {"%!PS-Adobe-3.0\n%%Title:x\n", ""},
      {"%!PS-Adobe-3.0\n%%Title: " + std::string(3000, 't') + "\n", std::string(1014, 't')},
      {"%!PS-Adobe-3.0\n%%Creator: " + std::string(2000, '%') + "%%Title: inside\n%%Title: ok\n",
       "ok"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GetPSTitle(File(c.data).c_str()), c.title) << c.data;
  EXPECT_EQ(GetPSTitle("/nonexistent"), std::nullopt);
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(GetPSTitle(fifo.c_str()), std::nullopt);  // not waited on
  EXPECT_EQ(ScanPSHeader(&printer_, fifo.c_str()), 0);
}

TEST_F(PsHeaderTest, EpsWithAndWithoutPrinter) {
  std::string eps = File("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n");
  EXPECT_EQ(ScanPSHeader(nullptr, eps.c_str()), 1);
  EXPECT_EQ(ScanPSHeader(&printer_, eps.c_str()), 1);
  EXPECT_EQ(ScanPSHeader(nullptr, File("%!PS-Adobe-3.0\n").c_str()), 0);
  EXPECT_EQ(ScanPSHeader(nullptr, File("%!PS EPSF\n").c_str()), 0);
  EXPECT_EQ(ScanPSHeader(nullptr, "/nonexistent"), 0);
}

TEST_F(PsHeaderTest, PageSizeFromTheHeader) {
  struct {
    const char* orientation;
    std::string header;
    const char* size;
  } cases[] = {
      {nullptr, "%%DocumentPaperSizes: Letter\n%%BoundingBox: 0 0 1000 1000\n", "Letter"},
      {nullptr, "%%BoundingBox: 0 0 612 792\n", "Letter"},  // wider than A4
      {nullptr, "%%BoundingBox: 0 0 500 800\n", "A4"},      // A4 holds it
      {"4", "%%BoundingBox: 0 0 612 792\n", "Tabloid"},     // turned: 792 > 595
      {"5", "%%BoundingBox: 0 0 612 792\n", "Tabloid"},     // reverse landscape turns too
      {"6", "%%BoundingBox: 0 0 500 800\n", "A4"},          // reverse portrait does not
      {"4", "%%BoundingBox: 0 0 800 500\n", "A4"},
      {nullptr, "%%BoundingBox: (atend)\n", "A4"},
      {nullptr, "%%BoundingBox: 0 0 612 792\n%%BoundingBox: (atend)\n", "Letter"},
      {nullptr, "%%DocumentPaperSizes\n%%BoundingBox: 0 0 612 792\n", "Letter"},
      {nullptr, "%%EndComments\n%%BoundingBox: 0 0 612 792\n", "A4"},
  };
  for (const auto& c : cases) {
    SetPrinterOption(&printer_, "PageSize", "A4", 0, 0, 0);
    if (c.orientation) {
      SetQueueOption(&queue_, "orientation-requested", c.orientation);
    } else {
      RemoveQueueOption(&queue_, "orientation-requested");
    }
    EXPECT_EQ(ScanPSHeader(&printer_, File("%!PS-Adobe-3.0\n" + c.header).c_str()), 0);
    EXPECT_EQ(PageSize(), c.size) << c.header << " orientation "
                                  << (c.orientation ? c.orientation : "-");
  }
}

// A box of "nan" fits nowhere and would seem to fit every size: it says
// nothing, and the page size stays.
TEST_F(PsHeaderTest, BoxThatIsNoNumberLeavesThePageSize) {
  for (const char* box : {"nan nan nan nan", "0 0 nan 792", "-inf 0 612 inf"}) {
    SetPrinterOption(&printer_, "PageSize", "Letter", 0, 0, 0);
    std::string header = std::string("%!PS-Adobe-3.0\n%%BoundingBox: ") + box + "\n";
    EXPECT_EQ(ScanPSHeader(&printer_, File(header).c_str()), 0);
    EXPECT_EQ(PageSize(), "Letter") << box;
  }
}

}  // namespace
}  // namespace lumivex
