// UpdateQueueDefaults and AddQueue send the server a PPD only when it reads
// to its verified end: a gzip PPD cut short (or damaged) would otherwise
// replace the server's whole one with a part of it, or become a new queue's.
// Against a private cupsd.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "cups_ppd_fixture.h"
#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "printsys/cups/cups_ppd_source.h"
#include "printsys/test_host.h"

using namespace lumivex;
using cups_testing::Gzip;

namespace {

// The small PPD with many more options after its first ones, so that a cut
// loses options and the constraints between them.
std::string LongPpd() {
  std::string text = cups_testing::SmallPpd();
  for (int i = 0; i < 300; ++i) {
    const std::string name = "Extra" + std::to_string(i);
    text += "*OpenUI *" + name + ": Boolean\n*Default" + name + ": False\n*" + name +
            " True: \"\"\n*" + name + " False: \"\"\n*CloseUI: *" + name + "\n";
  }
  text += "*UIConstraints: *Extra298 True *Extra299 True\n";
  return text;
}

struct BrokenPpd {
  const char* name;
  std::string bytes;
};

// A whole gzip PPD of text cut short or damaged in the ways a transfer or a
// disk leaves it, or in two members, of which the client library reads only
// the first.
std::vector<BrokenPpd> BrokenGzips(const std::string& text) {
  const std::string whole = Gzip(text);
  std::string bad_crc = whole;
  bad_crc[bad_crc.size() - 6] ^= 0x55;  // inside the CRC of the trailer
  const size_t last_line = text.rfind('\n', text.size() - 2) + 1;
  return {
      {"cut at 70 percent", whole.substr(0, whole.size() * 7 / 10)},
      {"cut before its trailer", whole.substr(0, whole.size() - 8)},
      {"with a wrong CRC", bad_crc},
      {"with its last line as a second member",
       Gzip(text.substr(0, last_line)) + Gzip(text.substr(last_line))},
  };
}

class OnePrinterHost : public testing_driver::TestHost {
 public:
  using Printer = lumivex::Printer;
  std::string name;
  std::string ppd_file;
  Printer* printer() { return reinterpret_cast<Printer*>(this); }
  const char* PrinterQueueName(Printer* p) override {
    return p == printer() ? name.c_str() : nullptr;
  }
  std::optional<std::string> PrinterPpdFile(Printer* p) override {
    return p == printer() ? std::optional<std::string>(ppd_file) : std::nullopt;
  }
};

class CupsUploadWhole : public cups_testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    dir_ = harness::ScratchDir("ppds");
  }
  std::string ServerPpd(const std::string& name) {
    return harness::ReadFile(rig_.server_root() + "/ppd/" + name + ".ppd");
  }

  std::string dir_;
};

TEST_F(CupsUploadWhole, APpdThatIsNotWholeLeavesTheServersPpdAsItWas) {
  const std::string whole = Gzip(LongPpd());
  harness::WriteFile(dir_ + "/whole.ppd", LongPpd());
  ASSERT_TRUE(rig_.AddQueue("kept", {"-P", dir_ + "/whole.ppd"}));
  const std::string before = ServerPpd("kept");
  ASSERT_NE(before.find("*UIConstraints: *Extra298 True *Extra299 True"), std::string::npos);
  ASSERT_EQ(driver_->Open(0), 1);
  for (const BrokenPpd& c : BrokenGzips(LongPpd())) {
    SCOPED_TRACE(c.name);
    OnePrinterHost host;
    host.name = "kept";
    host.ppd_file = dir_ + "/cut.ppd.gz";
    harness::WriteFile(host.ppd_file, c.bytes);
    harness::MessageCapture messages;
    EXPECT_EQ(driver_->UpdateQueueDefaults(host.printer()), 0);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_NE(messages.messages()[0].find("damaged or cut short"), std::string::npos);
    EXPECT_EQ(ServerPpd("kept"), before);
  }
  EXPECT_EQ(rig_.AccessLogCount("CUPS-Add-Modify-Printer"), 1) << rig_.AccessLog();

  // The whole file goes up.
  OnePrinterHost host;
  host.name = "kept";
  host.ppd_file = dir_ + "/whole.ppd.gz";
  harness::WriteFile(host.ppd_file, whole);
  EXPECT_EQ(driver_->UpdateQueueDefaults(host.printer()), 1);
  EXPECT_EQ(ServerPpd("kept"), before);
  EXPECT_EQ(rig_.AwaitAccessLogCount("CUPS-Add-Modify-Printer successful-ok", 2), 2)
      << rig_.AccessLog();
}

TEST_F(CupsUploadWhole, AddQueueSendsOnlyAWholePpd) {
  const std::string text = LongPpd();
  const std::string whole = Gzip(text);
  harness::WriteFile(dir_ + "/whole.ppd", text);
  harness::WriteFile(dir_ + "/whole.ppd.gz", whole);
  ASSERT_TRUE(rig_.AddQueue("kept", {"-P", dir_ + "/whole.ppd"}));
  const std::string before = ServerPpd("kept");
  ASSERT_NE(before.find("*UIConstraints: *Extra298 True *Extra299 True"), std::string::npos);
  ASSERT_EQ(driver_->Open(0), 1);

  // The name of a queue the server has, and a new one.
  const std::string cut = dir_ + "/cut.ppd.gz";
  for (const BrokenPpd& c : BrokenGzips(text)) {
    for (const char* name : {"kept", "fresh"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + name);
      harness::WriteFile(cut, c.bytes);
      harness::MessageCapture messages;
      EXPECT_EQ(driver_->AddQueue(name, "Info", "capture:/other", "Room", cut.c_str(), "", 0, 1),
                nullptr);
      EXPECT_EQ(messages.messages(),
                std::vector<std::string>{"The PPD file " + cut +
                                         " is damaged or cut short: it was not uploaded."});
    }
  }
  EXPECT_EQ(ServerPpd("kept"), before);
  EXPECT_EQ(rig_.AccessLogCount("CUPS-Add-Modify-Printer"), 1) << rig_.AccessLog();
  EXPECT_FALSE(harness::FileExists(rig_.server_root() + "/ppd/fresh.ppd"));
  ASSERT_EQ(driver_->ReadQueues(), 1);
  EXPECT_EQ(driver_->FindQueue("fresh"), nullptr);
  ASSERT_NE(driver_->FindQueue("kept"), nullptr);
  EXPECT_STREQ(driver_->GetQueueDevice(driver_->FindQueue("kept")), "capture:/kept");

  // Whole files still make queues; a gzip one goes as it is, and the server
  // keeps it unpacked, as it keeps the plain one.
  struct Whole {
    const char* name;
    std::string path;
  };
  const Whole wholes[] = {{"plain", dir_ + "/whole.ppd"}, {"gzip", dir_ + "/whole.ppd.gz"}};
  for (const Whole& w : wholes) {
    SCOPED_TRACE(w.name);
    harness::MessageCapture messages;
    Queue* queue =
        driver_->AddQueue(w.name, "Info", "capture:/whole", "Room", w.path.c_str(), "", 0, 1);
    ASSERT_NE(queue, nullptr) << (messages.messages().empty() ? "" : messages.messages()[0]);
    EXPECT_EQ(driver_->FindQueue(w.name), queue);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(ServerPpd(w.name), before);
  }
}

TEST(CupsWholePpdLength, CountsWhatTheFileReaderGives) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const std::string dir = harness::ScratchDir("lengths");
  const std::string text = LongPpd();
  const std::string gz = Gzip(text);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<long long> length;
  };
  const Case cases[] = {
      {"plain", text, static_cast<long long>(text.size())},
      {"empty", "", 0},
      {"gzip", gz, static_cast<long long>(text.size())},
      // The reader stops after the first member: the file is not read whole.
      {"two members", gz + Gzip("*Second: member\n"), std::nullopt},
      {"bytes after the trailer", gz + std::string(4, '\0'), std::nullopt},
      {"gzip cut", gz.substr(0, gz.size() / 2), std::nullopt},
      {"gzip header alone", gz.substr(0, 10), std::nullopt},
      {"magic alone", "\x1f\x8b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::WriteFile(dir + "/f", c.bytes);
    Fd fd(open((dir + "/f").c_str(), O_RDONLY));
    ASSERT_TRUE(fd);
    EXPECT_EQ(CupsWholePpdLength(fd.get()), c.length);
    EXPECT_EQ(lseek(fd.get(), 0, SEEK_CUR), 0);
  }
}

}  // namespace
