// The job being printed, as the spooler's arguments name it: read by the
// conversion filters and by PPD code templates.
#pragma once

namespace lumivex {

// "(none)" until the front end sets them; the texts live as long as the
// process (they point into the argument vector).
const char* JobUser();
const char* JobTitle();

void SetJobUser(const char* user);
void SetJobTitle(const char* title);

}  // namespace lumivex
