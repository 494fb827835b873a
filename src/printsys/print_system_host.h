// What the print-system layer asks of the printer configuration above it.
// The layer never includes the configuration: the configuration registers
// its host at start-up, before a print system is selected. Until one is
// registered the base class answers: no printer is configured, no option is
// set or stored, and storing one does nothing.
#pragma once

#include <cups/ipp.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumivex {

struct Queue;
struct Printer;
struct PpdFile;

// A configured printer as a driver sees it: its queue, and its PPD (loaded on
// demand; none when it has none or it does not load) with its stored path.
struct HostPrinter {
  Queue* queue = nullptr;
  PpdFile* ppd = nullptr;
  const char* ppd_path = nullptr;
  const char* queue_name = nullptr;
};

class PrintSystemHost {
 public:
  virtual ~PrintSystemHost() = default;

  // Queues are going away: no printer may keep one for which `gone` holds.
  // One call for a whole batch, so that the printers are walked once.
  virtual void QueuesGoingAway(const std::function<bool(const Queue*)>& gone);
  void QueueGoingAway(const Queue* queue);
  // Whether a configured printer prints through the queue.
  virtual bool QueueHasPrinter(Queue* queue);
  // How many printers are configured; each of them that is bound to a queue.
  virtual int PrinterCount();
  virtual void ForEachBoundPrinter(const std::function<void(const HostPrinter&)>& visit);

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

  // A job's options that differ from its printer's stored ones: name=value
  // arguments for lp and lpr (never a password), the password options for a
  // path that is no command line (plain, quoted like the arguments), and
  // the attributes of a Print-Job request (passwords included).
  virtual std::vector<std::string> JobOptionArguments(Queue* queue);
  virtual std::vector<std::string> JobPasswordOptions(Queue* queue);
  virtual void EncodeJobOptions(ipp_t* request, Queue* queue);

  // A job for a printer with the planetpress attribute goes in the type its
  // PPD names: the first word of the first filter line, else PostScript
  // (also when the PPD does not load). nullopt without that attribute.
  struct PlanetpressFormat {
    bool enabled = false;  // the attribute's value is true
    std::string document_format;
  };
  virtual std::optional<PlanetpressFormat> PlanetpressDocumentFormat(Queue* queue);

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
