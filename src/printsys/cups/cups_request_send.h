// Our own IPP request loop: post, write, update, read. It carries our
// answers to 401 Unauthorized (cups_auth.h) in place of libcups' own, which
// cupsDoRequest would give by itself.
#pragma once

#include <cups/http.h>

#include "printsys/cups/cups_deadline.h"
#include "runtime/handles.h"

namespace lumivex {

// Sends `request` (consumed) to `resource` on `http`, answering 401s by HttpAuthenticate with a
// bounded number of tries; with body_fd >= 0 the file's content follows the request. Returns the
// response (nullptr when none; the recorded last error, GetCupsGlobals().last_error, then tells
// why: client-error-not-authorized when the server kept refusing).
// The exchange ends with the deadline of the call it is part of (plus time
// for a body), or after timeout_seconds when sent outside a call, with a
// message and a noted print-system failure.
IppRequest CupsSendRequest(http_t* http, IppRequest request, const char* resource, int body_fd = -1,
                           int timeout_seconds = kCupsDefaultTimeout);

}  // namespace lumivex
