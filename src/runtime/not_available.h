// What is not built yet answers through here, so that it fails visibly and
// every such answer reads the same: "<what> is not available." through the
// message handler. The code that stands in for something not built yet lives
// in files named *_placeholder.cpp.
#pragma once

namespace lumivex {

// `what` names the function or operation, for example "CreatePrinter".
void ReportNotAvailable(const char* what);

}  // namespace lumivex
