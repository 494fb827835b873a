// The default queue's resolution order as a table, run against a test host
// by the print-system tests and against the configuration by its tests.
#pragma once

#include <gtest/gtest.h>

#include "printsys/default_queue.h"
#include "printsys/print_system.h"

namespace default_queue_test {

struct Case {
  const char* name;
  const char* preferred;  // the applied global option, or nullptr
  const char* stored;     // the global document's option, or nullptr
  bool user_config;
  const char* driver_default;  // "" for none
  const char* expected;        // queue name, or nullptr
};

// Over the queues a, b and c.
inline constexpr Case kCases[] = {
    {"preferred option wins", "b", "c", true, "a", "b"},
    {"no option: the driver's default", nullptr, nullptr, false, "a", "a"},
    {"unknown preferred: the driver's default", "zz", nullptr, false, "c", "c"},
    {"stored option read only with a user config", nullptr, "c", false, "a", "a"},
    {"stored option with a user config", nullptr, "c", true, "a", "c"},
    {"unknown preferred, then stored", "zz", "b", true, "a", "b"},
    {"unknown preferred and stored", "zz", "yy", true, "c", "c"},
    {"nothing at all", nullptr, nullptr, false, "", nullptr},
};

inline void ExpectResolved(lumivex::PrintSystem& driver, const Case& c) {
  lumivex::Queue* queue = lumivex::ResolveDefaultQueue();
  if (c.expected) {
    ASSERT_NE(queue, nullptr);
    EXPECT_STREQ(driver.GetQueueName(queue), c.expected);
  } else {
    EXPECT_EQ(queue, nullptr);
  }
}

}  // namespace default_queue_test
