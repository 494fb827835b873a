#include "runtime/job_values.h"

namespace lumivex {

namespace {

const char* g_job_user = "(none)";
const char* g_job_title = "(none)";

}  // namespace

const char* JobUser() { return g_job_user; }
const char* JobTitle() { return g_job_title; }

void SetJobUser(const char* user) { g_job_user = user ? user : "(none)"; }
void SetJobTitle(const char* title) { g_job_title = title ? title : "(none)"; }

}  // namespace lumivex
