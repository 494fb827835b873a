// Our answer to a CUPS server that refuses a request with 401 Unauthorized:
// a local certificate or the peer credentials for a server on this machine,
// otherwise Digest or Basic with the client library's user name and the
// password from its password callback. A Negotiate challenge is never
// answered with a password. The state lives beside the connection, in the
// request loop, never inside libcups.
#pragma once

#include <cups/http.h>

#include <string>

namespace lumivex {

struct HttpAuthState {
  int tries = 0;              // answers given with the same credentials
  std::string user_password;  // "user:password", empty until a password was obtained
  std::string authorization;  // the next request's Authorization field; empty sends none
  std::string challenge;      // WWW-Authenticate of the last response
  http_status_t status = HTTP_STATUS_NONE;  // the last response's HTTP status
};

// Chooses credentials for the next try of a refused request: 0 to send the
// request again (with state.authorization), -1 to give it up.
int HttpAuthenticate(http_t* http, HttpAuthState& state, const char* method, const char* resource);

// Local credentials for a server on this machine: 0 when set into
// state.authorization, 1 when none apply.
int HttpLocalAuth(http_t* http, HttpAuthState& state);

// Where local certificates are read: the CUPS driver's `certs` setting,
// "<cupsconf>/certs" with it current, else the client library's state
// directory's "certs".
std::string LocalCertificateDir();

}  // namespace lumivex
