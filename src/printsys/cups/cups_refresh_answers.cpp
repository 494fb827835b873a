#include "printsys/cups/cups_refresh_answers.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "printsys/cups/cups_class_members.h"
#include "printsys/print_system_host.h"
#include "runtime/uri_escape.h"

namespace lumivex {

namespace {

const char* const kJobAttributes[] = {
    "job-id",   "job-k-octets", "time-at-creation", "job-printer-uri", "job-originating-user-name",
    "job-name", "job-priority", "job-state"};
const char* const kPrinterAttributes[] = {
    "printer-name",          "printer-state",         "printer-is-accepting-jobs",
    "printer-state-message", "printer-type",          "printer-info",
    "printer-location",      "printer-uri-supported", "device-uri"};
const char* const kClassAttributes[] = {
    "printer-name", "printer-state", "printer-is-accepting-jobs", "printer-uri-supported",
    "printer-type", "printer-info",  "printer-location",          "member-names"};

template <size_t N>
void AddRequested(ipp_t* request, const char* const (&names)[N]) {
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(N), nullptr, names);
}

// Calls `take` for every attribute of every group of the given tag and
// `done` at the end of each such group. Groups end where the group tag
// changes or at a separator.
void ForEachGroup(ipp_t* answer, ipp_tag_t group, const std::function<void(ipp_attribute_t*)>& take,
                  const std::function<void()>& done) {
  bool inside = false;
  for (ipp_attribute_t* attr = ippFirstAttribute(answer); attr; attr = ippNextAttribute(answer)) {
    bool separator = ippGetName(attr) == nullptr || ippGetGroupTag(attr) == IPP_TAG_ZERO;
    if (inside && (separator || ippGetGroupTag(attr) != group)) {
      done();
      inside = false;
    }
    if (separator || ippGetGroupTag(attr) != group) continue;
    inside = true;
    take(attr);
  }
  if (inside) done();
}

bool Is(ipp_attribute_t* attr, const char* name, ipp_tag_t tag) {
  return ippGetValueTag(attr) == tag && std::strcmp(ippGetName(attr), name) == 0;
}

std::optional<std::string> Text(ipp_attribute_t* attr) {
  const char* value = ippGetString(attr, 0, nullptr);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Replaces a field with what the group had, when it had the attribute and
// the value differs.
void Update(std::optional<std::string>& field, const std::optional<std::string>& value) {
  if (value) ReplaceText(field, value->c_str());
}

// Classes and printers that go are let go of by the configuration first,
// in one pass, then released.
void Sweep(CupsQueueList& list) {
  std::vector<CupsQueue*> gone;
  for (const auto& queue : list)
    if (!(queue->flags & kCupsSeen)) gone.push_back(queue.get());
  if (gone.empty()) return;
  std::unordered_set<const Queue*> set(gone.begin(), gone.end());
  CurrentPrintSystemHost().QueuesGoingAway([&set](const Queue* q) { return set.count(q) != 0; });
  for (CupsQueue* queue : gone) list.Take(queue);
}

void ClearSeen(CupsQueueList& list) {
  for (const auto& queue : list) queue->SetFlag(kCupsSeen, false);
}

}  // namespace

void AddGetPrintersAttributes(ipp_t* request) {
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type", 0);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type-mask", kCupsTypeClass);
  AddRequested(request, kPrinterAttributes);
}

void AddGetClassesAttributes(ipp_t* request) { AddRequested(request, kClassAttributes); }

void AddRemoteClassAttributes(ipp_t* request, const char* printer_uri) {
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri);
  AddRequested(request, kClassAttributes);
}

void AddGetJobsAttributes(ipp_t* request, const std::string& address, int port,
                          const CupsQueue* queue_or_none) {
  // cupsd refuses a job-uri without a job id: every queue is asked for
  // through the server's own URI.
  const std::string uri = queue_or_none ? CupsPrinterUri(address, port, queue_or_none->name)
                                        : "ipp://" + address + ":" + std::to_string(port) + "/";
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  AddRequested(request, kJobAttributes);
}

std::optional<std::vector<std::string>> MemberNames(ipp_t* answer) {
  ipp_attribute_t* attr = ippFindAttribute(answer, "member-names", IPP_TAG_NAME);
  if (!attr) return std::nullopt;
  std::vector<std::string> names;
  for (int i = 0; i < ippGetCount(attr); ++i)
    if (const char* name = ippGetString(attr, i, nullptr)) names.emplace_back(name);
  return names;
}

std::vector<CupsPrinterGroup> PrinterGroups(ipp_t* answer) {
  std::vector<CupsPrinterGroup> groups;
  CupsPrinterGroup group;
  auto take = [&group](ipp_attribute_t* attr) {
    if (Is(attr, "printer-name", IPP_TAG_NAME))
      group.name = Text(attr);
    else if (Is(attr, "printer-state", IPP_TAG_ENUM))
      group.state = ippGetInteger(attr, 0);
    else if (Is(attr, "printer-state-message", IPP_TAG_TEXT))
      group.state_message = Text(attr);
    else if (Is(attr, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
      group.accepting = ippGetBoolean(attr, 0) != 0;
    else if (Is(attr, "printer-type", IPP_TAG_ENUM))
      group.type = ippGetInteger(attr, 0);
    else if (Is(attr, "printer-info", IPP_TAG_TEXT))
      group.info = Text(attr);
    else if (Is(attr, "printer-location", IPP_TAG_TEXT))
      group.location = Text(attr);
    else if (Is(attr, "device-uri", IPP_TAG_URI))
      group.device_uri = Text(attr);
    else if (Is(attr, "printer-uri-supported", IPP_TAG_URI))
      group.printer_uri = Text(attr);
  };
  auto done = [&groups, &group]() { groups.push_back(std::exchange(group, CupsPrinterGroup{})); };
  ForEachGroup(answer, IPP_TAG_PRINTER, take, done);
  return groups;
}

std::vector<CupsClassGroup> ClassGroups(ipp_t* answer) {
  std::vector<CupsClassGroup> groups;
  CupsClassGroup group;
  auto take = [&group](ipp_attribute_t* attr) {
    if (Is(attr, "printer-name", IPP_TAG_NAME)) {
      group.name = Text(attr);
    } else if (Is(attr, "printer-uri-supported", IPP_TAG_URI)) {
      group.printer_uri = Text(attr);
    } else if (Is(attr, "member-names", IPP_TAG_NAME)) {
      group.members.emplace();
      for (int i = 0; i < ippGetCount(attr); ++i)
        if (const char* name = ippGetString(attr, i, nullptr)) group.members->emplace_back(name);
    } else if (Is(attr, "printer-type", IPP_TAG_ENUM)) {
      group.type = ippGetInteger(attr, 0);
    } else if (Is(attr, "printer-info", IPP_TAG_TEXT)) {
      group.info = Text(attr);
    } else if (Is(attr, "printer-location", IPP_TAG_TEXT)) {
      group.location = Text(attr);
    } else if (Is(attr, "printer-state", IPP_TAG_ENUM)) {
      group.state = ippGetInteger(attr, 0);
    } else if (Is(attr, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
      group.accepting = ippGetBoolean(attr, 0) != 0;
    }
  };
  auto done = [&groups, &group]() { groups.push_back(std::exchange(group, CupsClassGroup{})); };
  ForEachGroup(answer, IPP_TAG_PRINTER, take, done);
  return groups;
}

void MergePrinters(CupsQueueModel& model, std::vector<CupsPrinterGroup> groups) {
  ClearSeen(model.printers);
  for (CupsPrinterGroup& g : groups) {
    if (!g.name) continue;
    CupsQueue* record = model.FindQueue(g.name->c_str());
    if (record && record->IsClass()) continue;  // a class's name: neither added nor removed
    if (record) record->SetFlag(kCupsSeen, true);
    if (g.type & kCupsTypeClass) continue;
    if (!record) {
      auto fresh = std::make_unique<CupsQueue>();
      fresh->name = std::move(*g.name);
      fresh->flags = kCupsSeen;
      record = model.printers.PushFront(std::move(fresh));
    }
    record->state = g.state;
    record->state_message = std::move(g.state_message);
    if (g.accepting) record->SetFlag(kCupsAccepting, *g.accepting);
    record->type = g.type;
    Update(record->info, g.info);
    Update(record->location, g.location);
    Update(record->printer_uri, g.printer_uri);
    Update(record->device_uri, g.device_uri);
  }
  Sweep(model.printers);
}

void MergePrinters(CupsQueueModel& model, ipp_t* answer) {
  MergePrinters(model, PrinterGroups(answer));
}

void MergeClasses(CupsQueueModel& model, std::vector<CupsClassGroup> groups,
                  const RemoteMembersFn& remote_members) {
  ClearSeen(model.classes);
  for (CupsClassGroup& g : groups) {
    // A group without a name changes nothing: its server is not asked either.
    if (!g.name) continue;
    if (!g.members && g.printer_uri && remote_members) g.members = remote_members(*g.printer_uri);
    CupsQueue* record = model.FindClass(g.name->c_str());
    if (record) {
      record->SetFlag(kCupsSeen, true);
    } else {
      auto fresh = std::make_unique<CupsQueue>();
      fresh->name = *g.name;
      fresh->flags = kCupsClass | kCupsSeen;
      record = model.classes.PushFront(std::move(fresh));
    }
    if (g.type != 0) record->type = g.type;
    record->SetFlag(kCupsAccepting, g.accepting);
    record->state = g.state;
    if (g.info) record->info = std::move(g.info);
    if (g.location) record->location = std::move(g.location);
    if (g.printer_uri) record->printer_uri = std::move(g.printer_uri);
    if (g.members) {
      // Each name goes to the head: the list ends in the answer's reverse order.
      record->members.assign(g.members->rbegin(), g.members->rend());
      record->member_cursor = 0;
    }
  }
  Sweep(model.classes);
}

void MergeClasses(CupsQueueModel& model, ipp_t* answer, const RemoteMembersFn& remote_members) {
  MergeClasses(model, ClassGroups(answer), remote_members);
}

void AddJobs(CupsQueueModel& model, CupsQueue* queue_or_none, ipp_t* answer,
             const std::unordered_set<int>& selected) {
  auto job = std::make_unique<CupsJob>();
  std::optional<std::string> printer_uri;
  auto take = [&job, &printer_uri, &selected](ipp_attribute_t* attr) {
    if (Is(attr, "job-id", IPP_TAG_INTEGER)) {
      job->id = ippGetInteger(attr, 0);
      job->selected = selected.count(job->id) ? 1 : 0;
    } else if (Is(attr, "job-k-octets", IPP_TAG_INTEGER)) {
      // A negative count is no size.
      job->size = std::max(0LL, static_cast<long long>(ippGetInteger(attr, 0)) * 1024);
    } else if (Is(attr, "job-priority", IPP_TAG_INTEGER)) {
      job->priority = ippGetInteger(attr, 0);
    } else if (Is(attr, "time-at-creation", IPP_TAG_INTEGER)) {
      job->time_at_creation = ippGetInteger(attr, 0);
    } else if (Is(attr, "job-state", IPP_TAG_ENUM)) {
      job->state = ippGetInteger(attr, 0);
    } else if (Is(attr, "job-originating-user-name", IPP_TAG_NAME)) {
      job->user = Text(attr);
    } else if (Is(attr, "job-name", IPP_TAG_NAME)) {
      job->name = Text(attr);
    } else if (Is(attr, "job-printer-uri", IPP_TAG_URI)) {
      printer_uri = Text(attr);
    }
  };
  auto done = [&]() {
    std::unique_ptr<CupsJob> made = std::exchange(job, std::make_unique<CupsJob>());
    std::optional<std::string> uri = std::exchange(printer_uri, std::nullopt);
    // Every job of a one-queue answer is that queue's: the server was asked
    // for its jobs alone.
    CupsQueue* owner = queue_or_none;
    if (!owner && uri) {
      // The server escapes the name in the URI as we do.
      size_t slash = uri->rfind('/');
      const std::string_view last = std::string_view(*uri).substr(slash + 1);
      if (std::optional<std::string> name = PercentDecode(last))
        owner = model.FindQueue(name->c_str());
    }
    if (!owner) return;
    made->queue = owner;
    if (made->selected) owner->selected_jobs++;
    owner->jobs.PushFront(std::move(made));
  };
  ForEachGroup(answer, IPP_TAG_JOB, take, done);
}

}  // namespace lumivex
