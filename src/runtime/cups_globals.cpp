#include "runtime/cups_globals.h"

#include "runtime/settings.h"

namespace lumivex {

CupsGlobals& GetCupsGlobals() {
  static CupsGlobals* globals = [] {
    auto* record = new CupsGlobals();
    InitCupsGlobals(*record);
    return record;
  }();
  return *globals;
}

void InitCupsGlobals(CupsGlobals& globals) {
  globals.localedir = InstallPath("locale").value_or("");
  // A fixed mode, so the library never consults CUPS_ENCRYPTION or client.conf.
  cupsSetEncryption(globals.encryption);
}

void SetCupsUser(const char* user) {
  CupsGlobals& globals = GetCupsGlobals();
  globals.user = user ? user : "";
  cupsSetUser(user);
}

void SetCupsPasswordCallback(cups_password_cb2_t callback, void* data) {
  CupsGlobals& globals = GetCupsGlobals();
  globals.password_cb = callback;
  globals.password_data = data;
  cupsSetPasswordCB2(callback, data);
}

void SetCupsEncryption(http_encryption_t encryption) {
  GetCupsGlobals().encryption = encryption;
  cupsSetEncryption(encryption);
}

void SetCupsError(ipp_status_t status, const char* message) {
  CupsGlobals& globals = GetCupsGlobals();
  globals.last_error = status;
  globals.last_status_message = message ? message : "";
}

}  // namespace lumivex
