#include "printsys/cups/cups_default_queue.h"

#include <cstdlib>
#include <cstring>

#include "printsys/cups/cups_class_members.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/cups/cups_stored_options.h"
#include "printsys/print_system_host.h"
#include "runtime/messages.h"
#include "runtime/text.h"

namespace lumivex {

CupsQueue* CupsGetDefaultQueue(const CupsQueueModel& model, CupsRequestPort& port) {
  if (const char* lpdest = std::getenv("LPDEST")) {
    if (CupsQueue* queue = model.FindQueue(lpdest)) return queue;
  } else if (const char* printer = std::getenv("PRINTER");
             printer && std::strcmp(printer, "lp") != 0) {
    if (CupsQueue* queue = model.FindQueue(printer)) return queue;
  }
  HttpConnection http = port.Connect();
  if (!http) return nullptr;
  IppRequest answer = port.Send(http.get(), port.NewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
  if (!answer) {
    Message("%s", Translate("Unable to get default queue from the CUPS daemon"));
    return nullptr;
  }
  // Whatever the status: a server without a default names none.
  ipp_attribute_t* name = ippFindAttribute(answer.get(), "printer-name", IPP_TAG_NAME);
  return name ? model.FindQueue(ippGetString(name, 0, nullptr)) : nullptr;
}

int CupsSetDefaultQueue(CupsRequestPort& port, CupsQueue* queue) {
  if (!queue) return 0;
  HttpConnection http = port.Connect();
  if (!http) return 0;
  IppRequest request = port.NewRequest(IPP_OP_CUPS_SET_DEFAULT);
  std::string uri = CupsPrinterUri(port.Address(), port.Port(), queue->name);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  IppRequest answer = port.Send(http.get(), std::move(request), "/admin/");
  if (!CupsAnswerOk(answer.get())) {
    Message("set-default failed: %s\n", CupsAnswerError(answer.get()));
    return 0;
  }
  CurrentPrintSystemHost().StoreGlobalOption("lumivex-default-printer", queue->name.c_str());
  return 1;
}

int CupsSetUserDefaultQueue(CupsRequestPort& port, const char* lpoptions, CupsQueue* queue) {
  if (!queue || !lpoptions) return 0;
  std::string server = port.Address() + ":" + std::to_string(port.Port());
  const std::string& name = queue->name;
  return CupsChangeUserOptions(
      name, LpoptionsMark::kSet,
      {{.program = lpoptions,
        .argv = {"lpoptions", "-h", server, "-d", name},
        .host = port.Address(),
        .what = "store " + ControlBytesMasked(name) + " as the user's default queue",
        .stored = [&](const LpoptionsFile& file) { return LpoptionsDefaultIs(file, name); }}});
}

Queue* CupsDriver::GetDefaultQueue() {
  Operation operation(*this);
  CupsDriverPort port(*this);
  return CupsGetDefaultQueue(queues_, port);
}

int CupsDriver::SetDefaultQueue(Queue* queue) {
  Operation operation(*this);
  CupsDriverPort port(*this);
  return CupsSetDefaultQueue(port, AsCups(queue));
}

int CupsDriver::SetUserDefaultQueue(Queue* queue) {
  Operation operation(*this);
  CupsDriverPort port(*this);
  const std::optional<std::string>& lpoptions = settings_.lpoptions;
  return CupsSetUserDefaultQueue(port, lpoptions ? lpoptions->c_str() : nullptr, AsCups(queue));
}

}  // namespace lumivex
