// The CUPS driver's settings: what SetOption stores, what GetOption shows,
// what Open fills in and what Close keeps.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include "cups_test_util.h"
#include "harness/ipp_standin.h"
#include "harness/message_capture.h"
#include "runtime/users.h"

using namespace lumivex;

namespace {

class CupsSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    harness::FreshEtc();
    ResetPrintSystemFailureForTesting();
    driver_ = cups_testing::NewDriver();
  }
  const char* Get(const char* key) { return driver_->GetOption(key); }
  std::string Shown(const char* key) {
    const char* value = Get(key);
    return value ? value : "(none)";
  }
  std::string Set(const char* key, const char* value) {
    driver_->SetOption(key, value);
    return Shown(key);
  }
  std::unique_ptr<CupsDriver> driver_;
};

TEST_F(CupsSettings, FlagsAreOnOnlyForExactlyYes) {
  struct Case {
    const char* value;
    const char* shown;
  };
  for (const Case& c : {Case{"yes", "yes"}, Case{"Yes", "no"}, Case{"YES", "no"}, Case{"", "no"},
                        Case{nullptr, "no"}, Case{"true", "no"}, Case{"yes ", "no"}}) {
    for (const char* key : {"autorestart", "encrypt"}) {
      SCOPED_TRACE(std::string(key) + "=" + (c.value ? c.value : "(none)"));
      driver_->SetOption(key, "yes");
      EXPECT_EQ(Set(key, c.value), c.shown);
    }
  }
}

TEST_F(CupsSettings, InitTurnsAutorestartAndIppSubmissionOn) {
  CupsDriver fresh;
  EXPECT_EQ(std::string(fresh.GetOption("autorestart")), "no");
  EXPECT_EQ(std::string(fresh.GetOption("submit-with-ipp")), "false");
  fresh.Init();
  EXPECT_EQ(std::string(fresh.GetOption("autorestart")), "yes");
  EXPECT_EQ(std::string(fresh.GetOption("submit-with-ipp")), "true");
}

TEST_F(CupsSettings, SubmissionFollowsIsTrueOfTheValue) {
  struct Case {
    const char* value;
    const char* shown;
  };
  for (const Case& c : {Case{"", "true"}, Case{nullptr, "false"}, Case{"no", "false"},
                        Case{"yes", "true"}, Case{"1", "true"}, Case{"0", "false"}}) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    EXPECT_EQ(Set("submit-with-ipp", c.value), c.shown);
    EXPECT_EQ(driver_->GetSubmitJob(), std::string(c.shown) == "true" ? &CupsDriver::SubmitJobIpp
                                                                      : &CupsDriver::SubmitJobLp);
  }
}

TEST_F(CupsSettings, TextSettingsStoreOrUnsetAsTheirKeySays) {
  EXPECT_EQ(Shown("password"), "");  // unset reads as an empty text
  EXPECT_EQ(Set("password", ""), "");
  EXPECT_EQ(Set("password", "secret"), "secret");
  EXPECT_EQ(Set("password", nullptr), "");

  EXPECT_EQ(Set("user", "alice"), "alice");
  EXPECT_STREQ(cupsUser(), "alice");
  EXPECT_EQ(Set("user", ""), "(none)");

  EXPECT_EQ(Set("address", "printhost"), "printhost");
  EXPECT_EQ(Set("address", nullptr), "127.0.0.1");

  for (const char* key : {"restart", "restart-arg", "restart-arg2", "lpr", "lpoptions", "cupsconf",
                          "cupsroot", "certs"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Set(key, "/opt/x"), "/opt/x");
    EXPECT_EQ(Set(key, nullptr), "(none)");
  }
}

TEST_F(CupsSettings, OtherKeysAreThePrintconfPaths) {
  driver_->SetOption("printconf-db", "/var/db");
  driver_->SetOption("printconf", "/usr/sbin/printconf");
  driver_->SetOption("lpc", "/bin/true");
  EXPECT_EQ(Shown("printconf-db"), "/var/db");
  EXPECT_EQ(Shown("printconf"), "/usr/sbin/printconf");
  EXPECT_EQ(Shown("lpc"), "(none)");
  driver_->Close();
  EXPECT_EQ(Shown("printconf-db"), "(none)");
}

// The port is a number from 1 to 65535; anything else would make every
// connection fail (or, formatted into a small buffer, overrun it), so it is
// refused with a message and the port set before stays.
TEST_F(CupsSettings, PortOutsideOneTo65535IsRefusedAndTheOldOneKept) {
  EXPECT_EQ(Set("port", "8631"), "8631");
  for (const char* bad : {"0", "65536", "-1", "-2147483648", "99999999999999999999", "12abc", "",
                          "abc", "0x10", " "}) {
    SCOPED_TRACE(bad);
    harness::MessageCapture capture;
    EXPECT_EQ(Set("port", bad), "8631");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0],
              std::string("Invalid CUPS port \"") + bad + "\": keeping 8631.");
  }
  EXPECT_EQ(Set("port", "65535"), "65535");
  EXPECT_EQ(Set("port", "1"), "1");
  EXPECT_EQ(Set("port", nullptr), "631");
}

TEST_F(CupsSettings, PortReadsZeroUntilGivenOrOpened) {
  CupsDriver fresh;
  EXPECT_EQ(std::string(fresh.GetOption("port")), "0");
}

TEST_F(CupsSettings, OpenFillsOnlyTheUnsetSettings) {
  driver_->SetOption("cupsroot", "/opt/cups");
  driver_->SetOption("restart", "/opt/restart");
  harness::MessageCapture capture;
  EXPECT_EQ(driver_->Open(0), 1);
  EXPECT_EQ(Shown("user"), GetUserName());
  EXPECT_STREQ(cupsUser(), GetUserName().c_str());
  EXPECT_EQ(Shown("address"), "127.0.0.1");
  EXPECT_EQ(Shown("port"), cups_testing::kDeadPort);
  EXPECT_EQ(Shown("cupsconf"), "/etc/cups");
  EXPECT_EQ(Shown("cupsroot"), "/opt/cups");
  EXPECT_EQ(Shown("restart"), "/opt/restart");
  EXPECT_EQ(Shown("lpr"), "/opt/cups/bin/lp");
  EXPECT_EQ(Shown("lpoptions"), "/opt/cups/bin/lpoptions");
  EXPECT_EQ(Shown("certs"), "(none)");
  EXPECT_TRUE(driver_->is_open());
}

TEST_F(CupsSettings, CloseFreesTheSettingsButKeepsFlagsAndSubmission) {
  driver_->SetOption("encrypt", "yes");
  driver_->SetOption("autorestart", "no");
  driver_->SetOption("submit-with-ipp", "no");
  driver_->SetOption("user", "alice");
  driver_->SetOption("password", "pw");
  driver_->SetOption("lpr", "/opt/lp");
  {
    harness::MessageCapture capture;
    driver_->Open(0);
  }
  EXPECT_EQ(driver_->Close(), 1);
  EXPECT_FALSE(driver_->is_open());
  for (const char* key :
       {"user", "address", "restart", "cupsconf", "cupsroot", "certs", "lpr", "lpoptions"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Shown(key), "(none)");
  }
  EXPECT_EQ(Shown("password"), "");
  EXPECT_EQ(Shown("port"), "0");
  EXPECT_EQ(Shown("encrypt"), "yes");
  EXPECT_EQ(Shown("autorestart"), "no");
  EXPECT_EQ(Shown("submit-with-ipp"), "false");
  {
    harness::MessageCapture capture;
    driver_->Open(0);
  }
  EXPECT_EQ(Shown("lpr"), "/usr/bin/lp");
  EXPECT_EQ(Shown("port"), "631");
}

// For a connection to the configured server; nobody else gets it.
TEST_F(CupsSettings, PasswordCallbackAnswersWithThePasswordSetting) {
  harness::IppStandin server(harness::IppStandin::Status(200));
  driver_->SetOption("address", "127.0.0.1");
  driver_->SetOption("port", std::to_string(server.port()).c_str());
  HttpConnection http = driver_->Connect();
  ASSERT_TRUE(http);
  EXPECT_EQ(cupsGetPassword2("Password?", http.get(), "POST", "/"), nullptr);
  driver_->SetOption("password", "s3cret");
  const char* answer = cupsGetPassword2("Password for x on y? ", http.get(), "POST", "/admin/");
  ASSERT_NE(answer, nullptr);
  EXPECT_STREQ(answer, "s3cret");
  EXPECT_EQ(cupsGetPassword2("Password for x on y? ", nullptr, "POST", "/admin/"), nullptr);
}

}  // namespace
