// Queue state and jobs from the output of lpq and lpc status.
#include <regex.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "printsys/lpd/lpd_print_system.h"
#include "runtime/streams.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

constexpr size_t kLineSize = 300;

const char kLprngJobPattern[] =
    "^([^[:blank:]]+)[[:space:]]+([^[:blank:]@]+)(@[^[:blank:]]+)?[[:space:]]+(.)[[:space:]]+"
    "([[:digit:]]+)[[:space:]]+(.+)[[:space:]]+([[:digit:]]+)[[:space:]]+([^[:blank:]]+)";
const char kBsdJobPattern[] =
    "^([^[:blank:]]+)[[:space:]]+([^[:blank:]]+)[[:space:]]+([[:digit:]]+)[[:space:]]+(.+)"
    "[[:space:]]+([[:digit:]]+)[[:space:]]+bytes";

class Pattern {
 public:
  explicit Pattern(const char* text) { ok_ = regcomp(&re_, text, REG_EXTENDED) == 0; }
  ~Pattern() {
    if (ok_) regfree(&re_);
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  bool ok() const { return ok_; }
  bool Match(const char* line, regmatch_t* groups, size_t n) const {
    return regexec(&re_, line, n, groups, 0) == 0;
  }

 private:
  regex_t re_{};
  bool ok_ = false;
};

std::string Group(const char* line, const regmatch_t& m) {
  if (m.rm_so < 0) return "";
  return std::string(line + m.rm_so, static_cast<size_t>(m.rm_eo - m.rm_so));
}

// The file-name group runs on over the blanks before the size.
std::string Title(const char* line, const regmatch_t& m) {
  std::string t = Group(line, m);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  return t;
}

// A run of digits; nothing when it does not fit in 64 bits.
std::optional<long long> Number(const std::string& digits) {
  errno = 0;
  long long value = std::strtoll(digits.c_str(), nullptr, 10);
  if (errno == ERANGE || value < 0) return std::nullopt;
  return value;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string Word(const char* line, int index) {
  char fmt_first[] = "%100s";
  char fmt_second[] = "%*s %100s";
  char word[101] = "";
  if (std::sscanf(line, index == 0 ? fmt_first : fmt_second, word) != 1) return "";
  return word;
}

void SetStatus(LpdQueue* queue, const std::string& text) {
  queue->status = text;
  LpdDriver::UpdateStateFromStatus(queue);
}

int PriorityOfClass(char letter) {
  return letter >= 'A' && letter <= 'Z' ? (letter - 'A') * 4 : -1;
}

// One run of lpq, possibly over several queues (LPRng's "-a").
class LpqParser {
 public:
  LpqParser(LpdDriver& driver, LpdQueue* queue)
      : driver_(driver),
        queue_(queue),
        lprng_(driver.IsLprng()),
        pattern_(lprng_ ? kLprngJobPattern : kBsdJobPattern) {
    if (queue_) Begin(queue_);
  }

  bool ok() const { return pattern_.ok(); }

  void Line(const char* line) {
    std::string first = Word(line, 0);
    if (first.empty()) return;
    std::string text = line;
    // Status lines start with their keyword and come before the "Rank"
    // heading; a job line starts with its rank, whatever its title says.
    if (queue_) {
      if (first == "Status:" && !(in_jobs_ && !lprng_)) {
        size_t at = text.find("Status:") + 7;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) at++;
        SetStatus(queue_, ControlBytesMasked(text.substr(at)));
      } else if (first == "Warning:" && StartsWith(text, "Warning: ") && !(in_jobs_ && !lprng_)) {
        SetStatus(queue_, ControlBytesMasked(text.substr(9)));
      } else if (first == "Rank") {
        in_jobs_ = true;
      } else if (StartsWith(text, "No entry")) {
        // nothing
      } else if (in_jobs_) {
        JobLine(line);
      } else if (!lprng_) {
        SetStatus(queue_, ControlBytesMasked(text));
      }
    }
    if (lprng_ && first == "Printer:") PrinterLine(line, text);
  }

 private:
  // Drops the queue's jobs once per run, remembering which were selected.
  void Begin(LpdQueue* queue) {
    if (!begun_.insert(queue).second) return;
    std::vector<int> ids;
    LpdDriver::FreeJobs(queue, &ids);
    selected_[queue].insert(ids.begin(), ids.end());
    // BSD lpq warns whenever printing or queuing is off; without a warning
    // both are on again, whoever turned them on.
    if (!lprng_) queue->state &= ~(kLpdSpoolingDisabled | kLpdPrintingDisabled);
  }

  void PrinterLine(const char* line, const std::string& text) {
    std::string name = Word(line, 1);
    queue_ = name.empty() ? nullptr : driver_.FindQueue(name.c_str());
    if (!queue_) return;
    Begin(queue_);
    if (text.find("printing disabled") != std::string::npos)
      queue_->state |= kLpdPrintingDisabled;
    else
      queue_->state &= ~kLpdPrintingDisabled;
    if (text.find("spooling disabled") != std::string::npos)
      queue_->state |= kLpdSpoolingDisabled;
    else
      queue_->state &= ~kLpdSpoolingDisabled;
  }

  void JobLine(const char* line) {
    regmatch_t g[9];
    if (!pattern_.Match(line, g, 9)) return;
    auto job = std::make_unique<LpdJob>();
    job->queue = queue_;
    char letter = 'M';
    // Groups of user, id, title and size in each flavour's pattern.
    const int user = 2, id = lprng_ ? 5 : 3, title = lprng_ ? 6 : 4, size = lprng_ ? 7 : 5;
    std::optional<long long> job_id = Number(Group(line, g[id]));
    std::optional<long long> job_size = Number(Group(line, g[size]));
    // Job ids are ints everywhere; a line with a larger one is no job of ours.
    if (!job_id || *job_id > INT_MAX || !job_size) return;
    job->id = static_cast<int>(*job_id);
    job->size = *job_size;
    job->user = ControlBytesMasked(Group(line, g[user]));
    job->title = ControlBytesMasked(Title(line, g[title]));
    if (lprng_) {
      letter = Group(line, g[4])[0];
      std::string rank = Group(line, g[1]);
      if (std::isdigit(static_cast<unsigned char>(rank[0]))) {
        job->state = kLpdJobQueued;
      } else if (StartsWith(rank, "moved") || StartsWith(rank, "done") ||
                 StartsWith(rank, "error")) {
        return;
      } else if (rank == "active" || StartsWith(rank, "stalled")) {
        job->state = kLpdJobProcessing;
        queue_->state = kLpdJobProcessing | (queue_->state & kLpdSpoolingDisabled);
      } else if (rank == "hold") {
        job->state = kLpdJobHeld;
      } else {
        job->state = kLpdJobOther;
      }
    } else {
      // The job lpd is printing now is active, the others wait.
      if (Group(line, g[1]) == "active") {
        job->state = kLpdJobProcessing;
        queue_->state = kLpdJobProcessing | (queue_->state & kLpdSpoolingDisabled);
      } else {
        job->state = kLpdJobQueued;
      }
    }
    job->priority = PriorityOfClass(letter);
    if (selected_[queue_].count(job->id)) {
      job->selected = 1;
      queue_->selected_jobs++;
    }
    queue_->jobs.PushFront(std::move(job));
  }

  LpdDriver& driver_;
  LpdQueue* queue_;
  bool lprng_;
  Pattern pattern_;
  bool in_jobs_ = false;
  std::set<LpdQueue*> begun_;
  std::map<LpdQueue*, std::unordered_set<int>> selected_;  // ids selected before, per queue
};

}  // namespace

void LpdDriver::UpdateStateFromStatus(LpdQueue* queue) {
  if (!queue || queue->status.empty()) return;
  const std::string& s = queue->status;
  int spooling = queue->state & kLpdSpoolingDisabled;
  if (s.find("Printing") != std::string::npos || s.find("and printing") != std::string::npos) {
    queue->state = 2 | spooling;
  } else if (s.find("stopped") != std::string::npos) {
    queue->state = 3 | spooling;
  } else if (s.find("disabled") != std::string::npos) {
    queue->state = 4 | spooling;
  } else if (s.find("turned off") != std::string::npos) {
    // BSD's word for a queue that takes no new jobs; printing goes on.
    queue->state |= kLpdSpoolingDisabled;
  }
}

void LpdDriver::ParseLpq(FILE* stream, LpdQueue* queue) {
  if (!stream) return;
  LpqParser parser(*this, queue);
  if (parser.ok()) {
    char line[kLineSize];
    while (!StreamFailed(stream)) {
      line[0] = '\0';
      if (ReadLine(stream, line, sizeof line) <= 0) {
        if (StreamFailed(stream)) break;
        continue;
      }
      parser.Line(line);
    }
  }
  std::fclose(stream);
}

int LpdDriver::LpcStatus(LpdQueue* queue, const std::function<int(FILE*)>& read) {
  pid_t pid = 0;
  FILE* out =
      call_lp(queue, &pid, 10, LpdSetting(state.settings.lpc), {"status", GetQueueName(queue)});
  if (!out) return 0;
  int answer = read(out);
  DrainAndClose(out);  // the tool was collected by call_lp
  return answer;
}

namespace {

void SkipHeading(FILE* out) {
  char line[kLineSize] = "";
  ReadLine(out, line, sizeof line);
}

}  // namespace

int LprngDriver::ReadLpcStatus(FILE* out, LpdQueue* queue) {
  SkipHeading(out);
  char line[kLineSize] = "";
  char printing[21] = "", spooling[21] = "";
  if (ReadLine(out, line, sizeof line) > 0) std::sscanf(line, "%*s %20s %20s", printing, spooling);
  int stopped = strcasecmp(printing, "disabled") == 0;
  if (stopped)
    queue->state |= kLpdPrintingDisabled;
  else
    queue->state &= ~kLpdPrintingDisabled;
  if (strcasecmp(spooling, "disabled") == 0)
    queue->state |= kLpdSpoolingDisabled;
  else
    queue->state &= ~kLpdSpoolingDisabled;
  return stopped;
}

int BsdDriver::ReadLpcStatus(FILE* out) {
  SkipHeading(out);
  // "queuing is ..." comes before "printing is ...": read the latter.
  char line[kLineSize];
  for (;;) {
    line[0] = '\0';
    if (ReadLine(out, line, sizeof line) <= 0) {
      if (StreamFailed(out)) return 0;
      continue;
    }
    char first[21] = "", word[21] = "";
    if (std::sscanf(line, "%20s is %20s", first, word) == 2 && std::strcmp(first, "printing") == 0)
      return strcasecmp(word, "disabled") == 0 ? 1 : 0;
  }
}

int LprngDriver::IsQueueStopped(Queue* queue_or_none) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue) return 0;
  if (queue->state & kLpdPrintingDisabled) return 1;
  return LpcStatus(queue, [queue](FILE* out) { return ReadLpcStatus(out, queue); });
}

int BsdDriver::IsQueueStopped(Queue* queue_or_none) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue) return 0;
  if (queue->state & kLpdPrintingDisabled) return 1;
  return LpcStatus(queue, [](FILE* out) { return ReadLpcStatus(out); });
}

}  // namespace lumivex
