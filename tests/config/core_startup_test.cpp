// Start-up and shut-down of the core library, run for real in a child
// program whose exit runs the shut-down.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/scramble.h"
#include "harness/run.h"
#include "harness/sandbox.h"

namespace {

const char kXmlHead[] = "<?xml version=\"1.0\"?>\n";
const char kFatal[] = "FATAL: Could not configure the printing system backend!\n";

class CoreStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox";
    harness::FreshEtc();
    install_ = harness::ScratchDir("install");
    home_ = harness::ScratchDir("home");
    config_dir_ = harness::ScratchDir("config");
    log_ = harness::ScratchDir("log") + "/calls";
    harness::WriteFile("/etc/tessarin.conf", std::string(kXmlHead) +
                                                 "<tessarin version=\"1.0\"><lumivex path=\"" +
                                                 install_ + "\"/></tessarin>\n");
  }

  std::string ConfigPath() const { return config_dir_ + "/printers.cfg"; }
  std::string SavedPath() const { return install_ + "/tessarinprinter.cfg"; }
  std::string UserPath() const { return home_ + "/.tessarinprintrc"; }

  void WriteConfig(const std::string& body) { harness::WriteFile(ConfigPath(), body); }

  harness::RunResult Start(std::vector<std::string> args, std::vector<std::string> env = {},
                           const std::function<void(harness::RunOptions&)>& adjust = {}) {
    harness::RunOptions options;
    options.argv = {harness::TestProgram("core_startup")};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = {"LUMIVEX_CONFIG=" + ConfigPath(), "HOME=" + home_, "TEST_DRIVER_LOG=" + log_,
                   "TEST_DRIVER_QUEUES=a,b"};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.unset = {"LC_ALL", "LC_MESSAGES", "LANG", "LOGDIR"};
    options.stdin_is_null = true;
    options.timeout_ms = 20000;
    if (adjust) adjust(options);
    harness::RunResult result = harness::Run(options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result;
  }

  std::string Calls() const {
    return harness::FileExists(log_) ? harness::ReadFile(log_) : std::string();
  }

  std::string install_, home_, config_dir_, log_;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(CoreStartupTest, SystemAttributeSelectsTheDriver) {
  struct Case {
    const char* attribute;  // nullptr: no attribute
    int id;
    bool selected;
  };
  const Case cases[] = {
      {"cups", 1, true},   {"CUPS", 1, true},  {"LPRng", 2, true},    {"lprng", 2, true},
      {"bsd", 3, true},    {"BsD", 3, true},   {"gnu", 4, false},     {"solaris", 5, false},
      {"hpux", 6, false},  {"aix", 7, false},  {"aix-enq", 8, false}, {"irix", 9, false},
      {"sco", 10, false},  {"PDQ", 11, false}, {"lpr", 0, false},     {"", 0, false},
      {nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute ? c.attribute : "(no attribute)");
    unlink(log_.c_str());
    std::string system = c.attribute ? std::string(" system=\"") + c.attribute + "\"" : "";
    WriteConfig("<lumivex" + system + "/>");
    harness::RunResult run = Start({"config=" + ConfigPath()});
    EXPECT_TRUE(Has(run.out, "system=" + std::to_string(c.id) + "\n")) << run.out;
    if (c.selected) {
      EXPECT_TRUE(Has(run.out, "init=1\n"));
      EXPECT_EQ(Calls(), "Init\nOpen 0\nClose\nexit\n");
      EXPECT_FALSE(Has(run.err, kFatal));
    } else {
      EXPECT_TRUE(Has(run.out, "init=0\n"));
      EXPECT_EQ(run.err, kFatal);
      EXPECT_EQ(Calls(), "exit\n");
    }
  }
}

TEST_F(CoreStartupTest, MissingOrBrokenConfigurationStops) {
  harness::RunResult run = Start({});
  EXPECT_TRUE(Has(run.out, "init=0\n"));
  EXPECT_TRUE(Has(run.err, "Failed to parse XML file: " + ConfigPath() + "\n"));
  EXPECT_EQ(Calls(), "exit\n");

  WriteConfig("<lumivex system=\"cups\"");
  run = Start({});
  EXPECT_TRUE(Has(run.out, "init=0\n"));
  EXPECT_TRUE(Has(run.err, "Failed to parse XML file: " + ConfigPath() + "\n"));
}

TEST_F(CoreStartupTest, CallOrderOfTheDriversLife) {
  WriteConfig(
      "<lumivex system=\"lprng\">"
      "<option name=\"address\" value=\"h1\"/>"
      "<printer queue=\"b\" ppd=\"b.ppd\"/>"
      "<option name=\"secret\" encvalue=\"" +
      *lumivex::ScrambleValue("s3", "secret") +
      "\"/>"
      "<printer queue=\"x\" ppd=\"x.ppd\"/>"
      "<printer queue=\"a\" ppd=\"a.ppd\"/>"
      "<option name=\"port\" value=\"1\"/>"
      "</lumivex>");
  harness::WriteFile(UserPath(),
                     "<lumivex version=\"2.5.6\"><option name=\"port\" value=\"2\"/>"
                     "<printer queue=\"a\"/><printer queue=\"b\"/></lumivex>");
  harness::RunResult run = Start({"user=1", "open=1"});
  EXPECT_TRUE(Has(run.out, "init=1\n"));
  EXPECT_EQ(Calls(),
            "Init\n"
            "SetOption address=h1\n"
            "SetOption secret=s3\n"
            "SetOption port=1\n"
            "SetOption port=2\n"
            "Open 1\n"
            "FindQueue b\n"
            "FindQueue x\n"
            "FindQueue a\n"
            "Close\n"
            "exit\n");
}

TEST_F(CoreStartupTest, PrintersStandInReverseDocumentOrder) {
  WriteConfig(
      "<lumivex system=\"bsd\">"
      "<printer queue=\"a\" ppd=\"ppd/C/x.ppd\"/>"
      "<printer ppd=\"/usr/share/q.ppd\"/>"
      "<printer queue=\"b\" ppd=\"/usr/share/x.ppd\"/>"
      "<printer queue=\"noppd\"/>"
      "<printer queue=\"c\" ppd=\"c.ppd\"/>"
      "<Printer queue=\"wrong-case\" ppd=\"w.ppd\"/>"
      "</lumivex>");
  harness::RunResult run = Start({});
  EXPECT_TRUE(Has(run.out, "count=3\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "printer c queue=0 ppd=" + install_ +
                               "/c.ppd user=0\n"
                               "printer b queue=1 ppd=/usr/share/x.ppd user=0\n"
                               "printer a queue=1 ppd=" +
                               install_ + "/ppd/C/x.ppd user=0\n"))
      << run.out;
  // The two elements that cannot make a printer are skipped with a warning.
  EXPECT_EQ(run.err,
            "Warning: skipping a printer without a queue or PPD file.\n"
            "Warning: skipping a printer without a queue or PPD file.\n");
  // Nothing changed, so nothing is written.
  EXPECT_FALSE(harness::FileExists(SavedPath()));
}

// With require-queue, printers whose queue the driver does not list go,
// unless the print system is failing or could not be opened.
TEST_F(CoreStartupTest, RequireQueuePrunesOnlyOnTheDriversWord) {
  const std::string config =
      "<lumivex system=\"cups\">"
      "<printer queue=\"a\" ppd=\"a.ppd\"/>"
      "<printer queue=\"gone\" ppd=\"g.ppd\"><option name=\"copies\" value=\"2\"/></printer>"
      "</lumivex>";
  struct Case {
    const char* name;
    std::vector<std::string> env;
    const char* printers;
    bool saved;
    const char* calls;
  };
  const Case cases[] = {
      {"pruned",
       {},
       "printer a queue=1",
       true,
       "Init\nOpen 0\nFindQueue a\nFindQueue gone\nClose\nexit\n"},
      {"print system failing",
       {"TEST_DRIVER_FAIL=1"},
       "printer gone queue=0 ppd=",
       false,
       "Init\nOpen 0\nFindQueue a\nFindQueue gone\nClose\nexit\n"},
      {"open failed",
       {"TEST_DRIVER_OPEN=0"},
       "printer gone queue=0 ppd=",
       false,
       "Init\nOpen 0\nFindQueue a\nFindQueue gone\nexit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(log_.c_str());
    unlink(SavedPath().c_str());
    WriteConfig(config);
    harness::RunResult run = Start({"require=1"}, c.env);
    EXPECT_TRUE(Has(run.out, c.printers)) << run.out;
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(harness::FileExists(SavedPath()), c.saved);
    if (c.saved) {
      EXPECT_EQ(harness::ReadFile(SavedPath()), std::string(kXmlHead) +
                                                    "<lumivex system=\"cups\">\n"
                                                    "  <printer queue=\"a\" ppd=\"a.ppd\"/>\n"
                                                    "</lumivex>\n");
    }
    EXPECT_EQ(harness::ReadFile(ConfigPath()), config);  // the read path is not written
  }
}

TEST_F(CoreStartupTest, WithoutRequireQueueUnknownPrintersStayWithoutQueue) {
  WriteConfig("<lumivex system=\"cups\"><printer queue=\"gone\" ppd=\"g.ppd\"/></lumivex>");
  harness::RunResult run = Start({});
  EXPECT_TRUE(Has(run.out, "printer gone queue=0")) << run.out;
  EXPECT_FALSE(harness::FileExists(SavedPath()));
}

TEST_F(CoreStartupTest, PerUserVersionIsRaisedBelowTwoFive) {
  struct Case {
    const char* version;  // nullptr: no attribute
    const char* after;
  };
  const Case cases[] = {{"2.4.9", "2.5.6"},
                        {"2.5", "2.5"},
                        {"2.5.1", "2.5.1"},
                        {nullptr, "2.5.6"},
                        {"1.9", "2.5.6"},
                        {"3.0", "3.0"},
                        // Numbers beyond int read with bounds, never overflowing.
                        {"99999999.1", "99999999.1"},
                        {"99999999999999999999.0", "99999999999999999999.0"},
                        {"-99999999.99999999", "2.5.6"}};
  WriteConfig("<lumivex system=\"cups\"><printer queue=\"a\" ppd=\"a.ppd\"/></lumivex>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "(none)");
    std::string version = c.version ? std::string(" version=\"") + c.version + "\"" : "";
    std::string user = "<lumivex" + version + "><printer queue=\"a\"/></lumivex>";
    harness::WriteFile(UserPath(), user);
    harness::RunResult run = Start({"user=1"});
    EXPECT_TRUE(Has(run.out, std::string("user-version=") + c.after + "\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "printer a queue=1 ppd=" + install_ + "/a.ppd user=1\n"));
    EXPECT_FALSE(Has(run.err, "runtime error")) << run.err;
    // Raising the version alone does not make the file worth saving.
    EXPECT_EQ(harness::ReadFile(UserPath()), user);
  }
}

TEST_F(CoreStartupTest, PerUserDocumentIsBoundToThePrinters) {
  WriteConfig(
      "<lumivex system=\"cups\"><printer queue=\"a\" ppd=\"a.ppd\"/>"
      "<printer queue=\"b\" ppd=\"b.ppd\"/></lumivex>");
  harness::WriteFile(UserPath(),
                     "<lumivex version=\"2.4\"><printer queue=\"zz\"/>"
                     "<printer queue=\"a\"><option name=\"copies\" value=\"3\"/></printer>"
                     "</lumivex>");
  harness::RunResult run = Start({"user=1"});
  EXPECT_TRUE(Has(run.out, "printer b queue=1 ppd=" + install_ +
                               "/b.ppd user=1\n"
                               "printer a queue=1 ppd=" +
                               install_ + "/a.ppd user=1\n"))
      << run.out;
  EXPECT_EQ(harness::ReadFile(UserPath()), std::string(kXmlHead) +
                                               "<lumivex version=\"2.5.6\">\n"
                                               "  <printer queue=\"a\">\n"
                                               "    <option name=\"copies\" value=\"3\"/>\n"
                                               "  </printer>\n"
                                               "  <printer queue=\"b\"/>\n"
                                               "</lumivex>\n");
}

TEST_F(CoreStartupTest, NewPerUserDocumentHoldsEveryPrinter) {
  WriteConfig(
      "<lumivex system=\"cups\"><printer queue=\"a\" ppd=\"a.ppd\"/>"
      "<printer queue=\"b\" ppd=\"b.ppd\"/></lumivex>");
  harness::RunResult run = Start({"user=1"});
  EXPECT_TRUE(Has(run.out, "user-version=2.5.6\n")) << run.out;
  EXPECT_EQ(harness::ReadFile(UserPath()), std::string(kXmlHead) +
                                               "<lumivex version=\"2.5.6\">\n"
                                               "  <printer queue=\"b\">\n\t</printer>\n"
                                               "  <printer queue=\"a\">\n\t</printer>\n"
                                               "</lumivex>\n");
  // Without per-user mode no per-user document is made.
  unlink(UserPath().c_str());
  run = Start({});
  EXPECT_FALSE(Has(run.out, "user-version="));
  EXPECT_FALSE(harness::FileExists(UserPath()));
}

TEST_F(CoreStartupTest, LetterOrA4FollowsTheLanguage) {
  struct Case {
    const char* lang;      // nullptr: no language variable
    const char* ppd_dirs;  // installed ppd/<language> directories, comma separated
    int letter;
  };
  const Case cases[] = {
      {nullptr, "", 1},
      {"C", "", 1},
      {"POSIX", "", 1},
      {"en_US.UTF-8", "", 1},
      {"en_US.UTF-8", "en_US", 1},
      {"de_DE.UTF-8", "de", 0},
      {"de_DE", "de_DE", 0},
      {"de_DE.UTF-8", "", 1},
      {"pt_BR", "pt", 0},
      {"pt_BR", "pt_BR", 1},
      {"en_GB.UTF-8", "en_GB", 0},
  };
  WriteConfig("<lumivex system=\"cups\"/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang ? c.lang : "(unset)") + " with " + c.ppd_dirs);
    std::string ppd = install_ + "/ppd";
    std::filesystem::remove_all(ppd);
    mkdir(ppd.c_str(), 0755);
    std::string dirs = c.ppd_dirs;
    for (size_t start = 0; start < dirs.size();) {
      size_t end = dirs.find(',', start);
      if (end == std::string::npos) end = dirs.size();
      mkdir((ppd + "/" + dirs.substr(start, end - start)).c_str(), 0755);
      start = end + 1;
    }
    std::vector<std::string> env;
    if (c.lang) env.push_back(std::string("LANG=") + c.lang);
    harness::RunResult run = Start({}, env);
    EXPECT_TRUE(Has(run.out, "letter=" + std::to_string(c.letter) + "\n")) << run.out;
  }
}

TEST_F(CoreStartupTest, ExitSavesWhatChangedUnderTheInstallDirectory) {
  const std::string config =
      "<lumivex system=\"lprng\" version=\"2.5.6\"><option name=\"a\" value=\"1\"/>"
      "<printer queue=\"a\" ppd=\"a.ppd\"/></lumivex>";
  WriteConfig(config);
  harness::RunResult run = Start({"set-global=address=h2", "setting=note=kept"},
                                 {"TEST_DRIVER_PROBE=/etc/tessarin.conf:kept"});
  EXPECT_TRUE(Has(run.out, "init=1\n"));
  EXPECT_EQ(harness::ReadFile(SavedPath()), std::string(kXmlHead) +
                                                "<lumivex system=\"lprng\" version=\"2.5.6\">\n"
                                                "  <option name=\"a\" value=\"1\"/>\n"
                                                "  <printer queue=\"a\" ppd=\"a.ppd\"/>\n"
                                                "  <option name=\"address\" value=\"h2\"/>\n"
                                                "</lumivex>\n");
  EXPECT_EQ(harness::ReadFile(ConfigPath()), config);
  // The settings are saved at exit too, before the driver closes (the driver
  // found them in the file when it closed).
  EXPECT_TRUE(Has(harness::ReadFile("/etc/tessarin.conf"), "name=\"note\" value=\"kept\""));
  EXPECT_EQ(Calls(),
            "Init\nSetOption a=1\nOpen 0\nFindQueue a\nSetOption address=h2\n"
            "Close found\nexit\n");
}

TEST_F(CoreStartupTest, NothingIsSavedWithAutosaveOffOrAfterAFailedOpen) {
  WriteConfig("<lumivex system=\"lprng\"/>");
  harness::RunResult run = Start({"set-global=address=h2", "autosave=0", "setting=note=kept"},
                                 {"TEST_DRIVER_PROBE=/etc/tessarin.conf:kept"});
  EXPECT_TRUE(Has(run.out, "init=1\n"));
  EXPECT_FALSE(harness::FileExists(SavedPath()));
  // Freeing the settings still saves them, and does so before the driver closes.
  EXPECT_TRUE(Has(Calls(), "Close found\nexit\n")) << Calls();

  unlink(log_.c_str());
  run = Start({"set-global=address=h2", "setting=other=lost"}, {"TEST_DRIVER_OPEN=0"});
  EXPECT_TRUE(Has(run.out, "init=0\n"));
  EXPECT_FALSE(harness::FileExists(SavedPath()));
  EXPECT_FALSE(Has(harness::ReadFile("/etc/tessarin.conf"), "lost"));
  EXPECT_EQ(Calls(), "Init\nOpen 0\nSetOption address=h2\nexit\n");  // never closed
}

// The configuration is read from a regular file only: "-" is a file name,
// never standard input (the job data of an output program), and a FIFO or a
// device is refused rather than waited on.
TEST_F(CoreStartupTest, ConfigurationIsReadOnlyFromARegularFile) {
  const std::string usable =
      "<lumivex system=\"cups\"><printer queue=\"a\" ppd=\"a.ppd\"/></lumivex>";
  const std::string fifo = config_dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string path;
    bool not_regular;
  };
  const Case cases[] = {{"-", false}, {fifo, true}, {config_dir_, true}, {"/dev/zero", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    harness::RunResult run = Start({"config=" + c.path}, {}, [&](harness::RunOptions& options) {
      options.stdin_is_null = false;
      options.stdin_data = usable;  // what "-" would have read
      options.cwd = config_dir_;
    });
    EXPECT_TRUE(Has(run.out, "init=0\n")) << run.out;
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(Has(run.err, "Failed to parse XML file: " + c.path + "\n")) << run.err;
    EXPECT_EQ(Has(run.err, "Unable to read " + c.path +
                               ": the configuration is read only from a regular file.\n"),
              c.not_regular)
        << run.err;
  }
  // A link to a regular file is followed.
  WriteConfig(usable);
  const std::string link = config_dir_ + "/link.cfg";
  ASSERT_EQ(symlink(ConfigPath().c_str(), link.c_str()), 0);
  EXPECT_TRUE(Has(Start({"config=" + link}).out, "init=1\n"));
}

TEST_F(CoreStartupTest, MalformedPerUserFileIsReportedAndLeftAlone) {
  WriteConfig("<lumivex system=\"cups\"><printer queue=\"a\" ppd=\"a.ppd\"/></lumivex>");
  const std::string broken =
      "<lumivex version=\"2.5.6\"><printer queue=\"a\"><option name=\"copies\"";
  harness::WriteFile(UserPath(), broken);
  harness::RunResult run = Start({"user=1", "set-global=x=1"});
  EXPECT_TRUE(Has(run.out, "init=1\n"));
  EXPECT_TRUE(Has(run.out, "printer a queue=1 ppd=" + install_ + "/a.ppd user=0\n")) << run.out;
  EXPECT_TRUE(Has(run.err, "Failed to parse XML file: " + UserPath() + "\n")) << run.err;
  EXPECT_EQ(harness::ReadFile(UserPath()), broken);
  EXPECT_TRUE(harness::FileExists(SavedPath()));  // the global change is saved all the same
}

// An unprivileged run with no system settings file asks for no change there,
// so nothing is said; a change it asked for is reported once.
TEST_F(CoreStartupTest, MissingSystemSettingsAreReportedOnlyForAChangeAndOnce) {
  unlink("/etc/tessarin.conf");
  WriteConfig("<lumivex system=\"cups\"/>");
  const std::string log = harness::ScratchDir("nobody", true) + "/calls";
  auto as_nobody = [](harness::RunOptions& options) { options.as_nobody = true; };
  harness::RunResult run = Start({}, {"TEST_DRIVER_LOG=" + log}, as_nobody);
  EXPECT_TRUE(Has(run.out, "init=1\n"));
  EXPECT_EQ(run.err, "");
  run = Start({"setting=note=x"}, {"TEST_DRIVER_LOG=" + log}, as_nobody);
  EXPECT_EQ(run.err, "Unable to save configuration file: /etc/tessarin.conf\n");
  EXPECT_FALSE(harness::FileExists("/etc/tessarin.conf"));
}

// What one run saves, the next run reads back exactly: a value in another
// codeset, paths with "%41" in them (libxml2 would take them for "A"), and
// writable files in directories the user cannot write.
TEST_F(CoreStartupTest, SavedFilesReadBackAtTheNextStart) {
  const std::string base = harness::ScratchDir("percent");
  const std::string install = base + "/i%41x";
  const std::string home = base + "/h%41y";
  for (const std::string& dir : {install, home, base + "/iAx", base + "/hAy"})
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  harness::WriteFile("/etc/tessarin.conf", std::string(kXmlHead) +
                                               "<tessarin version=\"1.0\"><lumivex path=\"" +
                                               install + "\"/></tessarin>\n");
  WriteConfig("<lumivex system=\"cups\"><printer queue=\"a\" ppd=\"a.ppd\"/></lumivex>");
  const std::vector<std::string> env = {"HOME=" + home};
  harness::RunResult run = Start(
      {"user=1", "set-global=note=caf\xe9", "setting=paper=A\xb4", "user-setting=n\xe9=1"}, env);
  EXPECT_TRUE(Has(run.out, "init=1\n"));
  EXPECT_EQ(run.err, "");
  const std::string saved = install + "/tessarinprinter.cfg";
  EXPECT_EQ(harness::ReadFile(saved), std::string(kXmlHead) +
                                          "<lumivex system=\"cups\">\n"
                                          "  <printer queue=\"a\" ppd=\"a.ppd\"/>\n"
                                          "  <option name=\"note\" value=\"caf&#xE9;\"/>\n"
                                          "</lumivex>\n");
  EXPECT_TRUE(Has(harness::ReadFile(home + "/.tessarinprintrc"), "<printer queue=\"a\">"));
  EXPECT_TRUE(harness::ListDir(base + "/iAx").empty());
  EXPECT_TRUE(harness::ListDir(base + "/hAy").empty());

  run = Start({"config=" + saved, "user=1", "show-global=note", "show-setting=paper",
               "show-setting=n\xc3\xa9"},
              env);
  EXPECT_TRUE(Has(run.out, "init=1\n"));
  EXPECT_TRUE(Has(run.out, "printer a queue=1 ppd=" + install + "/a.ppd user=1\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "note=caf\xc3\xa9\npaper=A\xc2\xb4\nn\xc3\xa9=1\n")) << run.out;
  EXPECT_EQ(run.err, "");

  // Run by a user who may write the files but not their directories.
  chmod("/etc/tessarin.conf", 0666);
  chmod(saved.c_str(), 0666);
  const std::string log = harness::ScratchDir("nobody", true) + "/calls";
  run = Start({"config=" + saved, "set-global=note=cr\xe8me", "setting=paper=Letter"},
              {"TEST_DRIVER_LOG=" + log},
              [](harness::RunOptions& options) { options.as_nobody = true; });
  EXPECT_TRUE(Has(run.out, "init=1\n"));
  EXPECT_EQ(run.err, "");
  run = Start({"config=" + saved, "show-global=note", "show-setting=paper"}, env);
  EXPECT_TRUE(Has(run.out, "note=cr\xc3\xa8me\npaper=Letter\n")) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(harness::ListDir(install), std::vector<std::string>{"tessarinprinter.cfg"});
}

}  // namespace

namespace {

const char kPageSizePpd[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*ModelName: \"Reload\"\n*NickName: \"Reload\"\n"
    "*OpenUI *PageSize: PickOne\n*DefaultPageSize: Letter\n*PageSize Letter: \"l\"\n"
    "*PageSize A4: \"a\"\n*PageSize Legal: \"g\"\n*CloseUI: *PageSize\n";

// The program's "bound" lines before its reload and after it.
std::pair<std::string, std::string> BoundLines(const std::string& out) {
  std::pair<std::string, std::string> lines;
  std::string* into = &lines.first;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    end = end == std::string::npos ? out.size() : end + 1;
    std::string line = out.substr(start, end - start);
    if (line.starts_with("reload=")) into = &lines.second;
    if (line.starts_with("bound ")) *into += line;
    start = end;
  }
  return lines;
}

// A reload binds the printers as start-up made them: the same records, each
// with the same global and per-user element.
TEST_F(CoreStartupTest, ReloadKeepsEveryRecordOnItsElements) {
  struct Case {
    const char* name;
    const char* printers;  // the global document's children
    const char* user;      // the per-user document's children, nullptr: none
    const char* bound;     // the records before the save and after the reload
  };
  const Case cases[] = {
      {"two elements for one queue",
       "<printer queue=\"lp\" ppd=\"one.ppd\"><option name=\"PageSize\" value=\"A4\"/></printer>"
       "<printer queue=\"lp\" ppd=\"two.ppd\"><option name=\"PageSize\" "
       "value=\"Legal\"/></printer>",
       nullptr,
       "bound lp ppd=two.ppd global=PageSize=Legal user=(none) PageSize=Legal\n"
       "bound lp ppd=one.ppd global=PageSize=A4 user=(none) PageSize=A4\n"},
      {"an element without ppd makes no record",
       "<printer queue=\"lp\" ppd=\"one.ppd\"><option name=\"PageSize\" value=\"A4\"/></printer>"
       "<printer queue=\"lp\"><option name=\"PageSize\" value=\"Legal\"/></printer>",
       nullptr, "bound lp ppd=one.ppd global=PageSize=A4 user=(none) PageSize=A4\n"},
      {"the user's element stays with its record",
       "<printer queue=\"lp\" ppd=\"one.ppd\"/><printer queue=\"lp\" ppd=\"two.ppd\"/>"
       "<printer queue=\"a\" ppd=\"one.ppd\"/>",
       "<printer queue=\"lp\"><option name=\"PageSize\" value=\"Legal\"/></printer>"
       "<printer queue=\"a\"><option name=\"PageSize\" value=\"A4\"/></printer>",
       "bound a ppd=one.ppd global= user=PageSize=A4 PageSize=A4\n"
       "bound lp ppd=two.ppd global= user=PageSize=Legal PageSize=Legal\n"
       "bound lp ppd=one.ppd global= user= PageSize=Letter\n"},
  };
  harness::WriteFile(install_ + "/one.ppd", kPageSizePpd);
  harness::WriteFile(install_ + "/two.ppd", kPageSizePpd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(SavedPath().c_str());
    unlink(UserPath().c_str());
    WriteConfig(std::string("<lumivex system=\"cups\">") + c.printers + "</lumivex>");
    if (c.user)
      harness::WriteFile(UserPath(),
                         std::string("<lumivex version=\"2.5.6\">") + c.user + "</lumivex>");
    harness::RunResult run =
        Start({c.user ? "user=1" : "user=0", "save-reload"}, {"TEST_DRIVER_QUEUES=a,lp"});
    EXPECT_TRUE(Has(run.out, "reload=1\n")) << run.out;
    auto [before, after] = BoundLines(run.out);
    EXPECT_EQ(before, c.bound);
    EXPECT_EQ(after, c.bound);
  }
}

// With the real BSD driver: when the printcap could not be read, the
// driver's list of queues says nothing, so neither the printers nor the
// user's options are pruned, not even those of a printer the configuration
// does not have, and nothing is saved.
TEST_F(CoreStartupTest, NoPruningWithoutTheListOfQueues) {
  const std::string config =
      "<lumivex system=\"bsd\">"
      "<printer queue=\"a\" ppd=\"a.ppd\"/>"
      "<printer queue=\"gone\" ppd=\"g.ppd\"><option name=\"copies\" value=\"2\"/></printer>"
      "</lumivex>";
  const std::string user =
      "<lumivex version=\"2.5.6\"><printer queue=\"gone\"><option name=\"copies\" value=\"4\"/>"
      "</printer><printer queue=\"a\"/><printer queue=\"other\"><option name=\"copies\" "
      "value=\"5\"/></printer></lumivex>";
  struct Case {
    const char* name;
    std::function<void()> printcap;
    bool pruned;
  };
  const Case cases[] = {
      {"the printcap lists the queues", [] { harness::WriteFile("/etc/printcap", "a:sh:\n"); },
       true},
      {"no printcap", [] {}, false},
      {"a directory", [] { mkdir("/etc/printcap", 0755); }, false},
      {"an include that is missing",
       [] { harness::WriteFile("/etc/printcap", "a:sh:\ninclude /etc/printcap.missing\n"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("/etc/printcap");
    c.printcap();
    unlink(SavedPath().c_str());
    WriteConfig(config);
    harness::WriteFile(UserPath(), user);
    harness::RunResult run =
        Start({"require=1", "user=1"}, {"TEST_DRIVER_REAL=1", "TEST_DRIVER_QUEUES="});
    EXPECT_TRUE(Has(run.out, "init=1\n")) << run.out;
    if (c.pruned) {
      EXPECT_TRUE(Has(run.out, "count=1\nprinter a queue=1")) << run.out;
      EXPECT_EQ(harness::ReadFile(SavedPath()), std::string(kXmlHead) +
                                                    "<lumivex system=\"bsd\">\n"
                                                    "  <printer queue=\"a\" ppd=\"a.ppd\"/>\n"
                                                    "</lumivex>\n");
      EXPECT_EQ(harness::ReadFile(UserPath()), std::string(kXmlHead) +
                                                   "<lumivex version=\"2.5.6\">\n"
                                                   "  <printer queue=\"a\"/>\n"
                                                   "</lumivex>\n");
    } else {
      EXPECT_TRUE(Has(run.out, "count=2\nprinter gone queue=0 ppd=" + install_ + "/g.ppd user=1\n"))
          << run.out;
      EXPECT_TRUE(Has(run.out, "/a.ppd user=1\n")) << run.out;
      EXPECT_FALSE(harness::FileExists(SavedPath()));
      EXPECT_EQ(harness::ReadFile(UserPath()), user);
    }
    EXPECT_EQ(harness::ReadFile(ConfigPath()), config);
  }
}

}  // namespace
