// Opening a URL in a web browser.
#pragma once

namespace lumivex {

// Runs LUMIVEX_BROWSER, BROWSER or a known browser (terminal ones without
// DISPLAY) through the shell with the URL quoted as one word. Returns the
// result of system, or -1 when no browser was found.
int OpenBrowser(const char* url);

}  // namespace lumivex
