// The round trip of job options from a submission under LPD to the output
// program that the fuzzer and the seed replay both run: option strings
// written by the submission's writer (the option text, "-Z" arguments, "-J"
// with use-j, the BSD job options file) and read back by the front end from
// the arguments the spooler passes.
#pragma once

#include <string>
#include <string_view>

namespace option_text_round_trip {

// The input: a first byte of flags (0x1 LPRng rather than BSD, 0x2 use-j),
// then options separated by NUL bytes, each a name, then 0x01 and a value,
// or a bare name. "" when the options read back exactly as written, or the
// submission refused them with a message; else what went wrong.
std::string Check(std::string_view data);

}  // namespace option_text_round_trip
