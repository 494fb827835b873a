// Opening a URL in a web browser.
#pragma once

namespace lumivex {

// Runs LUMIVEX_BROWSER, BROWSER or a known browser (terminal ones without
// DISPLAY) through the shell with the URL quoted as one word. Returns the
// shell's wait status as system gives it, or -1 when no browser was found.
// The browser gets only the standard streams of this process.
int OpenBrowser(const char* url);

}  // namespace lumivex
