// Opening a file that is to be read as a file: a FIFO or a device would
// hold the reader in open or in read.
#pragma once

#include "runtime/handles.h"

namespace lumivex {

// The file opened read-only and blocking when it is a regular file; none
// otherwise, with errno from the open or EINVAL for another kind of file.
// The open itself never waits (O_NONBLOCK until the kind is known), and a
// terminal it opens does not become the caller's (O_NOCTTY).
Fd OpenRegularFile(const char* path);

}  // namespace lumivex
