// The property the printcap fuzzer checks, shared with the suite that replays
// its inputs: a file that was read, written back and read again holds the same
// model, and an edit is either written so that it reads back or refused with
// every file left as it was.
#pragma once

#include <string>

namespace printcap_round_trip {

// Runs in the current directory, which must be private to the caller: the
// input is split at "\n@@\n" into the files "main", "f1", "f2" ... (at most
// eight), next to a directory "dir". Returns "" when everything held, else
// what went wrong. Inputs whose include lines could name anything but a plain
// name in the directory are not tried (""), so that nothing else is read;
// nor are those that include a ".bak" file, which the first write makes.
std::string Check(const std::string& input, int syntax);

}  // namespace printcap_round_trip
