// Printcap files a hostile or careless site may hold: deep include chains, a
// file included under another spelling of its own path, NUL bytes, included
// directories and FIFOs, words that only look like "include".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "harness/sandbox.h"
#include "printcap_test_util.h"
#include "printsys/printcap/printcap.h"

using namespace lumivex;
using namespace std::string_literals;
using printcap_test::Describe;

namespace {

struct RobustCase {
  const char* what;
  // Makes the files under dir and returns the text of dir + "/main".
  std::function<std::string(const std::string& dir)> setup;
  int files_read;       // files in the list after reading main
  const char* message;  // part of the one message expected, or nullptr
  int files_written;    // what PrintcapWriteAll returns
  // Checks what is on disk after the write; "" when it is right.
  std::function<std::string(const std::string& dir)> after;
};

std::string Expect(const std::string& what, const std::string& got, const std::string& wanted) {
  return got == wanted ? "" : what + ": got \"" + got + "\", wanted \"" + wanted + "\"";
}

TEST(PrintcapRobustness, HostileFilesAreReadAndWrittenSafely) {
  REQUIRE_SANDBOX();
  const RobustCase cases[] = {
      {"2,000 nested includes",
       [](const std::string& dir) {
         for (int i = 1; i <= 2000; i++) {
           const std::string n = std::to_string(i);
           harness::WriteFile(dir + "/i" + n, std::string("q").append(n) + ":sh:\ninclude " + dir +
                                                  "/i" + std::to_string(i + 1) + "\n");
         }
         return "include " + dir + "/i1\n";
       },
       33, "more than 32 levels deep", 33,
       [](const std::string& dir) {
         return Expect("the last file read", harness::ReadFile(dir + "/i32"),
                       "q32:\\\n\t:sh:\n\n\ninclude " + dir + "/i33\n\n");
       }},
      {"a file including itself under another spelling",
       [](const std::string& dir) { return "lp:sh:\ninclude " + dir + "/./main\n"; }, 1, nullptr, 1,
       [](const std::string& dir) {
         return Expect("the backup", harness::ReadFile(dir + "/main.bak"),
                       "lp:sh:\ninclude " + dir + "/./main\n");
       }},
      {"a NUL byte in a value and a name",
       [](const std::string&) { return "lp|a\0b:xx=a\0b:sh:\n"s; }, 1, nullptr, 1,
       [](const std::string& dir) {
         return Expect("the file", harness::ReadFile(dir + "/main"),
                       "lp|a\0b:\\\n\t:xx=a\0b:\\\n\t:sh:\n\n"s);
       }},
      {"a NUL byte in an include path",
       [](const std::string& dir) { return "include " + dir + "/x\0y\n"s; }, 1, "NUL byte", 1,
       [](const std::string& dir) {
         return Expect("the file", harness::ReadFile(dir + "/main"),
                       "\ninclude " + dir + "/x\0y\n\n"s);
       }},
      {"an included directory",
       [](const std::string& dir) {
         mkdir((dir + "/sub").c_str(), 0755);
         harness::WriteFile(dir + "/after", "af:sh:\n");
         return "include " + dir + "/sub\ninclude " + dir + "/after\nmq:sh:\n";
       },
       2, "is not a regular file", 2,
       [](const std::string& dir) {
         return Expect("the file after it", harness::ReadFile(dir + "/after"), "af:\\\n\t:sh:\n\n");
       }},
      {"an included FIFO",
       [](const std::string& dir) {
         mkfifo((dir + "/fifo").c_str(), 0644);
         return "include " + dir + "/fifo\nmq:sh:\n";
       },
       1, "is not a regular file", 1, [](const std::string&) { return ""; }},
      {"includex is no include",
       [](const std::string& dir) {
         harness::WriteFile(dir + "/p", "pq:sh:\n");
         return "includex " + dir + "/p\n";
       },
       1, nullptr, 1,
       [](const std::string& dir) {
         return Expect("the file", harness::ReadFile(dir + "/main"), "includex " + dir + "/p:\n\n");
       }},
      {"include followed by a tab",
       [](const std::string& dir) {
         harness::WriteFile(dir + "/p", "pq:sh:\n");
         return "include\t" + dir + "/p\n";
       },
       2, nullptr, 2, [](const std::string&) { return ""; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = harness::ScratchDir("printcap-robust");
    const std::string main = dir + "/main";
    harness::WriteFile(main, c.setup(dir));
    printcap_test::MessageCapture capture;
    PrintcapRead(main.c_str(), kPrintcapEtcList, nullptr, nullptr);
    int files = 0;
    for (PrintcapFile* f = PrintcapEtcFirstFile(); f; f = PrintcapNextFile(f)) files++;
    EXPECT_EQ(files, c.files_read);
    if (c.message) {
      ASSERT_EQ(capture.messages().size(), 1u);
      EXPECT_NE(capture.messages()[0].find(c.message), std::string::npos) << capture.messages()[0];
    } else {
      EXPECT_EQ(capture.messages(), std::vector<std::string>{});
    }
    EXPECT_EQ(PrintcapWriteAll(), c.files_written);
    EXPECT_EQ(c.after(dir), "");
    PrintcapFree();
  }
}

// One entry of many names (a line of them, well under the size refused):
// each name read is looked for among those before it, which must not make
// reading and writing grow with the square of the count.
TEST(PrintcapRobustness, AnEntryOfManyNamesIsReadAndWrittenInLinearTime) {
  REQUIRE_SANDBOX();
  const std::string dir = harness::ScratchDir("printcap-names");
  std::string text;
  constexpr int kNames = 200000;
  for (int i = 0; i < kNames; i++) text += "n" + std::to_string(i) + "|";
  text += "n0:sh:\n";
  harness::WriteFile(dir + "/main", text);
  const auto start = std::chrono::steady_clock::now();
  PrintcapRead((dir + "/main").c_str(), kPrintcapEtcList, nullptr, nullptr);
  PrintcapEntry* entry = PrintcapFirstEntry(PrintcapEtcFirstFile());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(PrintcapNameCount(entry), kNames);
  EXPECT_EQ(PrintcapWriteAll(), 1);
  // Some hundredths of a second; it took minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  PrintcapFree();
}

}  // namespace
