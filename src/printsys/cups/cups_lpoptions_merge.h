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

// Whether the user's default destination is kept as it was, or becomes the
// queue (every other Default line then reads Dest).
enum class LpoptionsMark { kKeep, kSet };

// The user's file with the queue's own entry (not its instances') as made
// holds it: the queue's lines go, and made's lines for it stand where the
// last of them stood (else at the end), the last one marked Default when
// the queue is, or becomes, the user's default. None when the result would
// not read back as exactly that.
std::optional<std::string> MergeLpoptionsEntry(const LpoptionsFile& user,
                                               const LpoptionsFile& made, std::string_view queue,
                                               LpoptionsMark mark);

}  // namespace lumivex
