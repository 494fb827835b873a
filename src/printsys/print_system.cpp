#include "printsys/print_system.h"

#include <string>

#include "runtime/not_available.h"

namespace lumivex {

PrintSystem::~PrintSystem() = default;

void PrintSystem::ReportNotAvailable(const char* slot) const {
  lumivex::ReportNotAvailable((std::string(name_) + " " + slot).c_str());
}

}  // namespace lumivex
