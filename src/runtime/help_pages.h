// Pages of the installed help, opened in a web browser.
#pragma once

namespace lumivex {

// Opens "<install dir>/help/<language>/<page>" (the C help when the
// language's directory is not readable) as a file:// URL through
// OpenBrowser, and gives its result; -1 when no install directory is known.
int ShowHelp(const char* page);

}  // namespace lumivex
