// Temporary files under TMPDIR (else /tmp), named "lumivexXXXXXX".
#pragma once

#include <cstddef>
#include <string>

namespace lumivex {

// Creates the file with mkstemp and puts its name into the buffer (at least
// 19 bytes); returns its descriptor, or -1 after perror("mkstemp"). The
// caller removes the file.
int MakeTempFile(char* path, size_t size);
int MakeTempFile(std::string* path);

}  // namespace lumivex
