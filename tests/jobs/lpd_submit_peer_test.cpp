// LPD job submission against the real LPRng and BSD lpd, each in a world of
// its own (harness/lpd_rig.h), through the real filter chain: the jobs
// arrive in the queue with their class, title and options.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/global_options.h"
#include "config/printer.h"
#include "harness/lpd_rig.h"
#include "harness/message_capture.h"
#include "harness/run.h"
#include "harness/sandbox.h"
#include "harness/spooler_args.h"
#include "jobs/backend_init.h"
#include "jobs/core_init.h"
#include "printsys/lpd/lpd_print_system.h"
#include "printsys/lpd/lpd_queue.h"
#include "printsys/print_system.h"
#include "printsys/printcap/printcap.h"
#include "printsys/queue_option_list.h"
#include "printsys/test_host.h"
#include "runtime/option_words.h"
#include "runtime/settings.h"

using namespace lumivex;
using harness::LpdKind;

namespace {

// The "if" filter never ends while the test runs, so that every job stays
// in the spool directory to be looked at.
const char kPrintcap[] = "lp|local:sd=/var/spool/lpd/lp:lp=/dev/null:if=/var/spool/lpd/slow:sh:\n";

class Host : public testing_driver::TestHost {
 public:
  std::vector<std::string> options;
  std::vector<std::string> passwords;
  std::vector<std::string> JobOptionArguments(Queue*) override { return options; }
  std::vector<std::string> JobPasswordOptions(Queue*) override { return passwords; }
};

// The spool directory's control files (name prefix "cf") and data files
// ("df"), each file's content in name order.
std::vector<std::string> SpoolFiles(const char* prefix) {
  std::vector<std::string> contents;
  for (const std::string& name : harness::ListDir("/var/spool/lpd/lp")) {
    if (name.starts_with(prefix))
      contents.push_back(harness::ReadFile("/var/spool/lpd/lp/" + name));
  }
  return contents;
}

// The lines of a control file that start with the letter.
std::vector<std::string> Lines(const std::string& control, char letter) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < control.size()) {
    size_t end = control.find('\n', start);
    if (end == std::string::npos) end = control.size();
    // BSD writes "Xvalue", LPRng's hold file "X=value".
    if (control[start] == letter) {
      const size_t skip = control.compare(start + 1, 1, "=") == 0 ? 2 : 1;
      lines.push_back(control.substr(start + skip, end - start - skip));
    }
    start = end + 1;
  }
  return lines;
}

// A queue whose "if" filter records the arguments lpd starts it with.
constexpr const char* kRecordingPrintcap =
    "lp|local:sd=/var/spool/lpd/lp:lp=/dev/null:if=/var/spool/lpd/args:\n";

// A queue whose "if" filter records the arguments of every job, each in a
// file "/tmp/jobargs.*.done" of its own, and lets the next job go.
constexpr const char* kEveryJobPrintcap =
    "lp|local:sd=/var/spool/lpd/lp:lp=/dev/null:if=/var/spool/lpd/every:\n";

// The names in /tmp that begin with the prefix.
std::vector<std::string> TmpNames(const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& name : harness::ListDir("/tmp"))
    if (name.starts_with(prefix)) names.push_back(name);
  return names;
}

// The arguments of count jobs that kEveryJobPrintcap's filter ran for, in
// no particular order, once they are all there (bounded); the records are
// removed.
std::vector<std::vector<std::string>> RecordedJobs(size_t count) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    names.clear();
    for (const std::string& name : TmpNames("jobargs."))
      if (name.ends_with(".done")) names.push_back(name);
    if (names.size() >= count) break;
    usleep(100000);
  }
  std::vector<std::vector<std::string>> jobs;
  for (const std::string& name : names) {
    const std::string text = harness::ReadFile("/tmp/" + name);
    std::vector<std::string> args;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      args.push_back(text.substr(start, end - start));
    }
    jobs.push_back(std::move(args));
    unlink(("/tmp/" + name).c_str());
  }
  return jobs;
}

// The user lpd names a job's filter with ("-n USER").
std::string JobUser(const std::vector<std::string>& args) {
  auto n = std::find(args.begin(), args.end(), "-n");
  return n != args.end() && n + 1 != args.end() ? *(n + 1) : "";
}

class LpdSubmitPeer : public testing::TestWithParam<LpdKind> {
 protected:
  void SetUp() override { REQUIRE_LPD_PEER(GetParam()); }
  bool lprng() const { return GetParam() == LpdKind::kLprng; }
  // Runs body with lpd started on the printcap; the library is started too
  // unless asked not to, as a program of the suite starts it.
  void RunWorld(const std::function<int()>& body, const char* printcap = kPrintcap,
                bool start_library = true) {
    harness::LpdWorldOptions options;
    options.printcap = printcap;
    options.queues = {"lp"};
    options.start_lpd = false;
    EXPECT_EQ(harness::RunInLpdWorld(
                  GetParam(), options,
                  [&] {
                    harness::WriteFile("/var/spool/lpd/slow", "#!/bin/sh\nsleep 600\n", 0755);
                    // Keeps the arguments lpd starts it with, one a line.
                    harness::WriteFile("/var/spool/lpd/args",
                                       "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done "
                                       ">/tmp/args.new\nmv /tmp/args.new /tmp/args\n"
                                       "cat >/dev/null\nsleep 600\n",
                                       0755);
                    harness::WriteFile("/var/spool/lpd/every",
                                       "#!/bin/sh\nf=$(mktemp /tmp/jobargs.XXXXXX) || exit 1\n"
                                       "for a; do printf '%s\\n' \"$a\"; done >\"$f\"\n"
                                       "mv \"$f\" \"$f.done\"\ncat >/dev/null\n",
                                       0755);
                    if (!harness::StartLpd(GetParam())) {
                      ADD_FAILURE() << "lpd did not start";
                      return 1;
                    }
                    if (start_library && !CoreInit(WriteConfig().c_str(), nullptr, 0, 0, 0, 0)) {
                      ADD_FAILURE() << "the library did not start";
                      return 1;
                    }
                    return body();
                  }),
              0);
  }
  // A configuration without printers on this kind of lpd.
  std::string WriteConfig() {
    const std::string config = harness::ScratchDir("core") + "/printers.cfg";
    harness::WriteFile(config, std::string("<?xml version=\"1.0\"?>\n<lumivex system=\"") +
                                   (lprng() ? "lprng" : "bsd") + "\"/>\n");
    return config;
  }
  PrintSystem& Driver() { return *CurrentPrintSystem(); }
  // The options the output program reads, under use-j, from the arguments
  // the real lpd started the recording filter of kRecordingPrintcap with
  // (those in *args, one a line); nullopt after a failure when it did not run.
  std::optional<queue_test::Options> OptionsTheFilterGets(std::string* args, bool use_j = true) {
    for (int i = 0; i < 100 && !harness::FileExists("/tmp/args"); ++i) usleep(100000);
    if (!harness::FileExists("/tmp/args")) {
      harness::RunResult q =
          harness::LpdTool({"/usr/bin/lpq", harness::LpdQueueArg(GetParam(), "lp")});
      ADD_FAILURE() << "the filter did not run: " << q.out << q.err;
      return std::nullopt;
    }
    *args = harness::ReadFile("/tmp/args");
    std::vector<std::string> list;
    for (size_t start = 0, end; start < args->size(); start = end + 1) {
      end = args->find('\n', start);
      list.push_back(args->substr(start, end - start));
    }
    return OptionsReadFrom(list, use_j);
  }
  // The options the output program reads when started with the arguments.
  queue_test::Options OptionsReadFrom(const std::vector<std::string>& list, bool use_j = true) {
    Queue* queue = Driver().FindQueue("lp");
    ClearQueueOptions(queue);
    Printer printer;
    printer.queue = queue;
    harness::SpoolerArgs argv(list);
    ApplyJobArguments(&printer, argv.argv(), lprng() ? kPrintSystemLprng : kPrintSystemBsd, use_j);
    return queue_test::OptionsOf(queue);
  }
  // Waits until count files of the kind are in the spool directory.
  static std::vector<std::string> WaitFor(const char* prefix, size_t count) {
    std::vector<std::string> files;
    for (int i = 0; i < 100 && (files = SpoolFiles(prefix)).size() < count; ++i) usleep(100000);
    return files;
  }
  // The control files: LPRng keeps what matters in its hold file. lpd
  // makes a file before it writes it: each is read once it holds lines and
  // has stopped changing.
  std::vector<std::string> Controls(size_t count) {
    WaitFor("df", count);
    const char* prefix = lprng() ? "hf" : "cf";
    std::vector<std::string> files = WaitFor(prefix, count);
    for (int i = 0; i < 100; ++i) {
      usleep(50000);
      std::vector<std::string> again = SpoolFiles(prefix);
      const bool written = std::none_of(again.begin(), again.end(),
                                        [](const std::string& file) { return file.empty(); });
      if (again == files && written) break;
      files = std::move(again);
    }
    return files;
  }
  // Submits "/tmp/notes" under the job name: the job's control file, or none
  // after the failure is reported.
  std::optional<std::string> SubmitNotes(const char* job_name) {
    harness::WriteFile("/tmp/notes", "plain words\n");
    Queue* queue = Driver().FindQueue("lp");
    SetQueueOption(queue, "job-name", job_name);
    EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/notes", nullptr, 1, 0), 1);
    std::vector<std::string> controls = Controls(1);
    if (controls.size() == 1) return controls[0];
    ADD_FAILURE() << "no job in the queue";
    return std::nullopt;
  }
};

TEST_P(LpdSubmitPeer, JobsArriveWithClassTitleAndOptions) {
  RunWorld([&] {
    Host host;
    host.options = {"PageSize=A4", "Duplex=None"};
    harness::WriteFile("/tmp/report.txt", "quarterly figures\n");
    Queue* queue = Driver().FindQueue("lp");
    EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/report.txt", nullptr, 2, 50), 1);
    std::vector<std::string> controls = Controls(1);
    if (controls.size() != 1) {
      std::string listing;
      for (const std::string& name : harness::ListDir("/var/spool/lpd/lp")) listing += name + " ";
      harness::RunResult q =
          harness::LpdTool({"/usr/bin/lpq", harness::LpdQueueArg(GetParam(), "lp")});
      ADD_FAILURE() << "no job in the queue: " << listing << q.out << q.err;
      return 1;
    }
    const std::string& cf = controls[0];
    EXPECT_EQ(Lines(cf, 'C'), std::vector<std::string>{"M"}) << cf;
    // The title: LPRng keeps it as such, BSD as the job name that lpq shows.
    EXPECT_EQ(Lines(cf, lprng() ? 'T' : 'J'), std::vector<std::string>{"report.txt"}) << cf;
    EXPECT_EQ(SpoolFiles("df"), std::vector<std::string>{"quarterly figures\n"});
    const std::string text = "PageSize=A4 Duplex=None num-copies=2 ";
    if (lprng()) {
      EXPECT_EQ(Lines(cf, 'Z'), std::vector<std::string>{"PageSize=A4,Duplex=None,num-copies=2"})
          << cf;
    } else {
      // The job options file that "-i" names for the output program: the
      // control file's indent line carries its number.
      std::vector<std::string> indent = Lines(cf, 'I');
      EXPECT_EQ(indent.size(), 1u) << cf;
      if (indent.size() == 1) {
        const std::string path = LpdJobOptionsPath(std::stoll(indent[0]));
        EXPECT_EQ(harness::ReadFile(path), text);
        struct stat st;
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
        struct group* lp = getgrnam("lp");
        EXPECT_EQ(st.st_mode & 07777, lp ? 0640u : 0644u);
      }
      EXPECT_EQ(Lines(cf, 'Z'), std::vector<std::string>{}) << cf;
    }
    return 0;
  });
}

// With "use-filters-others", the suite's filters of the install directory
// run in front of lpr, which reads the chain's output.
TEST_P(LpdSubmitPeer, PreFiltersRunInFrontOfLpr) {
  RunWorld([&] {
    Host host;
    host.global_options["use-filters-others"] = "yes";
    const std::string install = harness::ScratchDir("install");
    mkdir((install + "/filters").c_str(), 0755);
    harness::WriteFile(install + "/text.types", "text/plain txt printable(0,1024)\n");
    for (const char* filter : {"texttops", "pstops"}) {
      harness::WriteFile(install + "/filters/" + filter,
                         std::string("#!/bin/sh\necho ") + filter + " $2 $3 $4\nexec cat\n", 0755);
    }
    harness::WriteFile("/etc/tessarin.conf",
                       "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">"
                       "<lumivex path=\"" +
                           install + "\"/></tessarin>\n");
    FreeSettings();
    if (LoadSettings(install.c_str(), kSettingsSystemOnly) != 1) {
      ADD_FAILURE() << "settings";
      return 1;
    }
    harness::WriteFile("/tmp/notes", "plain words\n");
    Queue* queue = Driver().FindQueue("lp");
    SetQueueOption(queue, "job-name", "Minutes");
    EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/notes", nullptr, 1, 0), 1);
    std::vector<std::string> controls = Controls(1);
    if (controls.size() != 1) {
      ADD_FAILURE() << "no job in the queue";
      return 1;
    }
    EXPECT_EQ(Lines(controls[0], lprng() ? 'T' : 'J'), std::vector<std::string>{"Minutes"})
        << controls[0];
    EXPECT_EQ(Lines(controls[0], 'C'), std::vector<std::string>{"A"}) << controls[0];
    EXPECT_EQ(SpoolFiles("df"),
              std::vector<std::string>{
                  "pstops root /tmp/notes 1\ntexttops root /tmp/notes 1\nplain words\n"});
    // A filter that fails fails the submission.
    harness::WriteFile(install + "/filters/pstops", "#!/bin/sh\ncat >/dev/null\nexit 1\n", 0755);
    EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/notes", nullptr, 1, 0), 0);
    FreeSettings();
    return 0;
  });
}

// A title or option with a line end must not add lines of its own to the
// control file: "Mroot" there would be a command to lpd (LPRng's lpr passes
// both through). The title is masked; an option would reach the output
// program changed, so the job is refused.
TEST_P(LpdSubmitPeer, LineEndsInTitleAndOptionsAddNoControlLines) {
  RunWorld([&] {
    Host host;
    host.options = {"sides=one-sided"};
    std::optional<std::string> control = SubmitNotes("Minutes\nMroot\r");
    if (!control) return 1;
    const std::string& cf = *control;
    EXPECT_EQ(Lines(cf, 'M'), std::vector<std::string>{}) << cf;
    // LPRng spells each "?" as "_".
    EXPECT_EQ(Lines(cf, lprng() ? 'T' : 'J'),
              std::vector<std::string>{lprng() ? "Minutes_Mroot_" : "Minutes?Mroot?"})
        << cf;

    host.options = {"media=A4\nMroot", "sides=one-sided"};
    harness::MessageCapture messages;
    EXPECT_EQ(Driver().SubmitJob(Driver().FindQueue("lp"), "/tmp/notes", nullptr, 1, 0), 0);
    EXPECT_EQ(messages.messages(),
              std::vector<std::string>{"Job option 'media=A4?Mroot' cannot be passed on (a line "
                                       "end): the job is not printed."});
    usleep(300000);
    EXPECT_EQ(SpoolFiles("df").size(), 1u);
    return 0;
  });
}

// LPRng's lpr writes "_" for quotes and most punctuation in its control file:
// an option holding one would reach the output program changed (a quoted
// value split in two), so the job is refused.
// Cases of LPRng only.
using LprngSubmitPeer = LpdSubmitPeer;

TEST_P(LprngSubmitPeer, OptionsLprngWouldChangeAreRefused) {
  RunWorld([&] {
    Host host;
    harness::WriteFile("/tmp/notes", "plain words\n");
    Queue* queue = Driver().FindQueue("lp");
    for (const char* option : {"note='a b'", "v=a;b", "u=r\xe9s"}) {
      SCOPED_TRACE(option);
      host.options = {"media=A4", option};
      harness::MessageCapture messages;
      EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/notes", nullptr, 1, 0), 0);
      EXPECT_EQ(messages.messages().size(), 1u);
    }
    host.options = {"media=A4", "v=(1.5+2%)/3:x@y_z"};
    std::optional<std::string> control = SubmitNotes("T");
    if (!control) return 1;
    EXPECT_EQ(Lines(*control, 'Z'), std::vector<std::string>{"media=A4,v=(1.5+2%)/3:x@y_z"});
    return 0;
  });
}

// Every option reaches the queue: none is dropped past a count.
TEST_P(LpdSubmitPeer, EveryOptionIsPassed) {
  RunWorld([&] {
    Host host;
    std::string text;
    for (int i = 0; i < 150; ++i) {
      host.options.push_back("o" + std::to_string(i) + "=1");
      text += host.options.back() + " ";
    }
    harness::WriteFile("/tmp/notes", "plain words\n");
    EXPECT_EQ(Driver().SubmitJob(Driver().FindQueue("lp"), "/tmp/notes", nullptr, 1, 0), 1);
    std::vector<std::string> controls = Controls(1);
    if (controls.size() != 1) {
      ADD_FAILURE() << "no job in the queue";
      return 1;
    }
    const std::string& cf = controls[0];
    if (lprng()) {
      std::string joined = text.substr(0, text.size() - 1);
      std::replace(joined.begin(), joined.end(), ' ', ',');
      EXPECT_EQ(Lines(cf, 'Z'), std::vector<std::string>{joined}) << cf;
    } else {
      std::vector<std::string> indent = Lines(cf, 'I');
      EXPECT_EQ(indent.size(), 1u) << cf;
      if (indent.size() == 1) {
        EXPECT_EQ(harness::ReadFile(LpdJobOptionsPath(std::stoll(indent[0]))), text);
      }
    }
    return 0;
  });
}

// With use-j, a title made of option words never becomes options, and the
// job's options reach the output program whole, as it reads the arguments
// the real lpd starts the filter with. BSD lpd hands the job name on as
// "-j", which the output program reads as options, and cuts a long one: the
// options go in the options file and the job name is a blank. LPRng's lpd
// hands it on as "-J", the title, and its job number as "-j<number>": the
// options go as "-Z" there; a quote would reach the output program changed
// and a comma would split an option, so such a job is refused.
TEST_P(LpdSubmitPeer, UnderUseJATitleNeverBecomesOptions) {
  struct Case {
    std::vector<std::string> options;
    queue_test::Options read;
  };
  std::vector<Case> cases = {
      {{}, {}},
      {{"note=" + std::string(900, 'x')}, {{"note", std::string(900, 'x')}}},
  };
  if (lprng())
    cases.push_back({{"-x=1", "media=A4"}, {{"-x", "1"}, {"media", "A4"}}});
  else
    cases.push_back(
        {{"media=A4", "note='nocollate draft'"}, {{"media", "A4"}, {"note", "nocollate draft"}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.size());
    RunWorld(
        [&] {
          unlink("/tmp/args");  // /tmp outlives the world
          Host host;
          host.global_options["use-j"] = "yes";
          if (lprng()) {
            harness::WriteFile("/tmp/notes", "plain words\n");
            Queue* queue = Driver().FindQueue("lp");
            SetQueueOption(queue, "job-name", "nocollate draft");
            for (const char* option : {"note='nocollate draft'", "v=a,b"}) {
              host.options = {option};
              harness::MessageCapture messages;
              EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/notes", nullptr, 1, 0), 0) << option;
              EXPECT_EQ(messages.messages().size(), 1u) << option;
            }
          }
          host.options = c.options;
          std::optional<std::string> control = SubmitNotes("nocollate draft");
          if (!control) return 1;
          if (!lprng()) {
            EXPECT_NE(Lines(*control, 'J'), std::vector<std::string>{"nocollate draft"})
                << *control;
          }
          std::string args;
          std::optional<queue_test::Options> read = OptionsTheFilterGets(&args);
          if (!read) return 1;
          EXPECT_EQ(*read, c.read) << args << *control;
          return 0;
        },
        kRecordingPrintcap);
  }
}

// Through the library's own writer of option words: an empty or blank value,
// a name beginning with "no", a comma under BSD reach the output program
// under their own names and as they are. What LPRng cannot carry (a comma,
// which splits "-Z" there; a blank value, which needs quotes that its lpr
// changes) refuses the job with a message.
TEST_P(LpdSubmitPeer, EmptyBlankAndCommaValuesArriveAsTheyAre) {
  for (const bool use_j : {false, true}) {
    SCOPED_TRACE(use_j ? "use-j" : "without use-j");
    RunWorld(
        [&] {
          unlink("/tmp/args");  // /tmp outlives the world
          ApplyGlobalOption("use-j", use_j ? "yes" : "no");
          harness::WriteFile("/tmp/notes", "plain words\n");
          Queue* queue = Driver().FindQueue("lp");
          if (lprng()) {
            const std::pair<const char*, const char*> refused[] = {
                {"notice", " "}, {"notify-recipient", " "}, {"page-ranges", "1-3,7"}};
            for (const auto& [name, value] : refused) {
              SCOPED_TRACE(name);
              ClearQueueOptions(queue);
              SetQueueOption(queue, "note", "");
              SetQueueOption(queue, name, value);
              harness::MessageCapture messages;
              EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/notes", nullptr, 1, 0), 0);
              EXPECT_EQ(messages.messages().size(), 1u);
              for (const std::string& message : messages.messages())
                EXPECT_NE(message.find(std::string("Job option '") + name), std::string::npos)
                    << message;
            }
          }
          ClearQueueOptions(queue);
          queue_test::Options expected = {{"note", ""}, {"nocopies", "true"}, {"job-name", "T"}};
          SetQueueOption(queue, "note", "");
          SetQueueOption(queue, "nocopies", nullptr);
          if (!lprng()) {
            for (const auto& [name, value] : queue_test::Options{
                     {"notice", " "}, {"notify-recipient", " "}, {"page-ranges", "1-3,7"}}) {
              SetQueueOption(queue, name.c_str(), value.c_str());
              expected.emplace_back(name, value);
            }
          }
          if (!SubmitNotes("T")) return 1;
          std::string args;
          std::optional<queue_test::Options> read = OptionsTheFilterGets(&args, use_j);
          if (!read) return 1;
          std::sort(read->begin(), read->end());
          std::sort(expected.begin(), expected.end());
          EXPECT_EQ(*read, expected) << args;
          return 0;
        },
        kRecordingPrintcap);
  }
}

// A program that links the whole library and submits without reading job
// input (the suite's lp/lpr replacement, its configuration tool) has the
// job pipeline from the library's start-up alone.
TEST_P(LpdSubmitPeer, ProgramOfTheWholeLibrarySubmits) {
  RunWorld(
      [&] {
        harness::WriteFile("/tmp/notes", "plain words\n");
        harness::RunOptions run;
        run.argv = {LUMIVEX_TEST_BIN_DIR "/core_submit", WriteConfig(), "lp", "/tmp/notes"};
        const harness::RunResult result = harness::Run(run);
        EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
        EXPECT_EQ(result.err.find("not available"), std::string::npos) << result.err;
        Controls(1);
        EXPECT_EQ(SpoolFiles("df"), std::vector<std::string>{"plain words\n"});
        return 0;
      },
      kPrintcap, false);
}

// Only BSD LPR writes the job options file.
using BsdSubmitPeer = LpdSubmitPeer;

// The options file's number was once 100 times the submitter's process id
// plus a count: lp (uid 7) takes every such name first, in /tmp that all
// may write. The job still reaches the output program with its options,
// and lp's files are left as they are.
TEST_P(BsdSubmitPeer, OptionsFileNamesTakenBeforehandDoNotStripTheJob) {
  RunWorld(
      [&] {
        unlink("/tmp/args");  // /tmp outlives the world
        const long long base = 100LL * getpid();
        constexpr int kTaken = 1100;
        const pid_t planter = fork();
        if (planter == 0) {
          if (setgroups(0, nullptr) != 0 || setgid(7) != 0 || setuid(7) != 0) _exit(2);
          for (int i = 0; i < kTaken; ++i) {
            const int fd =
                open(LpdJobOptionsPath(base + i).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || write(fd, "Hostile=1 ", 10) != 10) _exit(3);
            close(fd);
          }
          _exit(0);
        }
        int status = -1;
        waitpid(planter, &status, 0);
        if (status != 0) {
          ADD_FAILURE() << "lp could not take the names: " << status;
          return 1;
        }
        Host host;
        // The output program reads the job name as options under use-j: a
        // blank one then, with the options in the file alone.
        host.global_options["use-j"] = "yes";
        host.options = {"PageSize=A4", "Duplex=None"};
        std::optional<std::string> control = SubmitNotes("notes");
        if (!control) return 1;
        std::string args;
        std::optional<queue_test::Options> read = OptionsTheFilterGets(&args);
        if (!read) return 1;
        EXPECT_EQ(*read, (queue_test::Options{{"PageSize", "A4"}, {"Duplex", "None"}}))
            << args << *control;
        for (int i = 0; i < kTaken; ++i)
          EXPECT_EQ(harness::ReadFile(LpdJobOptionsPath(base + i)), "Hostile=1 ") << i;
        return 0;
      },
      kRecordingPrintcap);
}

// The number travels as lpr's indent: the largest that the library draws
// reaches the output program through the library's writer and the real lpr
// and lpd, which read it back. One digit more would be cut.
TEST_P(BsdSubmitPeer, TheLargestOptionsFileNumberReachesTheOutputProgram) {
  for (const long long number : {kLpdJobOptionsNumberMax, kLpdJobOptionsNumberMax * 10 + 9}) {
    SCOPED_TRACE(number);
    const bool whole = number <= kLpdJobOptionsNumberMax;
    RunWorld(
        [&] {
          unlink("/tmp/args");  // /tmp outlives the world
          Host host;
          host.options = {"PageSize=A4"};
          SetLpdJobOptionsNumberDraw([&] { return std::optional<long long>(number); });
          std::optional<std::string> control = SubmitNotes("notes");
          SetLpdJobOptionsNumberDraw(nullptr);
          if (!control) return 1;
          std::string args;
          std::optional<queue_test::Options> read = OptionsTheFilterGets(&args, false);
          if (!read) return 1;
          const std::string argument = "-i" + std::to_string(number);
          EXPECT_EQ(args.find(argument + "\n") != std::string::npos, whole) << args;
          const queue_test::Options expected =
              whole ? queue_test::Options{{"PageSize", "A4"}} : queue_test::Options{};
          EXPECT_EQ(*read, expected) << args;
          unlink(LpdJobOptionsPath(number).c_str());
          return 0;
        },
        kRecordingPrintcap);
  }
}

// The options file's name is in /tmp for every user to see. nobody gives
// its number to lpr as the indent: lpd starts the output program with
// "-i<number> -n nobody", which must not take root's options (an account
// number, say) nor remove the file; root's own job still gets them.
TEST_P(BsdSubmitPeer, AnotherUsersJobCannotTakeTheOptionsFile) {
  RunWorld(
      [&] {
        for (const std::string& name : TmpNames("tessarin-jobopts-"))
          unlink(("/tmp/" + name).c_str());
        Host host;
        host.options = {"PageSize=A4", "account=4711"};
        harness::WriteFile("/tmp/notes", "plain words\n", 0644);
        EXPECT_EQ(Driver().SubmitJob(Driver().FindQueue("lp"), "/tmp/notes", nullptr, 1, 0), 1);
        const std::vector<std::string> seen = TmpNames("tessarin-jobopts-");
        if (seen.size() != 1) {
          ADD_FAILURE() << "no options file in /tmp";
          return 1;
        }
        const std::string path = "/tmp/" + seen[0];
        const std::string number = seen[0].substr(std::strlen("tessarin-jobopts-"));
        harness::RunOptions lpr;
        lpr.argv = {"/usr/bin/lpr", "-Plp", "-i" + number, "/tmp/notes"};
        lpr.as_nobody = true;
        const harness::RunResult submitted = harness::Run(lpr);
        EXPECT_EQ(submitted.exit_code, 0) << submitted.err;

        std::vector<std::vector<std::string>> jobs = RecordedJobs(2);
        if (jobs.size() != 2) {
          ADD_FAILURE() << jobs.size() << " jobs ran";
          return 1;
        }
        std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) {
          return JobUser(a) == "nobody" && JobUser(b) != "nobody";
        });
        EXPECT_EQ(JobUser(jobs[0]), "nobody");
        EXPECT_EQ(JobUser(jobs[1]), "root");
        for (const auto& job : jobs)
          EXPECT_NE(std::find(job.begin(), job.end(), "-i" + number), job.end());
        // nobody's job first, as it would come on a queue that prints sooner.
        harness::MessageCapture messages;
        EXPECT_EQ(OptionsReadFrom(jobs[0], false), queue_test::Options{});
        EXPECT_EQ(messages.messages(), std::vector<std::string>{"Ignoring BSD options file " +
                                                                path +
                                                                ": not owned by the job's user"});
        EXPECT_EQ(harness::ReadFile(path), "PageSize=A4 account=4711 ");
        EXPECT_EQ(OptionsReadFrom(jobs[1], false),
                  (queue_test::Options{{"PageSize", "A4"}, {"account", "4711"}}));
        EXPECT_FALSE(harness::FileExists(path));
        return 0;
      },
      kEveryJobPrintcap);
}

// A program that runs as root for a user who started it (real user that
// user, effective user root) submits a job that lpr names after the real
// user: the options file is given to that user, so the job gets its options.
TEST_P(BsdSubmitPeer, AJobSubmittedByRootForAnotherUserGetsItsOptions) {
  RunWorld(
      [&] {
        Host host;
        host.options = {"PageSize=A4"};
        harness::WriteFile("/tmp/notes", "plain words\n", 0644);
        const int status = harness::RunInChild([&] {
          if (setresuid(harness::kNobodyUid, 0, 0) != 0) return 2;
          return Driver().SubmitJob(Driver().FindQueue("lp"), "/tmp/notes", nullptr, 1, 0) == 1
                     ? 0
                     : 1;
        });
        EXPECT_EQ(status, 0);
        std::vector<std::vector<std::string>> jobs = RecordedJobs(1);
        if (jobs.size() != 1) {
          ADD_FAILURE() << jobs.size() << " jobs ran";
          return 1;
        }
        EXPECT_EQ(JobUser(jobs[0]), "nobody");
        EXPECT_EQ(OptionsReadFrom(jobs[0], false), (queue_test::Options{{"PageSize", "A4"}}));
        return 0;
      },
      kEveryJobPrintcap);
}

// A password option (an account number, a secure-print PIN) travels only in
// the options file, which the lp group alone may read besides its owner: it
// reaches the output program, and neither lpr's nor the filter's arguments
// show it. A value that would not read back as itself refuses the job, and
// the message names the option, never its value.
TEST_P(BsdSubmitPeer, APasswordReachesTheOutputProgramOnlyThroughTheOptionsFile) {
  RunWorld(
      [&] {
        Host host;
        host.options = {"PageSize=A4"};
        host.passwords = {"EFAccountNum=4711", OptionWordText("EFPin", "s\xe9" "cret = \xff")};
        harness::WriteFile("/tmp/notes", "plain words\n", 0644);
        Queue* queue = Driver().FindQueue("lp");
        EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/notes", nullptr, 1, 0), 1);
        std::vector<std::vector<std::string>> jobs = RecordedJobs(1);
        if (jobs.size() != 1) {
          ADD_FAILURE() << jobs.size() << " jobs ran";
          return 1;
        }
        for (const std::string& arg : jobs[0]) EXPECT_EQ(arg.find("4711"), std::string::npos);
        auto indent = std::find_if(jobs[0].begin(), jobs[0].end(),
                                   [](const std::string& a) { return a.starts_with("-i"); });
        if (indent == jobs[0].end()) {
          ADD_FAILURE() << "no -i";
          return 1;
        }
        const std::string path = "/tmp/tessarin-jobopts-" + indent->substr(2);
        struct stat st;
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_gid, getgrnam("lp")->gr_gid);
        EXPECT_EQ(OptionsReadFrom(jobs[0], false), (queue_test::Options{{"PageSize", "A4"},
                                                                 {"EFAccountNum", "4711"},
                                                                 {"EFPin", "s\xe9" "cret = \xff"}}));

        harness::MessageCapture messages;
        const std::pair<std::string, const char*> unreadable[] = {
            {"EFAccountNum=47\n11", "a line end"},
            {std::string("EFAccountNum=47\0" "11", 18), "a NUL byte"}};
        for (const auto& [word, problem] : unreadable) {
          host.passwords = {word};
          EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/notes", nullptr, 1, 0), 0);
          EXPECT_EQ(messages.messages().back(), std::string("Job option 'EFAccountNum' cannot be "
                                                            "passed on (") +
                                                    problem + "): the job is not printed.");
        }
        // Without the lp group the file would be readable by all.
        Driver().SetOption("lpgroup", "no-such-group");
        host.passwords = {"EFAccountNum=4711"};
        EXPECT_EQ(Driver().SubmitJob(queue, "/tmp/notes", nullptr, 1, 0), 0);
        EXPECT_EQ(messages.messages().back(),
                  "Job option 'EFAccountNum' cannot be passed on (a password, and the job options "
                  "file could not be kept from other users): the job is not printed.");
        for (const std::string& message : messages.messages())
          EXPECT_EQ(message.find("47"), std::string::npos) << message;
        usleep(300000);
        EXPECT_EQ(RecordedJobs(0).size(), 0u);
        return 0;
      },
      kEveryJobPrintcap);
}

// The number draw names a file that lp (uid 7) has already put in /tmp: a
// link to a file of root's, lp's own file, a link to nowhere. None is
// written through or changed; the job is written under the next number and
// reaches the output program with its options.
TEST_P(BsdSubmitPeer, ANameTakenBeforehandIsNeitherFollowedNorWritten) {
  RunWorld(
      [&] {
        unlink("/tmp/args");  // /tmp outlives the world
        harness::WriteFile("/etc/secret", "root:hash:\n", 0600);
        const long long first = 4240;
        const int status = harness::RunInChild([&] {
          if (setgroups(0, nullptr) != 0 || setgid(7) != 0 || setuid(7) != 0) return 2;
          if (symlink("/etc/secret", LpdJobOptionsPath(first).c_str()) != 0) return 3;
          if (symlink("/tmp/lp-would-read", LpdJobOptionsPath(first + 1).c_str()) != 0) return 4;
          harness::WriteFile(LpdJobOptionsPath(first + 2), "Hostile=1 ", 0644);
          return 0;
        });
        if (status != 0) {
          ADD_FAILURE() << "lp could not take the names: " << status;
          return 1;
        }
        long long next = first;
        SetLpdJobOptionsNumberDraw([&] { return std::optional<long long>(next++); });
        Host host;
        host.options = {"PageSize=A4", "account=4711"};
        std::optional<std::string> control = SubmitNotes("notes");
        SetLpdJobOptionsNumberDraw(nullptr);
        if (!control) return 1;
        EXPECT_EQ(next, first + 4);
        std::string args;
        std::optional<queue_test::Options> read = OptionsTheFilterGets(&args, false);
        if (!read) return 1;
        EXPECT_NE(args.find("-i" + std::to_string(first + 3) + "\n"), std::string::npos) << args;
        EXPECT_EQ(*read, (queue_test::Options{{"PageSize", "A4"}, {"account", "4711"}})) << args;
        EXPECT_EQ(harness::ReadFile("/etc/secret"), "root:hash:\n");
        struct stat st;
        EXPECT_EQ(stat("/etc/secret", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_FALSE(harness::FileExists("/tmp/lp-would-read"));
        EXPECT_EQ(harness::ReadFile(LpdJobOptionsPath(first + 2)), "Hostile=1 ");
        for (long long n = first; n < first + 3; ++n) unlink(LpdJobOptionsPath(n).c_str());
        return 0;
      },
      kRecordingPrintcap);
}

// LPRng's lpr could carry a password only as "-Z" on its command line, which
// every local user can read: the job is refused, the message names the
// option and never its value, and nothing is queued.
TEST_P(LprngSubmitPeer, APasswordOptionRefusesTheJob) {
  RunWorld([&] {
    Host host;
    host.options = {"PageSize=A4"};
    host.passwords = {"EFAccountNum=4711"};
    harness::WriteFile("/tmp/notes", "plain words\n");
    harness::MessageCapture messages;
    EXPECT_EQ(Driver().SubmitJob(Driver().FindQueue("lp"), "/tmp/notes", nullptr, 1, 0), 0);
    EXPECT_EQ(messages.messages(),
              std::vector<std::string>{"Job option 'EFAccountNum' cannot be passed on (a "
                                       "password, which would show on a command line): the job "
                                       "is not printed."});
    usleep(300000);
    EXPECT_EQ(SpoolFiles("df").size(), 0u);
    harness::RunResult q =
        harness::LpdTool({"/usr/bin/lpq", harness::LpdQueueArg(GetParam(), "lp")});
    EXPECT_EQ(q.out.find("notes"), std::string::npos) << q.out;
    return 0;
  });
}

auto KindName(const testing::TestParamInfo<LpdKind>& info) {
  return std::string(info.param == LpdKind::kLprng ? "Lprng" : "Bsd");
}

INSTANTIATE_TEST_SUITE_P(Kinds, LpdSubmitPeer, testing::Values(LpdKind::kLprng, LpdKind::kBsd),
                         KindName);
INSTANTIATE_TEST_SUITE_P(Kinds, LprngSubmitPeer, testing::Values(LpdKind::kLprng), KindName);
INSTANTIATE_TEST_SUITE_P(Kinds, BsdSubmitPeer, testing::Values(LpdKind::kBsd), KindName);

}  // namespace
