// The lp arguments of a job's queue options, read by the real lp and kept by
// a private cupsd: every option reaches the server under its own name with
// its own value, an empty or blank one too.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/config_host.h"
#include "config/option_strings.h"
#include "config/printer_options_fixture.h"
#include "config/queue_option_parse.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "printsys/cups/cups_ppd_fixture.h"
#include "printsys/cups/cups_test_util.h"
#include "printsys/job_option_words.h"
#include "printsys/print_system_host.h"
#include "printsys/queue.h"

namespace {

using printer_options_test::PrinterOptionsTest;

class OptionStringsLpTest : public PrinterOptionsTest {
 protected:
  // The job's attribute as the server keeps it; nullopt when it has none.
  std::optional<std::string> JobAttribute(int id, const char* name) {
    http_t* http = httpConnect2("127.0.0.1", rig_.port(), nullptr, AF_INET,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
    if (!http) return "(no connection)";
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri =
        "ipp://127.0.0.1:" + std::to_string(rig_.port()) + "/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ipp_t* response = cupsDoRequest(http, request, "/");
    std::optional<std::string> text;
    if (ipp_attribute_t* attr =
            response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr) {
      const char* value = ippGetString(attr, 0, nullptr);
      text = value ? value : "(not a text)";
    }
    ippDelete(response);
    httpClose(http);
    return text;
  }

  harness::CupsdRig rig_;
};

TEST_F(OptionStringsLpTest, LpKeepsEveryNameAndValue) {
  REQUIRE_CUPSD(rig_);
  ASSERT_TRUE(rig_.AddQueue("p1"));
  // Held, so that the job and its attributes stay.
  ASSERT_EQ(rig_.Tool({"cupsdisable", "p1"}).exit_code, 0);
  lumivex::SetQueueOption(Queue(), "note", "");
  lumivex::SetQueueOption(Queue(), "notice", " ");
  lumivex::SetQueueOption(Queue(), "notify-recipient", " ");
  lumivex::SetQueueOption(Queue(), "page-label", "1-3,7");
  std::optional<std::vector<std::string>> args =
      lumivex::LpOptionArguments(lumivex::QueueOptionArgv(Queue()));
  ASSERT_TRUE(args);
  const int id = rig_.SubmitJob("p1", "%!PS\n", *args);
  ASSERT_GT(id, 0);
  EXPECT_EQ(JobAttribute(id, "note").value_or("(none)"), "");
  EXPECT_EQ(JobAttribute(id, "notice").value_or("(none)"), " ");
  EXPECT_EQ(JobAttribute(id, "notify-recipient").value_or("(none)"), " ");
  EXPECT_EQ(JobAttribute(id, "page-label").value_or("(none)"), "1-3,7");
  for (const char* other : {"te", "tice", "tify-recipient"})
    EXPECT_FALSE(JobAttribute(id, other)) << other;
}

// A queue that no configured printer uses, on the real server, whose PPD
// there has a password option: the user's option of that name, parsed as
// any other, is a password all the same. lp could carry it only on its
// command line, which every local user can read: the job is refused by the
// option's name and nothing reaches the server.
TEST_F(OptionStringsLpTest, APasswordOfTheServersPpdNeverGoesOnLpsCommandLine) {
  REQUIRE_CUPSD(rig_);
  const std::string dir = harness::ScratchDir("efi");
  harness::WriteFile(dir + "/efi.ppd", cups_testing::SmallPpd() +
                                           "*%EFIJobNote *EFAccountNum/Account: \"16 Numeric "
                                           "Password\"\n*%EFAccountNum: \"(<*EFAccountNum>) "
                                           "account\"\n");
  harness::WriteFile(dir + "/job.ps", "%!PS\n");
  ASSERT_TRUE(rig_.AddQueue("efi", {"-P", dir + "/efi.ppd"}));
  auto driver = cups_testing::DriverFor(rig_);
  driver->SetOption("lpr", "/usr/bin/lp");
  driver->SetOption("submit-with-ipp", "false");
  lumivex::InstallPrintSystemForTesting(lumivex::kPrintSystemCups, driver.get());
  lumivex::SelectPrintSystem(lumivex::kPrintSystemCups);
  lumivex::RegisterConfigHost();
  ASSERT_EQ(driver->Open(0), 1);
  lumivex::Queue* efi = driver->FindQueue("efi");
  ASSERT_TRUE(efi);
  ASSERT_EQ(lumivex::ParseQueueOptions(efi, "EFAccountNum=4711 note=x", 0, 1), 2);
  {
    harness::MessageCapture messages;
    EXPECT_EQ(driver->SubmitJob(efi, (dir + "/job.ps").c_str(), nullptr, 1, 50), 0);
    EXPECT_EQ(messages.messages(),
              std::vector<std::string>{"Job option 'EFAccountNum' cannot be passed on (a "
                                       "password, which would show on a command line): the job "
                                       "is not printed."});
  }
  EXPECT_EQ(rig_.AccessLogCount("Print-Job") + rig_.AccessLogCount("Create-Job"), 0);
  lumivex::SetPrintSystemHost(nullptr);
  lumivex::ReleasePrintSystem();
  lumivex::InstallPrintSystemForTesting(lumivex::kPrintSystemCups, nullptr);
}

}  // namespace
