// The document type a planetpress printer's jobs travel in, as the
// configuration answers the print-system layer.
#include <unistd.h>

#include <optional>
#include <string>

#include "config/config_host.h"
#include "config/printer_attributes.h"
#include "config/printer_options_fixture.h"
#include "harness/message_capture.h"
#include "printsys/print_system_host.h"

namespace lumivex {
namespace {

using printer_options_test::MemoryFile;
using printer_options_test::PrinterOptionsTest;

class PlanetpressFormatTest : public PrinterOptionsTest {
 protected:
  void SetUp() override {
    PrinterOptionsTest::SetUp();
    RegisterConfigHost();
  }
  void TearDown() override {
    SetPrintSystemHost(nullptr);
    for (int fd : fds_) close(fd);
    PrinterOptionsTest::TearDown();
  }
  // A printer whose PPD has this first filter line (none when empty), or a
  // PPD path that does not load, and this planetpress attribute.
  std::optional<PrintSystemHost::PlanetpressFormat> FormatFor(const std::string& filter,
                                                              const char* planetpress,
                                                              bool ppd_loads = true) {
    std::string text = marking_test::kMarkingPpd;
    const std::string line = "*cupsFilter: \"application/vnd.cups-postscript 0 -\"\n";
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos);
    text.replace(at, line.size(), filter.empty() ? "" : "*cupsFilter: \"" + filter + "\"\n");
    fds_.push_back(MemoryFile(text));
    ppd_path_ = ppd_loads ? "/proc/self/fd/" + std::to_string(fds_.back()) : "/nonexistent.ppd";
    Configure("<printer queue=\"lp\"/>", "");
    if (planetpress) SetPrinterAttr(printer_, "planetpress", planetpress);
    return CurrentPrintSystemHost().PlanetpressDocumentFormat(Queue());
  }
  std::vector<int> fds_;
};

TEST_F(PlanetpressFormatTest, TheFirstFilterLinesFirstWordElsePostScript) {
  const std::string long_type(60, 'x');
  struct Case {
    std::string filter;
    const char* planetpress;
    bool ppd_loads;
    std::optional<PrintSystemHost::PlanetpressFormat> expected;
  } cases[] = {
      {"application/vnd.cups-raw 0 -", "yes", true, {{true, "application/vnd.cups-raw"}}},
      {"application/vnd.cups-raw 0 -", "no", true, {{false, "application/vnd.cups-raw"}}},
      {"", "true", true, {{true, "application/vnd.cups-postscript"}}},
      {"  " + long_type + " 0 -", "1", true, {{true, long_type.substr(0, 48)}}},
      {"application/vnd.cups-raw 0 -", nullptr, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    auto format = FormatFor(c.filter, c.planetpress, c.ppd_loads);
    ASSERT_EQ(format.has_value(), c.expected.has_value());
    if (!format) continue;
    EXPECT_EQ(format->enabled, c.expected->enabled);
    EXPECT_EQ(format->document_format, c.expected->document_format);
  }
}

// A PPD that does not load leaves the job in PostScript rather than
// without a type.
TEST_F(PlanetpressFormatTest, APpdThatDoesNotLoadGivesPostScript) {
  harness::MessageCapture messages;
  auto format = FormatFor("application/vnd.cups-raw 0 -", "yes", false);
  ASSERT_TRUE(format);
  EXPECT_TRUE(format->enabled);
  EXPECT_EQ(format->document_format, "application/vnd.cups-postscript");
}

}  // namespace
}  // namespace lumivex
