// Every request of the CUPS driver is built the same way: the operation,
// request-id 1, a charset and language the server accepts, and the user.
#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

#include "cups_test_util.h"
#include "harness/message_capture.h"

using namespace lumivex;

namespace {

// The server refuses "c.utf-8", "en-us.utf-8" and any charset but utf-8
// and us-ascii: the literal locale name fails every request on a default
// system.
TEST(CupsNaturalLanguage, IsALanguageTagTheServerAccepts) {
  struct Case {
    const char* locale;
    const char* tag;
  };
  const Case cases[] = {
      {nullptr, "en"},
      {"", "en"},
      {"C", "en"},
      {"POSIX", "en"},
      {"C.UTF-8", "en"},
      {"C.utf8", "en"},
      {"en_US.UTF-8", "en-us"},
      {"de_DE@euro", "de-de"},
      {"de_DE.ISO-8859-15@euro", "de-de"},
      {"pt_BR", "pt-br"},
      {"sr_RS@latin", "sr-rs"},
      {"fr", "fr"},
      {"ja_JP.eucJP", "ja-jp"},
      {"../../etc", "en"},
      {"de\xc3\xa4", "en"},
      {"x y", "en"},
      {"_", "en"},
      {"de__DE", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale ? c.locale : "(none)");
    EXPECT_EQ(CupsDriver::NaturalLanguage(c.locale), c.tag);
  }
}

struct Attribute {
  std::string name;
  ipp_tag_t group;
  ipp_tag_t tag;
  std::string value;
  bool operator==(const Attribute&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Attribute& a) {
    return out << a.name << " (" << ippTagString(a.group) << ", " << ippTagString(a.tag)
               << ") = " << a.value;
  }
};

std::vector<Attribute> Attributes(ipp_t* request) {
  std::vector<Attribute> list;
  for (ipp_attribute_t* a = ippFirstAttribute(request); a; a = ippNextAttribute(request)) {
    const char* value = ippGetString(a, 0, nullptr);
    list.push_back({ippGetName(a), ippGetGroupTag(a), ippGetValueTag(a), value ? value : ""});
  }
  return list;
}

class CupsNewRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_SANDBOX();
    driver_ = cups_testing::NewDriver();
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
  std::unique_ptr<CupsDriver> driver_;
};

TEST_F(CupsNewRequest, CarriesUtf8TheLanguageTagAndTheUser) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  driver_->SetOption("user", "alice");
  IppRequest request = driver_->NewRequest(IPP_OP_CUPS_GET_PRINTERS);
  EXPECT_EQ(ippGetOperation(request.get()), IPP_OP_CUPS_GET_PRINTERS);
  EXPECT_EQ(ippGetRequestId(request.get()), 1);
  const std::vector<Attribute> expected = {
      {"attributes-charset", IPP_TAG_OPERATION, IPP_TAG_CHARSET, "utf-8"},
      {"attributes-natural-language", IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "en"},
      {"requesting-user-name", IPP_TAG_OPERATION, IPP_TAG_NAME, "alice"},
  };
  EXPECT_EQ(Attributes(request.get()), expected);
}

TEST_F(CupsNewRequest, WithoutAUserSettingTheClientLibrarysUserAsks) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  driver_->SetOption("user", "");
  IppRequest request = driver_->NewRequest(IPP_OP_GET_JOBS);
  ipp_attribute_t* user = ippFindAttribute(request.get(), "requesting-user-name", IPP_TAG_NAME);
  ASSERT_NE(user, nullptr);
  EXPECT_STREQ(ippGetString(user, 0, nullptr), cupsUser());
  ipp_attribute_t* charset = ippFindAttribute(request.get(), "attributes-charset", IPP_TAG_CHARSET);
  ASSERT_NE(charset, nullptr);
  EXPECT_STREQ(ippGetString(charset, 0, nullptr), "utf-8");
}

TEST_F(CupsNewRequest, UrisAreFormedFromAddressAndPort) {
  driver_->SetOption("address", "print.example");
  driver_->SetOption("port", "8631");
  EXPECT_EQ(driver_->ServerUri(), "ipp://print.example:8631/");
  EXPECT_EQ(driver_->PrinterUri("lp"), "ipp://print.example:8631/printers/lp");
  EXPECT_EQ(driver_->ClassUri("all"), "ipp://print.example:8631/classes/all");
  EXPECT_EQ(driver_->JobUri(42), "ipp://print.example:8631/jobs/42");
}

TEST_F(CupsNewRequest, NoServerIsNoResponseAndNoReportWithoutAFailureText) {
  driver_->SetOption("autorestart", "no");
  {
    harness::MessageCapture capture;
    CupsDriver::Reply reply =
        driver_->Request(driver_->NewRequest(IPP_OP_CUPS_GET_DEFAULT), "/",
                         "get-default failed: %s\n", CupsDriver::OnNoConnection::kQuiet);
    EXPECT_FALSE(reply.connected);
    EXPECT_EQ(reply.response, nullptr);
    EXPECT_FALSE(reply.ok());
    EXPECT_TRUE(capture.messages().empty());
  }
  EXPECT_EQ(driver_->IsAdministrator(), 0);
}

}  // namespace
