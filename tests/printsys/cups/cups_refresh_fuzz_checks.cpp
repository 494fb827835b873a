#include "cups_refresh_fuzz_checks.h"

#include <cups/http.h>
#include <cups/ipp.h>

#include <cstring>
#include <unordered_set>
#include <vector>

#include "printsys/cups/cups_answer_count.h"
#include "printsys/cups/cups_class_members.h"
#include "printsys/cups/cups_refresh_answers.h"
#include "runtime/handles.h"

namespace cups_refresh_fuzz {

namespace {

using lumivex::CupsQueue;
using lumivex::CupsQueueList;
using lumivex::CupsQueueModel;

struct Reader {
  const std::string& data;
  size_t at = 0;
};

ssize_t Read(void* context, ipp_uchar_t* buffer, size_t bytes) {
  auto* reader = static_cast<Reader*>(context);
  size_t left = reader->data.size() - reader->at;
  size_t n = bytes < left ? bytes : left;
  std::memcpy(buffer, reader->data.data() + reader->at, n);
  reader->at += n;
  return static_cast<ssize_t>(n);
}

// Every printer-name the answers held.
void CollectNames(ipp_t* answer, std::unordered_set<std::string>& names) {
  for (ipp_attribute_t* attr = ippFirstAttribute(answer); attr; attr = ippNextAttribute(answer)) {
    const char* name = ippGetName(attr);
    if (!name || std::strcmp(name, "printer-name") != 0) continue;
    for (int i = 0; i < ippGetCount(attr); ++i)
      if (const char* value = ippGetString(attr, i, nullptr)) names.insert(value);
  }
}

// The queue's URI, split with every part decoded, names the queue again.
bool UriNamesQueue(const CupsQueue& queue) {
  const std::string uri = queue.IsClass() ? lumivex::CupsClassUri("localhost", 631, queue.name)
                                          : lumivex::CupsPrinterUri("localhost", 631, queue.name);
  char scheme[32], user[32], host[64];
  std::vector<char> resource(uri.size() + 1);
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user,
                      host, sizeof host, &port, resource.data(),
                      static_cast<int>(resource.size())) < HTTP_URI_STATUS_OK)
    return false;
  return std::string(resource.data()) ==
         (queue.IsClass() ? "/classes/" : "/printers/") + queue.name;
}

std::string CheckList(const CupsQueueModel& model, const CupsQueueList& list, bool classes,
                      const std::unordered_set<std::string>& sent) {
  int count = 0;
  for (const auto& queue : list) {
    ++count;
    if (!sent.count(queue->name)) return "a record for a name never sent: " + queue->name;
    if (!UriNamesQueue(*queue)) return "a URI that does not name its queue: " + queue->name;
    if (queue->IsClass() != classes) return "a record in the wrong list: " + queue->name;
    if (!model.IsValid(queue.get())) return "a listed record is not valid: " + queue->name;
    CupsQueue* found =
        classes ? model.FindClass(queue->name.c_str()) : model.FindQueue(queue->name.c_str());
    if (!found) return "a listed record is not found by its name: " + queue->name;
    int selected = 0;
    int jobs = 0;
    for (const auto& job : queue->jobs) {
      ++jobs;
      if (job->queue != queue.get()) return "a job with another owner in " + queue->name;
      if (job->selected) ++selected;
      if (job->size < 0) return "a negative job size in " + queue->name;
      if (!queue->jobs.Find(job->id)) return "a job not found by its id in " + queue->name;
    }
    if (jobs != queue->JobCount()) return "job count of " + queue->name;
    if (selected != queue->selected_jobs) return "selected count of " + queue->name;
    if (queue->member_cursor > queue->members.size()) return "member cursor of " + queue->name;
  }
  if (count != list.count()) return "list count";
  return "";
}

}  // namespace

std::string Exercise(const std::string& input) {
  CupsQueueModel model;
  Reader reader{input};
  std::unordered_set<int> selected = {1, 2, 3};
  std::unordered_set<std::string> sent;
  for (int step = 0; step < 6 && reader.at < input.size(); ++step) {
    lumivex::IppRequest answer(ippNew());
    size_t before = reader.at;
    if (ippReadIO(&reader, Read, 1, nullptr, answer.get()) != IPP_STATE_DATA) break;
    if (reader.at == before) break;
    // The count the driver caps answers by follows the message as the
    // library read it: to its end tag, with a tag for every attribute.
    lumivex::IppItemCount count;
    count.Add(reinterpret_cast<const unsigned char*>(input.data() + before), reader.at - before);
    if (!count.ended()) return "the item count missed the end of a message";
    long long attributes = 0;
    for (ipp_attribute_t* attr = ippFirstAttribute(answer.get()); attr;
         attr = ippNextAttribute(answer.get()))
      attributes += ippGetCount(attr) > 0 ? ippGetCount(attr) : 1;
    if (count.items() < attributes) return "the item count is below the answer's values";
    CollectNames(answer.get(), sent);
    switch (step % 3) {
      case 0:
        lumivex::MergePrinters(model, answer.get());
        break;
      case 1:
        lumivex::MergeClasses(model, answer.get(), [](const std::string&) {
          return std::optional<std::vector<std::string>>(std::vector<std::string>{"a", "b"});
        });
        break;
      default:
        model.ForEachQueue([](CupsQueue& queue) { lumivex::FreeCupsJobs(queue, nullptr); });
        lumivex::AddJobs(model, nullptr, answer.get(), selected);
        break;
    }
    for (bool classes : {false, true}) {
      std::string fault = CheckList(model, classes ? model.classes : model.printers, classes, sent);
      if (!fault.empty()) return fault;
    }
  }
  model.FreeAll();
  return "";
}

}  // namespace cups_refresh_fuzz
