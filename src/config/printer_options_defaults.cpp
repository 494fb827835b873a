// The built-in job option defaults: options at these values are not stored
// and not sent.
#include <strings.h>

#include "config/printer_options.h"

namespace lumivex {

namespace {

struct JobOptionDefault {
  const char* name;
  const char* value;
};

constexpr JobOptionDefault kJobOptionDefaults[] = {
    {"number-up", "1"},      {"orientation-requested", "3"},
    {"page-border", "none"}, {"number-up-layout", "lrtb"},
    {"mirror", "false"},     {"job-sheets", "none,none"},
    {"gamma", "1000"},       {"brightness", "100"},
    {"saturation", "100"},   {"hue", "0"},
    {"position", "center"},  {"prettyprint", "false"},
    {"wrap", "false"},       {"columns", "1"},
    {"blackplot", "false"},  {"fitplot", "false"},
    {"penwidth", "1000"},    {"ppi", "0"},
    {"scaling", "0"},
};

}  // namespace

const char* DefaultJobOption(const char* name) {
  if (!name) return nullptr;
  for (const JobOptionDefault& row : kJobOptionDefaults)
    if (strcasecmp(row.name, name) == 0) return row.value;
  return nullptr;
}

}  // namespace lumivex
