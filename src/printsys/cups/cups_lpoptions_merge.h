// One entry of the user's options file changed as lpoptions changed it on a
// copy, every other line of the user's file left as it was: lpoptions
// itself rewrites the whole file from what the server knows, dropping
// comments and the entries of queues on other servers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "printsys/cups/cups_lpoptions_file.h"

namespace lumivex {

// What a call changes in the user's file: the queue's options, the user's
// default mark kept where it is; or the mark alone, moved to the queue.
enum class LpoptionsMark { kKeep, kSet };

// The user's file after the call, from made (the file lpoptions left).
// kKeep: the queue's own lines (not its instances') go, and made's lines
// for it stand where the last of them stood (else at the end), the last one
// marked Default when the queue is the user's default. kSet: every other
// Default line reads Dest and the queue's last line Default (or a Default
// line for it ends the file); its options stay as the user has them. None
// when the result would not read back as exactly that, every other line as
// it was.
std::optional<std::string> MergeLpoptionsEntry(const LpoptionsFile& user,
                                               const LpoptionsFile& made, std::string_view queue,
                                               LpoptionsMark mark);

}  // namespace lumivex
