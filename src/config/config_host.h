// The configuration's answers to the print-system layer
// (printsys/print_system_host.h): printers unbound from queues that go away,
// the printer of a queue, and the global options.
#pragma once

namespace lumivex {

// Start-up registers them before it selects a print system.
void RegisterConfigHost();

}  // namespace lumivex
