// The suite's own process-wide record of client-library state: the PPD
// engine's status, the driver's last IPP error and the connection settings.
// libcups' own state is reached only through its public setters.
#pragma once

#include <cups/cups.h>

#include <string>

namespace lumivex {

struct CupsGlobals {
  std::string localedir;  // "<install dir>/locale", empty without an install dir
  int ppd_status = 0;     // last PPD status (0 to 20)
  int ppd_line = 0;       // line of the last PPD error
  int ppd_conform = 0;    // 0 relaxed, 1 strict
  ipp_status_t last_error = IPP_STATUS_OK;
  std::string last_status_message;
  std::string user;
  cups_password_cb2_t password_cb = nullptr;
  void* password_data = nullptr;
  http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
};

// Set up on first use, never freed.
CupsGlobals& GetCupsGlobals();
void InitCupsGlobals(CupsGlobals& globals);

// Record a value here and hand it to libcups through its public setter.
void SetCupsUser(const char* user);
void SetCupsPasswordCallback(cups_password_cb2_t callback, void* data);
void SetCupsEncryption(http_encryption_t encryption);
void SetCupsError(ipp_status_t status, const char* message);

}  // namespace lumivex
