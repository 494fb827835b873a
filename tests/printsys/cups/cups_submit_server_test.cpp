// Job submission and the user's queue options under CUPS, against a private
// cupsd: Print-Job over IPP, the real lp and the real lpoptions.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cups_test_util.h"
#include "harness/cupsd_rig.h"
#include "harness/message_capture.h"
#include "printsys/cups/cups_queue.h"
#include "printsys/cups/cups_server_program.h"
#include "printsys/queue.h"
#include "printsys/test_host.h"

using namespace lumivex;

namespace {

// Stands in for a configured printer with the planetpress attribute.
class PlanetpressHost : public testing_driver::TestHost {
 public:
  std::optional<PlanetpressFormat> planetpress;
  std::vector<std::string> job_options;
  std::optional<PlanetpressFormat> PlanetpressDocumentFormat(Queue*) override {
    return planetpress;
  }
  std::vector<std::string> JobOptionArguments(Queue*) override { return job_options; }
  std::vector<std::string> passwords;
  std::vector<std::string> JobPasswordOptions(Queue*) override { return passwords; }
};

// Bytes no text path would carry unchanged.
constexpr char kBytes[] = "%!PS\r\n\0\xff\xfe line \x1b%-12345X end\n";
const std::string kData(kBytes, sizeof kBytes - 1);

// Standard input read from a descriptor for the life of the object.
class StdinFrom {
 public:
  explicit StdinFrom(int fd) : saved_(dup(0)) {
    dup2(fd, 0);
    close(fd);
    clearerr(stdin);
  }
  ~StdinFrom() {
    dup2(saved_, 0);
    close(saved_);
    clearerr(stdin);
  }

 private:
  int saved_;
};

class CupsSubmitServer : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_CUPSD(rig_);
    ASSERT_TRUE(rig_.AddQueue("p1"));
    // A stopped queue keeps the job for the test to read its attributes.
    ASSERT_EQ(rig_.Tool({"cupsdisable", "p1"}).exit_code, 0);
    driver_ = cups_testing::DriverFor(rig_);
    driver_->SetOption("lpr", "/usr/bin/lp");
    driver_->SetOption("lpoptions", "/usr/bin/lpoptions");
    ASSERT_EQ(driver_->Open(0), 1);
    p1_ = driver_->FindQueue("p1");
    ASSERT_NE(p1_, nullptr);
    file_ = harness::ScratchDir("submit") + "/deep/er/report.ps";
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
    harness::WriteFile(file_, kData);
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    driver_.reset();
  }
  // The newest job's attribute as the server keeps it, as text.
  std::string JobAttribute(int id, const char* name) {
    http_t* http = httpConnect2("127.0.0.1", rig_.port(), nullptr, AF_INET,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
    if (!http) return "(no connection)";
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    std::string uri =
        "ipp://127.0.0.1:" + std::to_string(rig_.port()) + "/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ipp_t* response = cupsDoRequest(http, request, "/");
    std::string text = "(none)";
    if (ipp_attribute_t* attr =
            response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr) {
      char buffer[1024];
      ippAttributeString(attr, buffer, sizeof buffer);
      text = buffer;
    }
    ippDelete(response);
    httpClose(http);
    return text;
  }
  // The id of the only job not yet done; 0 when there is not exactly one.
  int OnlyJob() {
    driver_->ReadJobs(p1_);
    if (driver_->CountJobs(p1_) != 1) return 0;
    return driver_->GetJobId(driver_->FirstJob(p1_));
  }
  // Lets the queue print and returns what reached the line.
  std::string Printed() {
    EXPECT_EQ(rig_.Tool({"cupsenable", "p1"}).exit_code, 0);
    EXPECT_TRUE(rig_.WaitJobsDone());
    return rig_.Captured();
  }

  // The attributes of the requests the server received, one line each
  // ("cupsdProcessIPPRequest: NAME TYPE 'VALUE'"), as LogLevel debug2 logs them.
  std::vector<std::string> RequestAttributeLines(const std::string& name) {
    std::vector<std::string> lines;
    const std::string log = harness::ReadFile(rig_.error_log());
    const std::string key = "cupsdProcessIPPRequest: " + name + " ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
      lines.push_back(log.substr(at, log.find('\n', at) - at));
    return lines;
  }

  harness::CupsdRig rig_{{.extra_conf = "LogLevel debug2"}};
  std::unique_ptr<CupsDriver> driver_;
  Queue* p1_ = nullptr;
  std::string file_;
};

TEST_F(CupsSubmitServer, PrintJobOverIppCarriesTheExactBytesAndTheJobsAttributes) {
  PlanetpressHost host;
  SetQueueOption(p1_, "raw", "no");
  // Whoever prints owns the job, whatever user the driver administers as.
  driver_->SetOption("user", "mallory");
  harness::MessageCapture messages;
  ASSERT_EQ(driver_->SubmitJob(p1_, file_.c_str(), nullptr, 3, 77), 1);
  const int id = OnlyJob();
  ASSERT_GT(id, 0);
  EXPECT_EQ(JobAttribute(id, "job-originating-user-name"), "root");
  EXPECT_EQ(JobAttribute(id, "job-name"), "report.ps");
  EXPECT_EQ(JobAttribute(id, "copies"), "3");
  EXPECT_EQ(JobAttribute(id, "job-priority"), "77");
  EXPECT_EQ(JobAttribute(id, "document-format"), "application/vnd.cups-raw");
  EXPECT_EQ(Printed(), kData);
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
}

TEST_F(CupsSubmitServer, DocumentFormatAndJobNameFollowTheirRules) {
  struct Case {
    std::optional<PrintSystemHost::PlanetpressFormat> planetpress;
    const char* raw;
    const char* format_option;
    const char* job_name_option;
    const char* format;
    const char* job_name;
  } cases[] = {
      {{{true, "application/vnd.cups-postscript"}},
       "1",
       nullptr,
       nullptr,
       "application/vnd.cups-postscript",
       "report.ps"},
      // A false attribute leaves the choice to the later rules.
      {{{false, "application/vnd.cups-postscript"}},
       nullptr,
       "text/plain",
       "Warning: disabled",
       "text/plain",
       "Warning: disabled"},
      {std::nullopt, nullptr, nullptr, nullptr, "application/octet-stream", "report.ps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    PlanetpressHost host;
    host.planetpress = c.planetpress;
    ClearQueueOptions(p1_);
    if (c.raw) SetQueueOption(p1_, "raw", c.raw);
    if (c.format_option) SetQueueOption(p1_, "document-format", c.format_option);
    if (c.job_name_option) SetQueueOption(p1_, "job-name", c.job_name_option);
    ASSERT_EQ(driver_->SubmitJob(p1_, file_.c_str(), nullptr, 1, 50), 1);
    const int id = OnlyJob();
    ASSERT_GT(id, 0);
    EXPECT_EQ(JobAttribute(id, "document-format-supplied"), c.format);
    EXPECT_EQ(JobAttribute(id, "job-name"), c.job_name);
    ASSERT_EQ(rig_.Tool({"cancel", "-a", "p1"}).exit_code, 0);
  }
}

TEST_F(CupsSubmitServer, StandardInputIsSentWholeWithoutAJobName) {
  PlanetpressHost host;
  SetQueueOption(p1_, "raw", "");
  StdinFrom input(open(file_.c_str(), O_RDONLY));
  ASSERT_EQ(driver_->SubmitJob(p1_, nullptr, nullptr, 1, 50), 1);
  const int id = OnlyJob();
  ASSERT_GT(id, 0);
  // The request carried no job-name at all, and the server named the job
  // itself.
  EXPECT_EQ(RequestAttributeLines("job-name"), std::vector<std::string>{});
  EXPECT_EQ(RequestAttributeLines("document-format").size(), 1u);
  EXPECT_NE(JobAttribute(id, "job-name"), "report.ps");
  EXPECT_EQ(Printed(), kData);
}

// Standard input that cannot be read whole sends nothing: a cut job would
// print as if it were complete.
TEST_F(CupsSubmitServer, ACopyErrorBeforePrintJobSendsNothing) {
  PlanetpressHost host;
  harness::MessageCapture messages;
  {
    StdinFrom input(open("/", O_RDONLY | O_DIRECTORY));
    EXPECT_EQ(driver_->SubmitJob(p1_, nullptr, nullptr, 1, 50), 0);
  }
  EXPECT_EQ(messages.messages(), std::vector<std::string>{"CopyData failed"});
  EXPECT_EQ(rig_.AccessLogCount("Print-Job"), 0);
  EXPECT_EQ(OnlyJob(), 0);
}

TEST_F(CupsSubmitServer, AnUnreadableFileIsReportedAndNothingPrints) {
  PlanetpressHost host;
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->SubmitJob(p1_, "/nonexistent/x.ps", nullptr, 1, 50), 0);
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].rfind("print-job failed: ", 0), 0u);
  EXPECT_EQ(OnlyJob(), 0);
}

// A file name that is no UTF-8 still prints, under a name the server
// takes.
TEST_F(CupsSubmitServer, AFileNameThatIsNoUtf8StillPrints) {
  PlanetpressHost host;
  const std::string odd = harness::ScratchDir("odd") + "/r\xe9sum\xe9 100%.ps";
  harness::WriteFile(odd, kData);
  harness::MessageCapture messages;
  ASSERT_EQ(driver_->SubmitJob(p1_, odd.c_str(), nullptr, 1, 50), 1)
      << (messages.messages().empty() ? "" : messages.messages()[0]);
  const int id = OnlyJob();
  ASSERT_GT(id, 0);
  EXPECT_EQ(JobAttribute(id, "job-name"), "r\xe9sum\xe9 100%.ps");
  EXPECT_EQ(Printed(), kData);
}

// A FIFO nobody writes to must not hang the submission: it reads as an
// empty document.
TEST_F(CupsSubmitServer, AFifoWithoutAWriterDoesNotHang) {
  PlanetpressHost host;
  const std::string fifo = harness::ScratchDir("fifo") + "/job";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  harness::MessageCapture messages;
  driver_->SubmitJob(p1_, fifo.c_str(), nullptr, 1, 50);
  EXPECT_EQ(rig_.AwaitAccessLogCount("Print-Job", 1), 1);
}

// The real lp, pointed at the private server by "-h address:port": the
// priority clamped to what lp takes, the planetpress type as the
// document-format option (lp ignores -T).
TEST_F(CupsSubmitServer, LpSubmitsToTheConfiguredServer) {
  PlanetpressHost host;
  host.planetpress = PrintSystemHost::PlanetpressFormat{false, "application/vnd.cups-raw"};
  host.job_options = {"job-sheets=none"};
  driver_->SetOption("submit-with-ipp", "false");
  const char* extra[] = {"-t", "Warning: disabled", nullptr};
  harness::MessageCapture messages;
  ASSERT_EQ(driver_->SubmitJob(p1_, file_.c_str(), extra, 2, 250), 1);
  const int id = OnlyJob();
  ASSERT_GT(id, 0);
  EXPECT_EQ(JobAttribute(id, "job-priority"), "100");
  EXPECT_EQ(JobAttribute(id, "copies"), "2");
  EXPECT_EQ(JobAttribute(id, "job-name"), "Warning: disabled");
  EXPECT_EQ(JobAttribute(id, "document-format"), "application/vnd.cups-raw");
  EXPECT_EQ(Printed(), kData);
}

// lp reads its arguments as options up to the end, file names included: a
// file named "-h..." would send standard input to another server, "-d..." to
// another queue, while the submission reported success. The file prints on
// the configured queue and nothing reaches the other server.
TEST_F(CupsSubmitServer, LpPrintsAFileNamedLikeAnOptionAsThatFile) {
  harness::CupsdRig other;
  REQUIRE_CUPSD(other);
  ASSERT_TRUE(other.AddQueue("p1"));
  ASSERT_TRUE(rig_.AddQueue("p2"));
  PlanetpressHost host;
  driver_->SetOption("submit-with-ipp", "false");
  const std::string dir = harness::ScratchDir("dashes");
  harness::WriteFile(dir + "/stdin", "standard input\n");
  const std::string names[] = {"-h" + other.host(), "-dp2"};
  const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string expected;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    harness::WriteFile(dir + "/" + name, "the file " + name + "\n");
    expected += "the file " + name + "\n";
    StdinFrom input(open((dir + "/stdin").c_str(), O_RDONLY));
    EXPECT_EQ(driver_->SubmitJob(p1_, name.c_str(), nullptr, 1, 50), 1);
  }
  EXPECT_EQ(fchdir(cwd), 0);
  close(cwd);
  driver_->ReadJobs(p1_);
  EXPECT_EQ(driver_->CountJobs(p1_), 2);
  EXPECT_EQ(rig_.Tool({"lpstat", "-o", "p2"}).out, "");
  EXPECT_EQ(Printed(), expected);
  EXPECT_EQ(other.AccessLogCount("Print-Job") + other.AccessLogCount("Create-Job"), 0)
      << other.AccessLog();
}

// Every option goes to lp, past any count; an argument list too long for the
// system fails the submission (exec reports it) instead of printing with
// fewer options.
TEST_F(CupsSubmitServer, LpGetsEveryOptionOrNoJobAtAll) {
  PlanetpressHost host;
  driver_->SetOption("submit-with-ipp", "false");
  for (int i = 0; i < 150; ++i) host.job_options.push_back("x-test-" + std::to_string(i) + "=v");
  ASSERT_EQ(driver_->SubmitJob(p1_, file_.c_str(), nullptr, 1, 50), 1);
  EXPECT_EQ(Printed(), kData);
  const std::string log = harness::ReadFile(rig_.capture_log());
  EXPECT_NE(log.find("x-test-0=v"), std::string::npos) << log;
  EXPECT_NE(log.find("x-test-149=v"), std::string::npos) << log;

  host.job_options.assign(40, "x-big=" + std::string(100000, 'v'));
  auto submitted = [&] {
    return rig_.AccessLogCount("Print-Job") + rig_.AccessLogCount("Create-Job");
  };
  const int before = submitted();
  EXPECT_EQ(driver_->SubmitJob(p1_, file_.c_str(), nullptr, 1, 50), 0);
  EXPECT_TRUE(rig_.WaitJobsDone());
  EXPECT_EQ(submitted(), before);
  EXPECT_EQ(rig_.Captured(), kData);
}

// lp reads each "-o" text as options of its own: a word that would be
// other options there (two of them, or "collate" off) stops the job.
TEST_F(CupsSubmitServer, LpGetsNoWordThatReadsAsOtherOptions) {
  PlanetpressHost host;
  driver_->SetOption("submit-with-ipp", "false");
  const std::pair<const char*, const char*> cases[] = {
      {"page label=x", "more than one word"},
      {"nocollate", "a bare name read as another option"},
  };
  for (const auto& [word, problem] : cases) {
    SCOPED_TRACE(word);
    host.job_options = {"media=A4", word};
    harness::MessageCapture messages;
    EXPECT_EQ(driver_->SubmitJob(p1_, file_.c_str(), nullptr, 1, 50), 0);
    EXPECT_EQ(messages.messages(), std::vector<std::string>{std::string("Job option '") + word +
                                                            "' cannot be passed on (" + problem +
                                                            "): the job is not printed."});
  }
  driver_->ReadJobs(p1_);
  EXPECT_EQ(driver_->CountJobs(p1_), 0);
  EXPECT_EQ(rig_.AccessLogCount("Print-Job") + rig_.AccessLogCount("Create-Job"), 0);
}

// lp could carry a password option only as "-o" on its command line, which
// every local user can read: the job is refused with a message that names
// the option and never its value, and nothing reaches the server.
TEST_F(CupsSubmitServer, LpRefusesAJobWithAPasswordOption) {
  PlanetpressHost host;
  driver_->SetOption("submit-with-ipp", "false");
  host.job_options = {"media=A4"};
  host.passwords = {"EFAccountNum=4711"};
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->SubmitJob(p1_, file_.c_str(), nullptr, 1, 50), 0);
  EXPECT_EQ(messages.messages(),
            std::vector<std::string>{"Job option 'EFAccountNum' cannot be passed on (a password, "
                                     "which would show on a command line): the job is not "
                                     "printed."});
  driver_->ReadJobs(p1_);
  EXPECT_EQ(driver_->CountJobs(p1_), 0);
  EXPECT_EQ(rig_.AccessLogCount("Print-Job") + rig_.AccessLogCount("Create-Job"), 0);
}

TEST_F(CupsSubmitServer, LpPriorityBelowOneIsClampedToo) {
  PlanetpressHost host;
  driver_->SetOption("submit-with-ipp", "false");
  ASSERT_EQ(driver_->SubmitJob(p1_, file_.c_str(), nullptr, 1, -5), 1);
  const int id = OnlyJob();
  ASSERT_GT(id, 0);
  EXPECT_EQ(JobAttribute(id, "job-priority"), "1");
}

// lpoptions writes $HOME/.cups/lpoptions.
TEST_F(CupsSubmitServer, UserOptionsAreStoredWithTheRealLpoptions) {
  const std::string home = harness::ScratchDir("home");
  const char* old_home = getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  const std::string stored = home + "/.cups/lpoptions";
  const char* first[] = {"media=A4", "sides=two-sided-long-edge"};
  EXPECT_EQ(driver_->SetUserOptions(p1_, 2, first), 1);
  EXPECT_EQ(harness::FileExists(stored) ? harness::ReadFile(stored) : "(none)",
            "Dest p1 media=A4 sides=two-sided-long-edge\n");
  const char* second[] = {"media=Letter"};
  EXPECT_EQ(driver_->SetUserOptions(p1_, 1, second), 1);
  EXPECT_NE(harness::ReadFile(stored).find("Dest p1 media=Letter"), std::string::npos);
  setenv("HOME", saved_home.c_str(), 1);
}

// lpoptions writes a value with "#" as it is, and the client library reads
// the rest of the line as a comment: the option is not stored as asked.
TEST_F(CupsSubmitServer, AnOptionStoredAsAnotherIsNotReportedStored) {
  const std::string home = harness::ScratchDir("home");
  const cups_testing::ScopedEnv home_env("HOME", home);
  const std::string stored = home + "/.cups/lpoptions";
  std::filesystem::create_directories(home + "/.cups");
  harness::WriteFile(stored, "Dest p1 media=A4\n");
  const char* options[] = {"page-label=draft#2"};
  harness::MessageCapture messages;
  EXPECT_EQ(driver_->SetUserOptions(p1_, 1, options), 0);
  EXPECT_EQ(messages.messages(),
            std::vector<std::string>{"lpoptions did not store the options of p1\n"});
  EXPECT_EQ(harness::ReadFile(stored), "Dest p1 media=A4\n");
}

// Without HOME, lpoptions keeps the user's options in the home the password
// database gives: that is the file checked (root's home here is changed in
// the sandbox's own /etc).
TEST_F(CupsSubmitServer, WithoutHomeTheFileIsInThePasswordDatabasesHome) {
  harness::FreshEtc();
  const std::string home = harness::ScratchDir("home");
  std::string passwd = harness::ReadFile("/etc/passwd");
  const size_t line = passwd.starts_with("root:") ? 0 : passwd.find("\nroot:");
  ASSERT_NE(line, std::string::npos) << passwd;
  size_t field = line == 0 ? 0 : line + 1;
  for (int i = 0; i < 5; ++i) field = passwd.find(':', field) + 1;
  passwd.replace(field, passwd.find(':', field) - field, home);
  harness::WriteFile("/etc/passwd", passwd);
  {
    const cups_testing::ScopedEnv no_home("HOME");
    harness::MessageCapture messages;
    EXPECT_EQ(driver_->SetUserDefaultQueue(p1_), 1);
    EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
  }
  EXPECT_EQ(harness::FileExists(home + "/.cups/lpoptions")
                ? harness::ReadFile(home + "/.cups/lpoptions")
                : "(none)",
            "Default p1\n");
}

// What lpoptions writes to standard error reaches the message as one line,
// its first bytes only, and a program that writes more than a pipe holds
// is not held up by it.
TEST(CupsUserOptions, LpoptionsWordsAreBoundedAndOnOneLine) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  // A stand-in: the real lpoptions never says that much.
  const std::string dir = harness::ScratchDir("lpoptions");
  const cups_testing::ScopedEnv home_env("HOME", harness::ScratchDir("home"));
  const std::string program =
      cups_testing::Script(dir + "/lpoptions",
                           "printf 'first\\nsecond\\033[2J' >&2\n"
                           "head -c 200000 /dev/zero | tr '\\0' x >&2\nexit 1\n");
  auto driver = cups_testing::LpoptionsDriver(program);
  // A program held up by its own output would be ended at the deadline.
  driver->SetOption("timeout", "5");
  CupsQueue queue;
  queue.name = "p1";
  harness::MessageCapture messages;
  EXPECT_EQ(driver->SetUserDefaultQueue(&queue), 0);
  const std::string words = "first?second?[2J";
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0],
            "lpoptions did not store p1 as the user's default queue: " + words +
                std::string(kServerProgramErrorBytes - words.size(), 'x') + "\n");
}

// The real lpoptions takes any option text, so a stand-in program shows the
// order: the user's stored options are removed (-x) only once lpoptions has
// accepted the new ones, tried in a home of its own. It stores "media=A4"
// as lpoptions would.
TEST(CupsUserOptions, StoredOptionsGoOnlyOnceTheNewOnesAreAccepted) {
  if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
  const std::string dir = harness::ScratchDir("lpoptions");
  const std::string log = dir + "/calls";
  const cups_testing::ScopedEnv home_env("HOME", harness::ScratchDir("home"));
  const char* home = getenv("HOME");
  const std::string program = cups_testing::Script(
      dir + "/lpoptions",
      "[ \"$HOME\" = '" + std::string(home ? home : "") +
          "' ] && where=home || where=trial\n"
          "echo \"$where $*\" >> '" +
          log +
          "'\n"
          "mkdir -p \"$HOME/.cups\"; f=\"$HOME/.cups/lpoptions\"\n"
          "case \"$*\" in *refuse=me*) echo refused >&2; exit 1;;\n"
          "  *' -x '*) : > \"$f\";; *media=A4) echo 'Dest p1 media=A4' > \"$f\";;\n"
          "esac\nexit 0\n");
  auto driver = cups_testing::LpoptionsDriver(program);
  CupsQueue queue;
  queue.name = "p1";
  struct Case {
    std::vector<const char*> options;
    int result;
    std::vector<std::string> calls;
    std::string after;  // the user's file
  } cases[] = {
      {{"media=A4", "refuse=me"},
       0,
       {"trial -h 127.0.0.1:1 -x p1", "trial -h 127.0.0.1:1 -p p1 -o media=A4 -o refuse=me"},
       "Dest p1 media=Letter\n"},
      // Taken, but neither stored nor in its listing of the queue's options:
      // as refused.
      {{"media=A3"},
       0,
       {"trial -h 127.0.0.1:1 -x p1", "trial -h 127.0.0.1:1 -p p1 -o media=A3",
        "trial -h 127.0.0.1:1 -p p1"},
       "Dest p1 media=Letter\n"},
      {{"media=A4"},
       1,
       {"trial -h 127.0.0.1:1 -x p1", "trial -h 127.0.0.1:1 -p p1 -o media=A4"},
       "Dest p1 media=A4\n"},
      {{}, 1, {"trial -h 127.0.0.1:1 -x p1", "trial -h 127.0.0.1:1 -p p1"}, ""},
      // Texts lpoptions would read as other options: not even tried.
      {{"media=A4", "page label=x"}, 0, {}, "Dest p1 media=Letter\n"},
      {{"nocollate"}, 0, {}, "Dest p1 media=Letter\n"},
  };
  const std::string stored = std::string(home) + "/.cups/lpoptions";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "" : c.options.back());
    unlink(log.c_str());
    std::filesystem::create_directories(std::string(home) + "/.cups");
    harness::WriteFile(stored, "Dest p1 media=Letter\n");
    harness::MessageCapture messages;
    EXPECT_EQ(driver->SetUserOptions(&queue, static_cast<int>(c.options.size()), c.options.data()),
              c.result);
    // lpoptions only ever works on a copy.
    EXPECT_EQ(cups_testing::FileLines(log), c.calls);
    EXPECT_EQ(messages.messages().size(), c.result == 1 ? 0u : 1u);
    EXPECT_EQ(harness::ReadFile(stored), c.after);
  }
}

}  // namespace
