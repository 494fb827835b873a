// The printconf tool and database paths, and the rebuild.
#include <cstring>
#include <optional>
#include <string>

#include "printsys/printconf/printconf.h"
#include "runtime/process.h"

namespace lumivex {

namespace {

struct PrintconfPaths {
  std::optional<std::string> tool;
  std::optional<std::string> database;
};

PrintconfPaths& Paths() {
  static PrintconfPaths paths;
  return paths;
}

std::optional<std::string>* Slot(const char* key) {
  if (!key) return nullptr;
  if (std::strcmp(key, "printconf") == 0) return &Paths().tool;
  if (std::strcmp(key, "printconf-db") == 0) return &Paths().database;
  return nullptr;
}

}  // namespace

void PrintconfSetPath(const char* key, const char* value) {
  std::optional<std::string>* slot = Slot(key);
  if (!slot) return;
  if (value)
    *slot = value;
  else
    slot->reset();
}

const char* PrintconfGetPath(const char* key) {
  std::optional<std::string>* slot = Slot(key);
  return slot && *slot ? (*slot)->c_str() : nullptr;
}

void PrintconfFreePaths() {
  Paths().tool.reset();
  Paths().database.reset();
}

int PrintconfIsActive() { return Paths().database ? 1 : 0; }

void PrintconfForceRebuild() {
  if (!Paths().tool) return;
  ExecProgram({.path = Paths().tool->c_str(), .wait = true, .env = {"LC_ALL=C"}},
              {"--force-rebuild"});
}

}  // namespace lumivex
