// The job options file that BSD lpr hands on with "-i<number>": one line of
// option words in "/tmp/tessarin-jobopts-<number>", read once and removed.
#pragma once

#include <functional>
#include <string>

namespace lumivex {

struct Queue;

// "-j" followed by the line last read from a job options file.
const char* BsdOptionsArgument();

// number_text is the text after "-i"; job_user is the job's user ("-n"), or
// nullptr when none is known. Only a decimal number names a file. BSD lpd
// passes "-i0" with every job, any user may pass "-i" with another job's
// number, and /tmp is open to everyone, so the file is read only when it is
// a regular file with a single link, owned by the job's user (root's files
// serve root's jobs alone) and not writable by group or others; anything
// else is reported and passed over, and never removed. No more than the
// line's limit is read, whatever the file's size. The line is parsed into
// the queue and *argument is pointed at BsdOptionsArgument(); then the file
// is removed. false when nothing was read.
bool ReadBsdOptionsFile(Queue* queue, const char* number_text, char** argument,
                        const char* job_user);

// Called with the file's name after it was read, before it is removed (only
// while the name still leads to it): nullptr for none. For tests, which put
// another file at the name meanwhile.
void SetBsdOptionsFileBeforeRemoval(std::function<void(const std::string& path)> hook);

}  // namespace lumivex
