#include "runtime/job_values.h"

#include <string>

namespace lumivex {

namespace {

// Copies: the caller's texts (an argument vector it built, a string of its
// own) may be gone long before a PPD template is filled. Never destroyed, so
// a message written at exit can still name the job.
std::string& StoredUser() {
  static std::string* user = new std::string("(none)");
  return *user;
}

std::string& StoredTitle() {
  static std::string* title = new std::string("(none)");
  return *title;
}

}  // namespace

const char* JobUser() { return StoredUser().c_str(); }
const char* JobTitle() { return StoredTitle().c_str(); }

void SetJobUser(const char* user) { StoredUser() = user ? user : "(none)"; }
void SetJobTitle(const char* title) { StoredTitle() = title ? title : "(none)"; }

}  // namespace lumivex
