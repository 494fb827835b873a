// The job being printed, as the spooler's arguments name it: read by the
// conversion filters and by PPD code templates.
//
// They live in the runtime layer, not with the job front end that sets them,
// so that the PPD engine fills "<*LumivexUsername>" and "<*LumivexJobname>"
// by reading them here, keeping the engine's own signatures and never
// reaching up. The print-system id that its feature code tests is kept here
// in the same way (runtime/print_system_id.h).
#pragma once

namespace lumivex {

// "(none)" until the front end sets them. The setters keep copies; a text
// returned stays valid until the next call of its setter.
const char* JobUser();
const char* JobTitle();

void SetJobUser(const char* user);
void SetJobTitle(const char* title);

}  // namespace lumivex
