// Whether the printcap files asked for could all be read: the LPD drivers'
// list of queues is known only then.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "harness/sandbox.h"
#include "printsys/printcap/printcap.h"

using namespace lumivex;

namespace {

TEST(PrintcapReadFailure, SaysWhetherEveryFileWasRead) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("printcap");
  harness::WriteFile(dir + "/plain", "lp:sh:\n");
  harness::WriteFile(dir + "/includes-plain", "ps:sh:\ninclude " + dir + "/plain\n");
  harness::WriteFile(dir + "/includes-missing", "ps:sh:\ninclude " + dir + "/missing\n");
  mkdir((dir + "/directory").c_str(), 0755);
  struct Case {
    const char* file;
    bool failed;
  };
  const Case cases[] = {
      {"plain", false},    {"includes-plain", false},  {"missing", true},
      {"directory", true}, {"includes-missing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PrintcapFree();
    EXPECT_FALSE(PrintcapReadFailed());
    PrintcapRead((dir + "/" + c.file).c_str(), kPrintcapEtcList, nullptr, nullptr);
    EXPECT_EQ(PrintcapReadFailed(), c.failed);
    // A later read of a good file does not make the earlier failure good.
    PrintcapRead((dir + "/plain").c_str(), kPrintcapSelectedList, nullptr, nullptr);
    EXPECT_EQ(PrintcapReadFailed(), c.failed);
    // Clearing the lists starts afresh.
    PrintcapClear();
    EXPECT_FALSE(PrintcapReadFailed());
  }
  PrintcapFree();
}

}  // namespace
