// Encrypted connections to a private cupsd: the upgrade to TLS that the
// server asks for with 426, and the `encrypt` setting. cupsd asks only
// clients that are not on the loopback, so these tests reach it at an
// address of their own in a network namespace of their own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "cups_ppd_fixture.h"
#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "ppd/lookups.h"
#include "printsys/test_host.h"

using namespace lumivex;

namespace {

// Only between this test's own namespaces.
constexpr const char* kAddress = "10.200.7.1";

constexpr const char* kEncryptedPpds =
    "<Location /printers>\n  Encryption Required\n  Order allow,deny\n  Allow all\n</Location>\n";

class CupsTlsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    ASSERT_TRUE(harness::EnterPrivateNetwork(kAddress));
    // The client keeps the server's certificate under its home.
    setenv("HOME", harness::ScratchDir("home").c_str(), 1);
    rig_ = std::make_unique<harness::CupsdRig>(
        harness::CupsdOptions{.extra_conf = kEncryptedPpds, .extra_listen = {kAddress}});
    REQUIRE_CUPSD(*rig_);
    ResetPrintSystemFailureForTesting();
    SelectPrintSystem(kPrintSystemCups);
    driver_ = cups_testing::NewDriver();
    driver_->SetOption("address", kAddress);
    driver_->SetOption("port", std::to_string(rig_->port()).c_str());
    driver_->SetOption("autorestart", "no");
    const std::string ppd = harness::ScratchDir("ppd") + "/small.ppd";
    harness::WriteFile(ppd, cups_testing::SmallPpd());
    ASSERT_TRUE(rig_->AddQueue("dl", {"-P", ppd}));
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    driver_.reset();
    ReleasePrintSystem();
    ResetPrintSystemFailureForTesting();
    rig_.reset();
  }
  // Connections the server took as encrypted (its debug log says so).
  int EncryptedConnections() const {
    const std::string log = harness::ReadFile(rig_->error_log());
    int count = 0;
    for (size_t at = 0; (at = log.find("Connection now encrypted", at)) != std::string::npos; ++at)
      ++count;
    return count;
  }

  std::unique_ptr<harness::CupsdRig> rig_;
  std::unique_ptr<CupsDriver> driver_;
};

TEST_F(CupsTlsServer, TheServersUpgradeRequiredIsFollowedOverTls) {
  driver_->SetOption("encrypt", "no");
  ASSERT_EQ(driver_->Open(0), 1);
  EXPECT_FALSE(PrintSystemFailed());
  PpdFile* ppd = driver_->GetQueuePPD(driver_->FindQueue("dl"));
  ASSERT_TRUE(ppd) << harness::ReadFile(rig_->error_log());
  EXPECT_TRUE(PpdFindOption(ppd, "Duplex"));
  const std::string log = rig_->AccessLog();
  EXPECT_EQ(rig_->AccessLogCount("\"GET /printers/dl.ppd HTTP/1.1\" 426"), 1) << log;
  EXPECT_EQ(rig_->AwaitAccessLogCount("\"GET /printers/dl.ppd HTTP/1.1\" 200", 1), 1) << log;
  EXPECT_GE(EncryptedConnections(), 1);
}

TEST_F(CupsTlsServer, EncryptYesTalksTlsFromTheStart) {
  driver_->SetOption("encrypt", "yes");
  ASSERT_EQ(driver_->Open(0), 1);
  EXPECT_FALSE(PrintSystemFailed());
  ASSERT_TRUE(driver_->FindQueue("dl"));
  const int after_open = EncryptedConnections();
  EXPECT_GE(after_open, 1) << harness::ReadFile(rig_->error_log());
  EXPECT_TRUE(driver_->GetQueuePPD(driver_->FindQueue("dl")));
  // Asked over TLS at once: the server never needed to say 426.
  EXPECT_EQ(rig_->AccessLogCount("\" 426"), 0) << rig_->AccessLog();
  EXPECT_EQ(rig_->AwaitAccessLogCount("\"GET /printers/dl.ppd HTTP/1.1\" 200", 1), 1);
  EXPECT_GT(EncryptedConnections(), after_open);
}

}  // namespace
