// What the code templates must do with any job texts, shared by the fuzzer
// and the replay of its inputs: a job's user, title and options, marked into
// a PJL printer's description, give value option codes within the bound and
// a PJL header in which no line starts with job text.
#pragma once

#include <string>
#include <string_view>

namespace code_template_fuzz {

// The input is the user, the title and the option text ("a=1 b='x y'"),
// separated by NUL bytes. Empty when everything holds, else the fault.
std::string Exercise(std::string_view input);

}  // namespace code_template_fuzz
