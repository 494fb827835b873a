// The job options file that BSD lpr hands on with "-i<number>": one line of
// option words in "/tmp/tessarin-jobopts-<number>", read once and removed.
#pragma once

namespace lumivex {

struct Queue;

// "-j" followed by the line last read from a job options file.
const char* BsdOptionsArgument();

// number_text is the text after "-i". Only a decimal number names a file,
// and only a regular file, opened without following a link, is read: a
// planted link, directory or pipe is passed over, and never removed. The
// line is parsed into the queue and *argument is pointed at
// BsdOptionsArgument(); then the file is removed. false when nothing was read.
bool ReadBsdOptionsFile(Queue* queue, const char* number_text, char** argument);

}  // namespace lumivex
