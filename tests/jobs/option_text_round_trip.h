// The round trip of a job's options that the fuzzer and the seed replay both
// run, through the writers the library really uses: the queue's options
// become words by QueueOptionArgv, go through an LPD submission (the option
// text, "-Z" arguments, "-J" with use-j, the BSD job options file) and are
// read back by the front end from the arguments lpd passes; and they go
// through lp's argument vector, read back as lp reads it.
#pragma once

#include <string>
#include <string_view>

namespace option_text_round_trip {

// The input: a first byte of flags (0x1 LPRng rather than BSD, 0x2 use-j),
// then options separated by NUL bytes, each a name, then 0x01 and a value,
// or a bare name (an option without a value). "" when every path read the
// options back exactly, or refused them with a message while one of them
// was something that path cannot carry; else what went wrong.
std::string Check(std::string_view data);

// Leaves no driver selected and no pipeline installed, for the tests that
// run after the checks in the same process.
void Finish();

}  // namespace option_text_round_trip
