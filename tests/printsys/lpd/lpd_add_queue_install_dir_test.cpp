// An LPD queue whose entry would run one of the suite's filters needs the
// install directory they lie in: without one it is refused before anything
// changes, while a queue that runs none is still made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "harness/message_capture.h"
#include "lpd_test_util.h"
#include "printsys/test_host.h"
#include "runtime/settings.h"

using namespace lumivex;

namespace {

class LpdAddQueueWithoutInstallDir : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    spool_ = harness::ScratchDir("lpdspool");
    harness::WriteFile("/etc/printcap", "lp:sd=" + spool_ + "/lp:lp=/dev/null:\n");
    LoadSettings(nullptr, kSettingsSystemOnly);
    ASSERT_EQ(GetInstallDir(), nullptr);
    PrintcapSelectFile("/etc/printcap");
    d_ = SelectPrintSystem(GetParam());
    ASSERT_NE(d_, nullptr);
    d_->Init();
    d_->SetOption("spooldir", spool_.c_str());
    d_->Open(0);
    d_->SetOption("hold-restart", "1");
  }
  void TearDown() override {
    ReleasePrintSystem();
    FreeSettings();
  }
  Queue* Add(const char* name, const char* uri, int raw) {
    return d_->AddQueue(name, "desc", uri, "loc", nullptr, "PS", raw, 1);
  }

  testing_driver::TestHost host_;
  PrintSystem* d_ = nullptr;
  std::string spool_;
};

TEST_P(LpdAddQueueWithoutInstallDir, QueuesThatRunAFilterAreRefused) {
  const struct {
    const char* uri;
    int raw;
  } refused[] = {
      {"lpd://host/q", 0},        // the input filter
      {"socket://host:9100", 0},  // the input filter and the output program
      {"serial:/dev/ttyS1", 1},   // the serial output program, raw as well
      {"file:/tmp/out", 0},       // the input filter
  };
  const std::string printcap = harness::ReadFile("/etc/printcap");
  for (const auto& c : refused) {
    SCOPED_TRACE(c.uri);
    harness::MessageCapture capture;
    EXPECT_EQ(Add("newq", c.uri, c.raw), nullptr);
    ASSERT_FALSE(capture.messages().empty());
    EXPECT_EQ(capture.messages().back(),
              "Unable to add queue 'newq': no install directory is set.");
    EXPECT_EQ(d_->FindQueue("newq"), nullptr);
    EXPECT_FALSE(harness::FileExists(spool_ + "/newq"));
    EXPECT_EQ(harness::ReadFile("/etc/printcap"), printcap);
  }
  // A raw remote queue runs nothing of the suite's.
  EXPECT_NE(Add("direct", "lpd://host/q", 1), nullptr);
  EXPECT_NE(d_->FindQueue("direct"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdAddQueueWithoutInstallDir,
                         ::testing::Values(kPrintSystemLprng, kPrintSystemBsd),
                         [](const auto& info) {
                           return info.param == kPrintSystemLprng ? "Lprng" : "Bsd";
                         });

}  // namespace
