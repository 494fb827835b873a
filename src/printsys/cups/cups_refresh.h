// The queue refresh and the job refresh of the CUPS driver, and what they
// (and the class and default-queue operations) ask of the driver's request
// frame.
#pragma once

#include <cups/ipp.h>

#include <string>

#include "printsys/cups/cups_queue_model.h"
#include "runtime/handles.h"

namespace lumivex {

// The driver's side of a request: its settings, its connections and its
// request frame.
class CupsRequestPort {
 public:
  virtual ~CupsRequestPort() = default;
  virtual const std::string& Address() = 0;
  virtual int Port() = 0;
  // A connection to the configured server (the encrypt setting applies);
  // none when it cannot be reached.
  virtual HttpConnection Connect() = 0;
  // A connection to another server, for a class whose members only its own
  // server lists.
  virtual HttpConnection ConnectTo(const char* host, int port) = 0;
  // A request with the frame's charset, language and requesting user.
  virtual IppRequest NewRequest(ipp_op_t operation) = 0;
  // Sends the request (consumed) to the resource; the answer, or none when
  // none came.
  virtual IppRequest Send(http_t* http, IppRequest request, const char* resource) = 0;
  // The steps after a failed connection of a refresh: the failure is
  // counted and the server restarted (autorestart) or the failure shown.
  virtual void ConnectionFailed() = 0;
};

class CupsDriver;

// The driver's own request frame as a port.
class CupsDriverPort : public CupsRequestPort {
 public:
  explicit CupsDriverPort(CupsDriver& driver);
  const std::string& Address() override { return address_; }
  int Port() override;
  HttpConnection Connect() override;
  HttpConnection ConnectTo(const char* host, int port) override;
  IppRequest NewRequest(ipp_op_t operation) override;
  IppRequest Send(http_t* http, IppRequest request, const char* resource) override;
  void ConnectionFailed() override;

 private:
  CupsDriver& driver_;
  std::string address_;
};

// Whether an answer came and its status is a success (0x0000 to 0x0002).
bool CupsAnswerOk(ipp_t* answer);
// The status keyword of an answer, or of the client library's last error
// when no answer came.
const char* CupsAnswerError(ipp_t* answer);

// The queue refresh: 1 when the printers could be read (an empty server,
// which answers "not found", included), else 0.
int CupsBackEnd(CupsQueueModel& model, CupsRequestPort& port);
// The job refresh of one queue, or of every queue for none.
void CupsReadJobs(CupsQueueModel& model, CupsRequestPort& port, CupsQueue* queue_or_none);

}  // namespace lumivex
