// Job sizes from job-k-octets, whatever number the server sends (answers
// built by hand: a real server sends no negative count).
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_refresh_answers.h"
#include "printsys/test_host.h"
#include "runtime/handles.h"

namespace lumivex {
namespace {

TEST(CupsJobSize, AJobIsNeverSmallerThanNothing) {
  testing_driver::TestHost host;
  struct Case {
    int k_octets;
    long long size;
    int slot;  // what GetJobSize gives
  };
  const Case cases[] = {
      {3, 3072, 3072}, {0, 0, 0}, {-1, 0, 0}, {INT_MIN, 0, 0}, {INT_MAX, INT_MAX * 1024LL, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k_octets);
    CupsQueueModel model;
    auto queue = std::make_unique<CupsQueue>();
    queue->name = "q";
    CupsQueue* q = model.printers.PushFront(std::move(queue));
    IppRequest answer(ippNew());
    ippSetStatusCode(answer.get(), IPP_STATUS_OK);
    ippAddInteger(answer.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
    ippAddInteger(answer.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-k-octets", c.k_octets);
    AddJobs(model, q, answer.get(), {});
    CupsJob* job = model.FindJob(q, 7);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->size, c.size);
    CupsDriver driver;
    EXPECT_EQ(driver.GetJobSize(job), c.slot);
    model.FreeAll();
  }
}

}  // namespace
}  // namespace lumivex
