// The lp arguments of a job's queue options, read by the real lp and kept by
// a private cupsd: every option reaches the server under its own name with
// its own value, an empty or blank one too.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/option_strings.h"
#include "config/printer_options_fixture.h"
#include "harness/cupsd_rig.h"
#include "printsys/job_option_words.h"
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

}  // namespace
