// Queue administration and the PPD download against a private cupsd, with
// real Debian PPD files (plain, CRLF, gzip).
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "printsys/printconf/printconf.h"
#include "printsys/test_host.h"
#include "runtime/cups_globals.h"
#include "runtime/settings.h"

using namespace lumivex;

namespace {

// Relative to the corpus.
constexpr const char* kPlainPpd = "cups-filters/cupsfilters/Generic-PDF_Printer-PDF.ppd";
constexpr const char* kCrlfPpd = "openprinting-ppds/openprinting/Epson/secc3900.ppd";
constexpr const char* kGzipPpd = "printer-driver-hpcups/hplip/HP/HP-Fax-hpcups.ppd.gz";

std::string Corpus() {
  const char* dir = getenv("LUMIVEX_PPD_CORPUS");
  return dir && *dir ? dir : std::string(LUMIVEX_SOURCE_DIR) + "/corpus/ppd";
}

// One configured printer as the configuration would answer for it.
class AdminHost : public testing_driver::TestHost {
 public:
  using Printer = lumivex::Printer;
  std::string name;
  std::string ppd_file;
  PpdFilePtr ppd;
  Queue* queue = nullptr;
  Printer* printer() { return reinterpret_cast<Printer*>(this); }

  const char* PrinterQueueName(Printer* p) override { return Mine(p) ? name.c_str() : nullptr; }
  std::optional<std::string> PrinterPpdFile(Printer* p) override {
    return Mine(p) ? std::optional<std::string>(ppd_file) : std::nullopt;
  }
  PpdFile* PrinterPpd(Printer* p) override { return Mine(p) ? ppd.get() : nullptr; }
  Queue* PrinterQueue(Printer* p) override { return Mine(p) ? queue : nullptr; }

 private:
  bool Mine(Printer* p) { return p == printer(); }
};

class CupsQueueAdminServer : public ::testing::Test {
 protected:
  explicit CupsQueueAdminServer(harness::CupsdOptions options = {}) : rig_(std::move(options)) {}
  void SetUp() override {
    REQUIRE_CUPSD(rig_);
    if (!harness::FileExists(Corpus() + "/MANIFEST.tsv")) GTEST_SKIP() << "no PPD corpus";
    ResetPrintSystemFailureForTesting();
    SelectPrintSystem(kPrintSystemCups);
    driver_ = cups_testing::DriverFor(rig_);
    home_ = harness::ScratchDir("home");
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    driver_.reset();
    PrintconfFreePaths();
    ReleasePrintSystem();
    ResetPrintSystemFailureForTesting();
    SetCupsUser(nullptr);
  }
  std::string ServerPpd(const std::string& name) {
    return harness::ReadFile(rig_.server_root() + "/ppd/" + name + ".ppd");
  }
  // The printconf database as saved (gzip-compressed) or written.
  static std::string Database(const std::string& path) {
    return harness::Run({.argv = {"zcat", "-f", path}}).out;
  }
  // A queue "kept" on the server, known to the driver and held by host's
  // printer, whose PPD cannot be read: only the options are handed on.
  void KeptQueueWithoutPpd(AdminHost& host) {
    ASSERT_EQ(driver_->Open(0), 1);
    ASSERT_TRUE(rig_.AddQueue("kept"));
    ASSERT_EQ(driver_->ReadQueues(), 1);
    host.name = "kept";
    host.ppd_file = "/nonexistent.ppd";
    host.queue = driver_->FindQueue("kept");
    ASSERT_TRUE(host.queue);
  }
  std::string Lpstat(std::vector<std::string> args) {
    args.insert(args.begin(), "lpstat");
    return rig_.Tool(args).out;
  }

  harness::CupsdRig rig_;
  std::unique_ptr<CupsDriver> driver_;
  std::string home_;
};

TEST_F(CupsQueueAdminServer, AddQueueThenUpdateDefaultsWithRealPpds) {
  struct Case {
    const char* name;
    const char* ppd;
    const char* device;
    const char* device_shown;
    const char* lpstat_shown;
  };
  const Case cases[] = {
      {"plain", kPlainPpd, "capture:/plain", "capture:/plain", "capture:/plain"},
      {"crlf", kCrlfPpd, "/dev/null", "file:/dev/null", "/dev/null"},
      {"gzip", kGzipPpd, "capture:/gzip", "capture:/gzip", "capture:/gzip"},
  };
  driver_->SetOption("lpoptions", "/usr/bin/lpoptions");
  ASSERT_EQ(driver_->Open(0), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ppd_path = Corpus() + "/" + c.ppd;
    harness::MessageCapture messages;
    Queue* queue =
        driver_->AddQueue(c.name, "Info", c.device, "Room", ppd_path.c_str(), "PS", 0, 1);
    ASSERT_TRUE(queue) << (messages.messages().empty() ? "" : messages.messages()[0]);
    EXPECT_EQ(driver_->FindQueue(c.name), queue);
    EXPECT_STREQ(driver_->GetQueueDevice(queue), c.device_shown);
    EXPECT_EQ(driver_->GetQueueStatus(queue), 0);
    const std::string shown = Lpstat({"-v", c.name});
    EXPECT_NE(shown.find(std::string(": ") + c.lpstat_shown + "\n"), std::string::npos) << shown;
    EXPECT_NE(ServerPpd(c.name).find("*DefaultPageSize: Letter"), std::string::npos);

    // The printer's own choices go back as the server's defaults.
    AdminHost host;
    host.name = c.name;
    host.ppd_file = ppd_path;
    host.ppd = PpdOpenFile(ppd_path.c_str());
    ASSERT_TRUE(host.ppd);
    PpdMarkDefaults(host.ppd.get());
    ASSERT_NE(PpdMarkOption(host.ppd.get(), "PageSize", "A4"), kPpdMarkFailed);
    host.queue = queue;
    AddQueueOption(queue, "raw", "");
    AddQueueOption(queue, "Duplex", "DuplexNoTumble");
    EXPECT_EQ(driver_->UpdateQueueDefaults(host.printer()), 1);
    const std::string copy = ServerPpd(c.name);
    EXPECT_NE(copy.find("\n*DefaultPageSize: A4\n"), std::string::npos);
    EXPECT_NE(copy.find("\n*DefaultPageRegion: A4\n"), std::string::npos);
    EXPECT_EQ(copy.find('\r'), std::string::npos);
    // lpoptions asked the private server, not a system one.
    EXPECT_NE(harness::ReadFile(home_ + "/.cups/lpoptions")
                  .find(std::string("Dest ") + c.name + " Duplex=DuplexNoTumble raw"),
              std::string::npos)
        << harness::ReadFile(home_ + "/.cups/lpoptions");
    EXPECT_TRUE(messages.messages().empty());
  }
}

// The configuration keeps a PPD below the install directory relative to it.
TEST_F(CupsQueueAdminServer, AStoredPpdPathIsTakenUnderTheInstallDirectory) {
  const std::string install = harness::ScratchDir("install");
  ASSERT_EQ(LoadSettings(install.c_str(), kSettingsSystemOnly), 1);
  std::filesystem::create_directories(install + "/ppd/C");
  harness::WriteFile(install + "/ppd/C/small.ppd", harness::ReadFile(Corpus() + "/" + kPlainPpd));
  ASSERT_EQ(driver_->Open(0), 1);
  Queue* queue =
      driver_->AddQueue("stored", "", "capture:/stored", "", "ppd/C/small.ppd", "", 0, 1);
  FreeSettings();
  ASSERT_TRUE(queue);
  EXPECT_NE(ServerPpd("stored").find("*PPD-Adobe"), std::string::npos);
}

TEST_F(CupsQueueAdminServer, AFailedAddLeavesNoRecord) {
  ASSERT_EQ(driver_->Open(0), 1);
  harness::MessageCapture messages;
  EXPECT_FALSE(driver_->AddQueue("missing", "", "capture:/m", "", "/nonexistent.ppd", "", 0, 1));
  // Neither a FIFO (whose open would wait for a writer) nor a directory.
  const std::string fifo = harness::ScratchDir("fifo") + "/ppd";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(driver_->AddQueue("fifo", "", "capture:/m", "", fifo.c_str(), "", 0, 1));
  EXPECT_FALSE(driver_->AddQueue("dir", "", "capture:/m", "", "/tmp", "", 0, 1));
  EXPECT_FALSE(driver_->AddQueue("bad name", "", "capture:/m", "", nullptr, "", 0, 1));
  EXPECT_EQ(driver_->CountQueues(nullptr), 0);
  EXPECT_EQ(messages.messages(),
            (std::vector<std::string>{"add-printer failed: client-error-not-found\n",
                                      "add-printer failed: client-error-not-found\n",
                                      "add-printer failed: client-error-not-found\n",
                                      "add-printer failed: client-error-bad-request\n"}));

  // A printer whose PPD is a FIFO uploads nothing and still sets lpoptions.
  ASSERT_TRUE(rig_.AddQueue("kept"));
  ASSERT_EQ(driver_->ReadQueues(), 1);
  AdminHost host;
  host.name = "kept";
  host.ppd_file = fifo;
  host.queue = driver_->FindQueue("kept");
  ASSERT_TRUE(host.queue);
  AddQueueOption(host.queue, "Duplex", "DuplexNoTumble");
  driver_->SetOption("lpoptions", "/usr/bin/lpoptions");
  EXPECT_EQ(driver_->UpdateQueueDefaults(host.printer()), 0);
  EXPECT_NE(harness::ReadFile(home_ + "/.cups/lpoptions").find("Dest kept Duplex=DuplexNoTumble"),
            std::string::npos);
}

// lpoptions reads each "-o" text as options of its own: a value whose words
// look like options stays one value, or "job-hold-until=indefinite" would
// hold every job (of every user, when run as root).
TEST_F(CupsQueueAdminServer, DefaultsReachLpoptionsAsTheValuesTheyAre) {
  AdminHost host;
  ASSERT_NO_FATAL_FAILURE(KeptQueueWithoutPpd(host));
  const std::pair<const char*, const char*> options[] = {
      {"page-label", "Draft copy job-hold-until=indefinite"},
      {"note", "it's \"draft\" raw 'x"},
      {"path", "C:\\dir\\"},
      {"notice", " "},
      {"notify-recipient", "  "},
      {"page-ranges", "1-3,7"},
  };
  for (const auto& [name, value] : options) AddQueueOption(host.queue, name, value);
  driver_->SetOption("lpoptions", "/usr/bin/lpoptions");
  harness::MessageCapture messages;
  driver_->UpdateQueueDefaults(host.printer());
  const std::string stored = harness::ReadFile(home_ + "/.cups/lpoptions");
  const std::string prefix = "Dest kept ";
  ASSERT_EQ(stored.rfind(prefix, 0), 0u) << stored;
  cups_option_t* read = nullptr;
  const int count = cupsParseOptions(stored.substr(prefix.size()).c_str(), 0, &read);
  EXPECT_EQ(count, 6) << stored;
  for (const auto& [name, value] : options) {
    const char* got = cupsGetOption(name, count, read);
    EXPECT_STREQ(got ? got : "(none)", value) << stored;
  }
  cupsFreeOptions(count, read);
}

// A line end in a value would start a line of its own in the lpoptions
// file ("Default ..." there chooses the user's default queue). lpoptions
// stores an empty value as the bare name, which reads back as another option
// when it begins with "no", and a tab unquoted, which splits the value: such
// options never reach it.
TEST_F(CupsQueueAdminServer, OptionsLpoptionsWouldChangeNeverReachIt) {
  const struct {
    const char* name;
    const char* value;
    const char* message;
  } cases[] = {
      {"page-label", "x\nDefault kept/evil",
       "lpoptions not run: option 'page-label' has a line end\n"},
      {"noted", "", "lpoptions not run: option 'noted' has a bare name read as another option\n"},
      {"notify-recipient", "a\tnocopies",
       "lpoptions not run: option 'notify-recipient' has a tab\n"},
      // The message shows the name without its line end.
      {"x\nDefault", "1", "lpoptions not run: option 'x?Default' has a line end\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdminHost host;
    ASSERT_NO_FATAL_FAILURE(KeptQueueWithoutPpd(host));
    AddQueueOption(host.queue, c.name, c.value);
    driver_->SetOption("lpoptions", "/usr/bin/lpoptions");
    harness::MessageCapture messages;
    driver_->UpdateQueueDefaults(host.printer());
    const std::string stored = harness::FileExists(home_ + "/.cups/lpoptions")
                                   ? harness::ReadFile(home_ + "/.cups/lpoptions")
                                   : "";
    EXPECT_EQ(stored, "");
    EXPECT_EQ(messages.messages(), std::vector<std::string>{c.message});
  }
}

TEST_F(CupsQueueAdminServer, DeleteQueueTakesItOutOfItsClasses) {
  ASSERT_TRUE(rig_.AddQueue("q1"));
  ASSERT_TRUE(rig_.AddQueue("q2"));
  ASSERT_TRUE(rig_.AddClass("solo", {"q1"}));
  ASSERT_TRUE(rig_.AddClass("pair", {"q1", "q2"}));
  ASSERT_EQ(driver_->Open(0), 1);
  const std::string db = harness::ScratchDir("printconf") + "/printconf.xml";
  harness::WriteFile(db,
                     "<db><datatree><printconf><print_queues><q1/><q2/>"
                     "</print_queues></printconf></datatree></db>\n");
  PrintconfSetPath("printconf-db", db.c_str());

  Queue* q1 = driver_->FindQueue("q1");
  Queue* pair = driver_->FindClass("pair");
  ASSERT_TRUE(q1 && pair && driver_->FindClass("solo"));
  EXPECT_EQ(driver_->DeleteQueue(q1), 1);
  EXPECT_FALSE(driver_->FindQueue("q1"));
  EXPECT_FALSE(driver_->FindClass("solo"));  // locally; the server keeps its own
  EXPECT_EQ(driver_->FindClass("pair"), pair);
  EXPECT_EQ(driver_->CountMembers(pair), 1);
  EXPECT_EQ(Lpstat({"-v", "q1"}).find("q1"), std::string::npos);
  EXPECT_EQ(Database(db).find("<q1"), std::string::npos);

  // The server refuses: the printconf entry stays with the queue.
  Queue* q2 = driver_->FindQueue("q2");
  ASSERT_EQ(rig_.Tool({"lpadmin", "-x", "q2"}).exit_code, 0);
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->DeleteQueue(q2), 0);
  EXPECT_EQ(messages.messages(),
            std::vector<std::string>{"delete-printer failed: client-error-not-found\n"});
  EXPECT_EQ(driver_->FindQueue("q2"), q2);
  EXPECT_NE(Database(db).find("<q2"), std::string::npos);
}

TEST_F(CupsQueueAdminServer, GetQueuePpdDownloadsOnceAndKeepsTheRecord) {
  ASSERT_TRUE(rig_.AddQueue("dl", {"-P", Corpus() + "/" + kPlainPpd}));
  ASSERT_TRUE(rig_.AddClass("team", {"dl"}));
  ASSERT_EQ(driver_->Open(0), 1);
  EXPECT_FALSE(driver_->GetQueuePPD(driver_->FindClass("team")));
  PpdFile* ppd = driver_->GetQueuePPD(driver_->FindQueue("dl"));
  ASSERT_TRUE(ppd);
  EXPECT_TRUE(PpdFindOption(ppd, "PageSize"));
  EXPECT_TRUE(PpdFindMarkedChoice(ppd, "PageSize"));
  // A second call must not free the record its first caller still holds.
  EXPECT_EQ(driver_->GetQueuePPD(driver_->FindQueue("dl")), ppd);
  EXPECT_TRUE(PpdFindOption(ppd, "PageSize"));
  EXPECT_EQ(rig_.AwaitAccessLogCount("\"GET /printers/dl.ppd HTTP/1.1\" 200", 1), 1)
      << rig_.AccessLog();
}

constexpr const char* kProtectedPpds =
    "<Location /printers>\n  AuthType Basic\n  Require valid-user\n"
    "  Order allow,deny\n  Allow all\n</Location>\n";

class CupsPpdDownloadAuth : public CupsQueueAdminServer {
 protected:
  CupsPpdDownloadAuth() : CupsQueueAdminServer({.extra_conf = kProtectedPpds}) {}
};

TEST_F(CupsPpdDownloadAuth, AProtectedPpdComesWithBasicCredentials) {
  auto added = harness::Run({.argv = {"useradd", "-M", "-N", "ppduser"}});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  auto set = harness::Run({.argv = {"chpasswd"}, .stdin_data = "ppduser:Ppd-Pass1\n"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  ASSERT_TRUE(rig_.AddQueue("dl", {"-P", Corpus() + "/" + kPlainPpd}));
  ASSERT_EQ(driver_->Open(0), 1);
  // No local certificate: the password is the only way in.
  driver_->SetOption("certs", harness::ScratchDir("nocerts").c_str());
  SetCupsUser("ppduser");
  driver_->SetOption("user", "ppduser");

  driver_->SetOption("password", "wrong");
  EXPECT_FALSE(driver_->GetQueuePPD(driver_->FindQueue("dl")));
  const int refused = rig_.AwaitAccessLogCount("\"GET /printers/dl.ppd HTTP/1.1\" 401", 1);
  EXPECT_GE(refused, 1);
  EXPECT_LE(refused, 5) << rig_.AccessLog();

  driver_->SetOption("password", "Ppd-Pass1");
  EXPECT_TRUE(driver_->GetQueuePPD(driver_->FindQueue("dl")));
  EXPECT_EQ(rig_.AwaitAccessLogCount("ppduser [", 1), 1) << rig_.AccessLog();
}

}  // namespace
