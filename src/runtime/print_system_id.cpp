#include "runtime/print_system_id.h"

namespace lumivex {

namespace {

int g_print_system_id = 0;

}  // namespace

int CurrentPrintSystemId() { return g_print_system_id; }

void SetCurrentPrintSystemId(int id) { g_print_system_id = id; }

}  // namespace lumivex
