// Creating printers together with their queues.
#pragma once

namespace lumivex {

struct Printer;

Printer* CreatePrinter(const char* queue_name, const char* description, const char* device_uri,
                       const char* location, const char* ppd_path, const char* language, int raw);

}  // namespace lumivex
