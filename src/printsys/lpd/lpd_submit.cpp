// Submitting a file through lpr, with conversion filters of the suite in
// front when the queue is no product printer's. Under BSD LPR, whose lpr has
// no -Z, the options reach the output program only through the job options
// file that "-i<number>" names.
#include <fcntl.h>
#include <grp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printsys/job_option_words.h"
#include "printsys/lpd/lpd_print_system.h"
#include "printsys/print_system_host.h"
#include "printsys/queue.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/option_words.h"
#include "runtime/text.h"
#include "runtime/users.h"

namespace lumivex {

namespace {

// What the output program keeps of the options file's line: a longer text
// would reach it with its last option cut, a value changed.
constexpr size_t kMaxOptionsFileText = 1021;
constexpr int kOptionsFileTries = 100;

LpdJobPipeline g_pipeline;

struct PreFilter {
  const char* filter;
  const char* content_type;
  bool pstops;
};

PreFilter PreFilterFor(int doc_class) {
  switch (doc_class) {
    case 0:
      return {nullptr, nullptr, true};
    case 1:
      return {"imagetops", nullptr, false};
    case 2:
      return {"texttops", nullptr, true};
    case 3:
      return {"texttops", "application/x-shell", true};
    case 4:
      return {"texttops", "application/x-perl", true};
    case 5:
      return {"texttops", "application/x-csource", true};
    case 6:
      return {"hpgltops", nullptr, true};
    case 7:
      return {"pdftops", nullptr, true};
    default:
      return {nullptr, nullptr, false};
  }
}

// CONTENT_TYPE for the chain's filters, and back to what it was afterwards.
class ContentType {
 public:
  explicit ContentType(const char* value) {
    const char* old = getenv("CONTENT_TYPE");
    if (old) before_ = old;
    if (value) {
      setenv("CONTENT_TYPE", value, 1);
    } else {
      unsetenv("CONTENT_TYPE");
    }
  }
  ~ContentType() {
    if (before_) {
      setenv("CONTENT_TYPE", before_->c_str(), 1);
    } else {
      unsetenv("CONTENT_TYPE");
    }
  }
  ContentType(const ContentType&) = delete;
  ContentType& operator=(const ContentType&) = delete;

 private:
  std::optional<std::string> before_;
};

// What LPRng's lpr keeps of a control file line: it writes "_" for any other
// character (quotes, ";", "$", bytes above 127...).
bool LprngKeeps(char c) {
  return isalnum(static_cast<unsigned char>(c)) || std::strchr(" \t=,%()+-./:@_", c) != nullptr;
}

}  // namespace

// Every option goes, or none and the job with them.
std::optional<std::string> LpdOptionText(const std::vector<std::string>& strings, bool lprng,
                                         bool use_j) {
  std::string text;
  for (const std::string& option : strings) {
    const char* problem = OptionWordProblem(option);
    if (!problem && lprng && !use_j && option.find(',') != std::string::npos) problem = "a comma";
    if (!problem && lprng && !std::all_of(option.begin(), option.end(), LprngKeeps))
      problem = "a character LPRng changes";
    if (problem) {
      ReportUnpassableJobOption(option, problem);
      return std::nullopt;
    }
    text += option + " ";
  }
  return text;
}

namespace {

// What the options file holds: the option text, then the passwords, which
// travel nowhere else. nullopt after a message when the output program
// would not read it whole.
std::optional<std::string> OptionsFileText(const std::string& option_text,
                                           const std::vector<std::string>& passwords) {
  if (!PasswordWordsPassable(passwords)) return std::nullopt;
  std::string text = option_text;
  for (const std::string& password : passwords) text += password + " ";
  if (text.size() > kMaxOptionsFileText) {
    Message(Translate("Job options longer than %d characters cannot be passed on: the job is "
                      "not printed."),
            static_cast<int>(kMaxOptionsFileText));
    return std::nullopt;
  }
  return text;
}

// Removes the file at path when it is still the one opened as made.
void RemoveIfSame(const std::string& path, const struct stat& made) {
  struct stat now;
  if (lstat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
    unlink(path.c_str());
}

// A number for the options file that nobody can guess, so that nobody can
// take its name first; names taken all the same are passed over. 0 is never
// drawn, as lpd passes "-i0" with every job.
std::optional<long long> RandomOptionsNumber() {
  uint32_t random = 0;
  ssize_t got = getrandom(&random, sizeof random, 0);
  if (got != static_cast<ssize_t>(sizeof random)) {
    Fd urandom(open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    got = urandom ? read(urandom.get(), &random, sizeof random) : -1;
    if (got != static_cast<ssize_t>(sizeof random)) return std::nullopt;
  }
  return 1 + random % kLpdJobOptionsNumberMax;
}

std::function<std::optional<long long>()> g_number_draw;
std::function<void(const std::string& path)> g_before_removal;

std::optional<long long> DrawOptionsNumber() {
  return g_number_draw ? g_number_draw() : RandomOptionsNumber();
}

}  // namespace

void SetLpdJobOptionsNumberDraw(std::function<std::optional<long long>()> draw) {
  g_number_draw = std::move(draw);
}

void SetLpdJobOptionsBeforeRemoval(std::function<void(const std::string& path)> hook) {
  g_before_removal = std::move(hook);
}

// Writes the job options file under a name no other file has: created, never
// opened, so that nothing planted at the name is written through. The file
// is writable by its owner only (the reading side refuses anything else) and
// readable by the lp group when it can be given to it. Its owner is the
// user lpr names the job after, the real one: the output program takes the
// file only for that user's jobs. Passwords go only into a file that no
// other user can read. The number, or nullopt after the message.
std::optional<long long> WriteLpdJobOptionsFile(const std::string& text, const char* lpgroup,
                                                const std::vector<std::string>& passwords) {
  std::string path = LpdJobOptionsPath(0);
  path.pop_back();  // no number drawn yet
  std::optional<long long> number;
  Fd fd;
  for (int tries = 0; tries < kOptionsFileTries && !fd; ++tries) {
    number = DrawOptionsNumber();
    if (!number) break;
    path = LpdJobOptionsPath(*number);
    fd.reset(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) break;
  }
  struct stat made;
  if (fd && fstat(fd.get(), &made) == 0) {
    gid_t gid;
    const bool grouped = lpgroup && GetGroupId(lpgroup, &gid) && fchown(fd.get(), -1, gid) == 0;
    if (!grouped && !passwords.empty()) {
      unlink(path.c_str());  // still ours alone: nobody else can have put another file there
      ReportUnprotectedPassword(passwords,
                                "a password, and the job options file could not be kept from "
                                "other users");
      return std::nullopt;
    }
    // Given away last: until then nobody else can replace the name.
    const uid_t user = getuid();
    const bool written =
        fchmod(fd.get(), grouped ? 0640 : 0644) == 0 &&
        write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        (made.st_uid == user || fchown(fd.get(), user, -1) == 0) && fd.Close() == 0;
    if (written) return number;
    if (g_before_removal) g_before_removal(path);
    RemoveIfSame(path, made);
  }
  // Printing without them would print something else than was asked for.
  Message(Translate("Unable to write to file: '%s'\nThe job is not printed."), path.c_str());
  return std::nullopt;
}

void SetLpdJobPipeline(const LpdJobPipeline& pipeline) { g_pipeline = pipeline; }

std::string LpdJobOptionsPath(long long number) {
  return "/tmp/tessarin-jobopts-" + std::to_string(number);
}

int LpdDriver::SubmitJob(Queue* queue_or_none, const char* file_path, const char* const* extra_args,
                         int copies, int priority) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue) return 0;
  if (!g_pipeline.run_filters || !g_pipeline.file_to_doc_class) {
    return PrintSystem::SubmitJob(queue, file_path, extra_args, copies, priority);
  }
  PrintSystemHost& host = CurrentPrintSystemHost();
  const bool use_j = IsTrue(host.GlobalOption("use-j"));
  const bool use_filters = IsTrue(host.GlobalOption("use-filters-others"));
  std::vector<std::string> options = host.JobOptionArguments(queue);
  // A password travels only in the options file, which other users cannot
  // read; LPRng could carry it only on lpr's command line.
  const std::vector<std::string> passwords = host.JobPasswordOptions(queue);
  if (IsLprng() && !NoPasswordOnCommandLine(passwords)) return 0;

  const bool named_file = file_path && std::strcmp(file_path, "-") != 0;
  StdioFile input;
  PreFilter pre{nullptr, nullptr, false};
  if (use_filters && !host.QueueHasPrinter(queue) && named_file &&
      !QueueOptionValue(queue, "raw")) {
    input.reset(fopen(file_path, "rbe"));
    if (!input) return 0;
    pre = PreFilterFor(g_pipeline.file_to_doc_class(file_path));
  }
  std::vector<std::string> stages;
  if (pre.filter) stages.emplace_back(pre.filter);
  if (pre.pstops) stages.emplace_back("pstops");
  const char* lpr = LpdSetting(state.settings.lpr);
  stages.emplace_back(lpr ? lpr : "lpr");

  const std::string copies_text = std::to_string(copies);
  const int letter = MapPriority(std::clamp(priority, 0, 100), 1);
  const char* job_name = QueueOptionValue(queue, "job-name");
  std::optional<std::string> title;
  if (job_name) {
    title = job_name;
  } else if (file_path) {
    title = BaseName(file_path);
  }
  // A line end in a title would start a line of its own in LPRng's control
  // file, a command to lpd, or end the options file's line (BSD).
  if (title) *title = ControlBytesMasked(*title);
  if (copies != 1) options.push_back("num-copies=" + copies_text);

  // Under LPRng the options go with "-Z" whatever use-j says: its lpd hands
  // the job name to the output program as "-J", where it is the title, so
  // options in the job name would never arrive.
  const bool options_in_job_name = use_j && !IsLprng();
  const std::optional<std::string> option_text =
      LpdOptionText(options, IsLprng(), options_in_job_name);
  if (!option_text) return 0;
  std::vector<std::string> lpr_argv{"lpr", "-P" + queue->name, std::string("-C") + char(letter)};
  // An empty one would leave a bare "-T" that takes the next argument.
  if (title && !title->empty()) {
    lpr_argv.push_back("-T" + *title);
    // BSD lpr keeps -T only for pr; its job name is what lpq shows. With
    // use-j the output program reads the job name as options: a title
    // there would become options.
    if (!IsLprng() && !use_j) lpr_argv.push_back("-J" + *title);
  }
  if (options_in_job_name) {
    // BSD lpd cuts a long job name that it hands on as "-j", and
    // an empty one would be replaced by the file's name: its options travel
    // whole in the options file, and the job name is a blank, which lpd
    // does not hand on at all.
    lpr_argv.push_back("-J");
    lpr_argv.push_back(" ");
  } else if (IsLprng()) {
    // Attached: lpr would read an option that begins with "-" as one of its own.
    for (const std::string& option : options) lpr_argv.push_back("-Z" + option);
  }
  for (const char* const* arg = extra_args; arg && *arg; ++arg) lpr_argv.emplace_back(*arg);
  if (!IsLprng()) {
    const std::optional<std::string> file_text = OptionsFileText(*option_text, passwords);
    if (!file_text) return 0;
    std::optional<long long> number =
        WriteLpdJobOptionsFile(*file_text, LpdSetting(state.settings.lpgroup), passwords);
    if (!number) return 0;
    lpr_argv.push_back("-i" + std::to_string(*number));
  }
  if (named_file && stages.size() == 1) {
    lpr_argv.push_back(FileOperand(file_path));
  }

  std::vector<std::string> filter_argv{
      "", queue->name, GetUserName(), named_file ? file_path : "-", copies_text, *option_text};
  ContentType content_type(pre.content_type);
  return g_pipeline.run_filters(stages, std::move(filter_argv), std::move(lpr_argv),
                                std::move(input), nullptr);
}

}  // namespace lumivex
