// Queue names that a URI must escape ("%", bytes beyond ASCII), against a
// private cupsd: every request that names the queue by URI reaches it, and
// the jobs the server lists come back to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "printsys/cups/cups_class_members.h"
#include "printsys/test_host.h"

using namespace lumivex;

namespace {

class CupsQueueUriServer : public cups_testing::ServerTest {
 protected:
};

TEST_F(CupsQueueUriServer, NamesThatNeedEscapesReachTheirQueue) {
  const std::vector<std::string> names = {"50%off", "caf\xc3\xa9", "50%25"};
  for (const std::string& name : names) {
    ASSERT_EQ(rig_.Tool({"lpadmin", "-p", name, "-E", "-v", "capture:/escaped"}).exit_code, 0);
    ASSERT_NE(rig_.SubmitJob(name, "x\n", {"-H", "hold"}), 0);
  }
  ASSERT_EQ(driver_->Open(0), 1);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Queue* queue = driver_->FindQueue(name.c_str());
    ASSERT_TRUE(queue);
    driver_->ReadJobs(queue);
    EXPECT_EQ(driver_->CountJobs(queue), 1);
    EXPECT_EQ(driver_->StopQueue(queue), 1);
    EXPECT_NE(rig_.Tool({"lpstat", "-p", name}).out.find("disabled"), std::string::npos);
  }
  // Every queue's jobs at once: each job finds its queue by the name in its
  // job-printer-uri.
  driver_->ReadJobs(nullptr);
  for (const std::string& name : names)
    EXPECT_EQ(driver_->CountJobs(driver_->FindQueue(name.c_str())), 1) << name;
}

TEST(CupsQueueUri, ANameComesBackFromItsUri) {
  struct Case {
    std::string name;
    const char* uri;
  };
  const Case cases[] = {
      {"plain", "ipp://h:631/printers/plain"},
      {"50%off", "ipp://h:631/printers/50%25off"},
      {"a b#c?d/e", "ipp://h:631/printers/a%20b%23c%3Fd%2Fe"},
      {"caf\xc3\xa9", "ipp://h:631/printers/caf%C3%A9"},
      {"\xff", "ipp://h:631/printers/%FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uri = CupsPrinterUri("h", 631, c.name);
    EXPECT_EQ(uri, c.uri);
    char scheme[32], user[32], host[32], resource[256];
    int port = 0;
    ASSERT_EQ(httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user,
                              sizeof user, host, sizeof host, &port, resource, sizeof resource),
              HTTP_URI_STATUS_OK);
    EXPECT_EQ(resource, "/printers/" + c.name);
  }
}

}  // namespace
