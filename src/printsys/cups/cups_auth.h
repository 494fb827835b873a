// Our answer to a CUPS server that refuses a request with 401 Unauthorized:
// a local certificate or the peer credentials for a server on this machine,
// otherwise Digest or Basic with the client library's user name and the
// password from its password callback; all only to the configured server.
// A Negotiate challenge is never answered with a password. The state lives
// beside the connection, in the request loop, never inside libcups.
#pragma once

#include <cups/http.h>

#include <string>

#include "printsys/cups/cups_name_lookup.h"

namespace lumivex {

struct HttpAuthState {
  int tries = 0;              // answers given with the same credentials
  std::string user_password;  // "user:password", empty until a password was obtained
  std::string authorization;  // the next request's Authorization field; empty sends none
  std::string challenge;      // WWW-Authenticate of the last response
  http_status_t status = HTTP_STATUS_NONE;  // the last response's HTTP status
};

// The server credentials may go to: the driver notes it each time it
// connects to its configured address and port, with its encrypt setting.
// An empty host means none.
void NoteConfiguredServer(const char* host, int port, bool encrypt);
// The configured host's addresses, looked up by the call that connects to
// it: the credential check compares with these. Without them it looks the
// name up itself, within the running call's time.
void NoteConfiguredAddresses(CupsAddresses addresses);

// Whether http leads to the configured server: its peer is one of the
// configured host's addresses on the configured port (any port for a local
// socket), and it is encrypted when the encrypt setting asks for it. What
// a server's answers name (another host, another port) is never trusted.
bool IsConfiguredServer(http_t* http);

// Chooses credentials for the next try of a refused request: 0 to send the
// request again (with state.authorization), -1 to give it up. Only the
// configured server gets any.
int HttpAuthenticate(http_t* http, HttpAuthState& state, const char* method, const char* resource);

// Local credentials for the configured server when it is on this machine and
// its challenge (state.challenge) offers them: 0 when set into
// state.authorization, 1 when none apply.
int HttpLocalAuth(http_t* http, HttpAuthState& state);

// Where local certificates are read: the CUPS driver's `certs` setting,
// "<cupsconf>/certs" with it current, else the client library's state
// directory's "certs".
std::string LocalCertificateDir();

}  // namespace lumivex
