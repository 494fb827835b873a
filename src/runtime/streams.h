// Descriptor tests and loops over buffered stdio streams that retry
// interrupted and would-block calls and let the idle callback run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace lumivex {

// True when the descriptor has data (or end of file) to read right now.
bool IsReadable(int fd);

// Opens path write-only on descriptors 1 and 2 when they are closed.
void ReopenStdFiles(const char* path);

// True at end of file or after a real error; clears interrupted,
// would-block and broken-pipe errors and reports them as no failure.
bool StreamFailed(FILE* stream);

// Reads up to the n-th line end (each CR and each LF counts) and stores at
// most size - 1 characters and a NUL; the rest of an over-long line is
// read and dropped. Returns the characters stored; 0 with the buffer
// untouched when the stream has ended or failed.
int ReadLines(FILE* stream, int lines, char* buffer, size_t size);
int ReadLine(FILE* stream, char* buffer, size_t size);

// Writes the whole block; returns the bytes written by the calls that did
// not fail.
size_t WriteAll(FILE* stream, const void* bytes, size_t count);
// Writes all of bytes to fd; false with errno (EIO for a write of nothing)
// when it cannot.
bool WriteAll(int fd, std::string_view bytes);

// Copies input to its end in 8192-byte blocks; 0 when done, 1 on error.
// Neither stream is closed.
int CopyData(FILE* input, FILE* output);

// Reads the stream to its end, throwing the data away, then closes it.
void DrainAndClose(FILE* stream);

// Appends what is left of fd to text, at most limit bytes: false with errno
// EFBIG when there is more (nothing past limit + 1 bytes is read), or with
// the errno of a failed read.
bool ReadAtMost(int fd, size_t limit, std::string* text);

}  // namespace lumivex
