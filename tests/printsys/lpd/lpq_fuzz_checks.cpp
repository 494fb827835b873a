#include "lpq_fuzz_checks.h"

#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "printsys/lpd/lpd_print_system.h"
#include "printsys/lpd/lpd_queue.h"
#include "printsys/printcap/printcap.h"

namespace lpq_fuzz {

namespace {

using namespace lumivex;

// A driver of each flavour with queues made in memory: no printcap file is
// read and no tool runs (the lpc setting stays unset, so IsQueueStopped
// answers from the state alone).
struct Flavour {
  LpdDriver& driver;
  std::vector<LpdQueue*> queues;
};

Flavour MakeFlavour(LpdDriver& driver, const char* file_name) {
  std::vector<LpdQueue*> made;
  PrintcapFile* file = PrintcapAddFile(file_name, kPrintcapEtcList);
  for (const char* names : {"lp|local", "other", "q3"}) {
    PrintcapEntry* entry = PrintcapNewEntry(file);
    std::string all = names;
    for (size_t at = 0; at <= all.size();) {
      size_t bar = all.find('|', at);
      if (bar == std::string::npos) bar = all.size();
      PrintcapAddName(entry, all.substr(at, bar - at).c_str(), 0);
      at = bar + 1;
    }
    auto* queue = static_cast<LpdQueue*>(driver.NewQueue(entry, file));
    PrintcapSetEntryData(entry, queue);
    made.push_back(queue);
  }
  return {driver, made};
}

Flavour& Lprng() {
  static LprngDriver driver;
  static Flavour flavour = MakeFlavour(driver, "lpq-fuzz-printcap-lprng");
  return flavour;
}

Flavour& Bsd() {
  static BsdDriver driver;
  static Flavour flavour = MakeFlavour(driver, "lpq-fuzz-printcap-bsd");
  return flavour;
}

FILE* Stream(const std::string& text) {
  FILE* f = tmpfile();
  if (!f) return nullptr;
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

bool HasControl(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

std::string CheckQueue(LpdDriver& d, LpdQueue* q, const std::set<int>* selected_before) {
  const std::string where = " in queue " + q->name;
  if (HasControl(q->status)) return "control byte in the status" + where;
  int selected = 0;
  std::set<int> ids;
  for (const auto& job : q->jobs) {
    if (job->queue != q) return "job of another queue" + where;
    if (job->id < 0) return "negative job id" + where;
    if (job->size < 0) return "negative size" + where;
    if (job->priority < -1 || job->priority > 100) return "priority out of range" + where;
    if (job->state < kLpdJobOther || job->state > kLpdJobHeld)
      return "job state out of range" + where;
    if (HasControl(job->title) || HasControl(job->user)) return "control byte in a job" + where;
    if (job->selected) {
      selected++;
      if (selected_before && !selected_before->count(job->id))
        return "job " + std::to_string(job->id) + " selected by another queue's selection" + where;
    }
    ids.insert(job->id);
  }
  if (selected != q->selected_jobs) return "selected-job count off" + where;
  const int stopped = d.IsQueueStopped(q);
  if (stopped != ((q->state & kLpdPrintingDisabled) ? 1 : 0))
    return "IsQueueStopped disagrees with the state word" + where;
  return "";
}

}  // namespace

std::string Exercise(const std::string& input) {
  if (input.empty()) return "";
  const unsigned char mode = static_cast<unsigned char>(input[0]);
  const std::string text = input.substr(1);
  Flavour& flavour = (mode & 1) ? Bsd() : Lprng();
  LpdDriver& d = flavour.driver;
  const bool lprng = d.IsLprng();
  const std::vector<LpdQueue*>& queues = flavour.queues;
  for (LpdQueue* q : queues) {
    LpdDriver::FreeJobs(q, nullptr);
    q->state = 0;
    q->status.clear();
  }
  LpdQueue* given = (mode & 2) ? nullptr : queues[0];

  if (mode & 4) {
    FILE* f = Stream(text);
    if (!f) return "";
    const int before = queues[0]->state;
    const int answer =
        lprng ? LprngDriver::ReadLpcStatus(f, queues[0]) : BsdDriver::ReadLpcStatus(f);
    std::fclose(f);
    if (answer != 0 && answer != 1) return "lpc status answer out of range";
    if (lprng && answer != ((queues[0]->state & kLpdPrintingDisabled) ? 1 : 0))
      return "lpc status answer and printing-disabled bit disagree";
    if (!lprng && queues[0]->state != before) return "BSD lpc status changed the state";
    return CheckQueue(d, queues[0], nullptr);
  }

  d.ParseLpq(Stream(text), given);
  for (LpdQueue* q : queues)
    if (std::string fault = CheckQueue(d, q, nullptr); !fault.empty()) return fault;
  // Select every other job of each queue, parse the same output again: each
  // queue gets back only its own selections.
  std::map<LpdQueue*, std::set<int>> selected;
  for (LpdQueue* q : queues) {
    bool take = true;
    for (const auto& job : q->jobs) {
      if (take && !job->selected) {
        job->selected = 1;
        q->selected_jobs++;
      }
      if (job->selected) selected[q].insert(job->id);
      take = !take;
    }
  }
  d.ParseLpq(Stream(text), given);
  for (LpdQueue* q : queues)
    if (std::string fault = CheckQueue(d, q, &selected[q]); !fault.empty()) return fault;
  return "";
}

}  // namespace lpq_fuzz
