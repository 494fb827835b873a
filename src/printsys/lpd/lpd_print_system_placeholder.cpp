// PLACEHOLDER records for LPRng and BSD LPR, owned by the LPD driver work:
// replace this whole file with the real drivers (which must define
// LprngPrintSystem and BsdPrintSystem) and delete it. Until then Open fails
// and says the print system is not available; every other operation gives
// its failure value.
#include "printsys/print_system.h"
#include "runtime/messages.h"

namespace lumivex {
namespace {

class LpdPlaceholder final : public PrintSystem {
 public:
  LpdPlaceholder(int id, const char* name, std::uint32_t capabilities, std::array<int, 3> integers)
      : PrintSystem(id, name, capabilities, integers) {}
  int Open(int) override {
    Message(Translate("The %s print system is not available."), name());
    return 0;
  }
};

LpdPlaceholder g_lprng(kPrintSystemLprng, "LPRng", 0x4c558, {25, 10, 3});
LpdPlaceholder g_bsd(kPrintSystemBsd, "BSD LPR", 0x4c550, {14, 10, 3});

}  // namespace

PrintSystem& LprngPrintSystem = g_lprng;
PrintSystem& BsdPrintSystem = g_bsd;

}  // namespace lumivex
