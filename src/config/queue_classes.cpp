#include "config/queue_classes.h"

#include "printsys/print_system.h"
#include "runtime/messages.h"

namespace lumivex {

namespace {

std::string Copy(const char* text) { return text ? text : ""; }

}  // namespace

std::vector<ClassSummary> ListQueueClasses(Queue* queue) {
  std::vector<ClassSummary> classes;
  PrintSystem* driver = CurrentPrintSystem();
  if (!driver || !(driver->capabilities() & PS_CAP_CLASSES) || driver->CountClasses() <= 0)
    return classes;
  for (Queue* klass = driver->FirstClass(); klass; klass = driver->NextClass(klass)) {
    for (Queue* member = driver->FirstMember(klass); member; member = driver->NextMember(klass)) {
      if (member != queue) continue;
      classes.insert(classes.begin(),
                     {Copy(driver->GetQueueName(klass)), Copy(driver->GetQueueDescription(klass)),
                      Copy(driver->GetQueueLocation(klass))});
      break;
    }
  }
  return classes;
}

int AddQueueToClasses(Queue* queue, const std::vector<ClassSummary>& classes) {
  PrintSystem* driver = CurrentPrintSystem();
  if (classes.empty() || !driver) return 0;
  int result = 1;
  const std::string queue_name = Copy(driver->GetQueueName(queue));
  for (const ClassSummary& entry : classes) {
    if (Queue* klass = driver->FindClass(entry.name.c_str())) {
      if (!driver->AddMember(klass, queue)) {
        Message(Translate("Failed to put queue '%s' in class '%s'."), queue_name.c_str(),
                entry.name.c_str());
        result = 0;
      }
    } else if (!driver->CreateClass(entry.name.c_str(), entry.description.c_str(),
                                    entry.location.c_str(), queue)) {
      Message(Translate("Failed to create class '%s' with queue '%s'."), entry.name.c_str(),
              queue_name.c_str());
      result = 0;
    }
  }
  return result;
}

}  // namespace lumivex
