// The CUPS driver's life: Init, Open, Close and Commit.
#include "printsys/cups/cups_driver.h"

#include "printsys/cups/cups_auth.h"
#include "printsys/printconf/printconf.h"
#include "runtime/cups_globals.h"

namespace lumivex {

// The password is for the configured server only, whoever asks for it.
const char* CupsDriver::PasswordCallback(const char*, http_t* http, const char*, const char*,
                                         void* data) {
  const auto* driver = static_cast<const CupsDriver*>(data);
  if (!driver->settings_.password || !IsConfiguredServer(http)) return nullptr;
  return driver->settings_.password->c_str();
}

// Runs before the stored global options arrive, so they override these.
void CupsDriver::Init() {
  submit_job_ = &SubmitJobIpp;
  settings_.autorestart = true;
  SetCupsPasswordCallback(&PasswordCallback, this);
}

int CupsDriver::Open(int) {
  Operation operation(*this);
  FreeQueues();
  FillDefaults();
  ClearPrintSystemFailure();
  open_ = true;
  const int result = ReadQueues();
  if (result != 0) return result;
  // Open with whatever lists there are: the failure state tells the rest.
  NotePrintSystemFailure();
  return 1;
}

// autorestart, encrypt, the submission choice and the version cache stay for
// a later Open.
int CupsDriver::Close() {
  FreeQueues();
  CupsSettings& s = settings_;
  s.user.reset();
  s.password.reset();
  s.address.reset();
  s.restart.reset();
  s.restart_arg.reset();
  s.restart_arg2.reset();
  s.cupsconf.reset();
  s.cupsroot.reset();
  s.certs.reset();
  s.lpr.reset();
  s.lpoptions.reset();
  s.port = 0;
  open_ = false;
  PrintconfFreePaths();
  return 1;
}

// The server keeps its configuration itself: nothing to write.
int CupsDriver::Commit() { return 1; }

}  // namespace lumivex
