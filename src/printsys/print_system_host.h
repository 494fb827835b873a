// What the print-system layer asks of the printer configuration above it.
// The layer never includes the configuration: the configuration registers
// its host at start-up, before a print system is selected. Until one is
// registered the base class answers: no printer is configured, no option is
// set or stored, and storing one does nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumivex {

struct Queue;
struct Printer;
struct PpdFile;

class PrintSystemHost {
 public:
  virtual ~PrintSystemHost() = default;

  // Queues are going away: no printer may keep one for which `gone` holds.
  // One call for a whole batch, so that the printers are walked once.
  virtual void QueuesGoingAway(const std::function<bool(const Queue*)>& gone);
  void QueueGoingAway(const Queue* queue);
  // Whether a configured printer prints through the queue.
  virtual bool QueueHasPrinter(Queue* queue);

  // The global option as last applied (borrowed), or none.
  virtual const char* GlobalOption(const char* name);
  // Whether a per-user configuration is loaded.
  virtual bool HasUserConfig();
  // The global document's own stored value of a global option, or none.
  virtual std::optional<std::string> StoredGlobalOption(const char* name);
  // Applies the global option and stores it plainly in the global document,
  // then saves the configuration.
  virtual void StoreGlobalOption(const char* name, const char* value);
  // The same for the user's choice: stored in the per-user document when one
  // is loaded (else only applied), then the configuration is saved.
  virtual void StoreUserGlobalOption(const char* name, const char* value);

  // What a driver reads of a configured printer (none for none): its queue
  // name, the file its PPD is read from (a stored relative path taken under
  // the install directory), its PPD loaded on demand with the printer's
  // options marked, and its queue.
  virtual const char* PrinterQueueName(Printer* printer);
  virtual std::optional<std::string> PrinterPpdFile(Printer* printer);
  virtual PpdFile* PrinterPpd(Printer* printer);
  virtual Queue* PrinterQueue(Printer* printer);
};

// The registered host; none puts the base class's answers back.
void SetPrintSystemHost(PrintSystemHost* host);
PrintSystemHost& CurrentPrintSystemHost();

}  // namespace lumivex
