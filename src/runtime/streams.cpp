#include "runtime/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/process.h"

namespace lumivex {

namespace {

bool Retryable(int error) { return error == EINTR || error == EAGAIN; }

bool LineEnd(int c) { return c == '\r' || c == '\n'; }

// The next character; interrupted and would-block reads are retried.
int NextChar(FILE* stream) {
  while (true) {
    errno = 0;
    const int c = fgetc(stream);
    if (c != EOF || !ferror(stream) || !Retryable(errno)) return c;
    clearerr(stream);
  }
}

}  // namespace

bool IsReadable(int fd) {
  // poll, unlike select, takes any descriptor number.
  pollfd entry{fd, POLLIN, 0};
  if (poll(&entry, 1, 0) <= 0) return false;
  return (entry.revents & POLLNVAL) == 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void ReopenStdFiles(const char* path) {
  if (!path) return;
  for (int fd : {1, 2}) {
    struct stat info {};
    if (fstat(fd, &info) == 0 || errno != EBADF) continue;
    const int opened = open(path, O_WRONLY);
    if (opened < 0 || opened == fd) continue;
    dup2(opened, fd);
    close(opened);
  }
}

bool StreamFailed(FILE* stream) {
  if (!stream) return true;
  if (feof(stream)) return true;
  if (!ferror(stream)) return false;
  if (errno == 0) return false;
  if (errno == EINTR || errno == EAGAIN || errno == EPIPE) {
    clearerr(stream);
    return false;
  }
  return true;
}

int ReadLines(FILE* stream, int lines, char* buffer, size_t size) {
  if (!buffer || size == 0 || StreamFailed(stream)) return 0;
  size_t stored = 0;
  int line_ends = 0;
  while (true) {
    if (stored + 1 >= size) {
      // Full: the rest of this line is read and dropped.
      int c;
      do {
        c = NextChar(stream);
      } while (c != EOF && !LineEnd(c));
      break;
    }
    const int c = NextChar(stream);
    if (c == EOF) break;
    if (LineEnd(c) && ++line_ends >= lines) break;
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  return static_cast<int>(stored);
}

int ReadLine(FILE* stream, char* buffer, size_t size) { return ReadLines(stream, 1, buffer, size); }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

size_t WriteAll(FILE* stream, const void* bytes, size_t count) {
  if (!stream || !bytes) return 0;
  const auto* data = static_cast<const char*>(bytes);
  size_t written = 0;
  while (written < count) {
    errno = 0;
    const size_t done = fwrite(data + written, 1, count - written, stream);
    if (done == count - written) {
      written += done;
      break;
    }
    if (!Retryable(errno)) break;
    clearerr(stream);
    written += done;
    CallIdleCallback();
  }
  return written;
}

int CopyData(FILE* input, FILE* output) {
  char block[8192];
  long long total = 0;
  while (true) {
    errno = 0;
    const size_t got = fread(block, 1, sizeof block, input);
    if (got > 0) {
      const size_t put = WriteAll(output, block, got);
      total += static_cast<long long>(put);
      if (put < got) {
        fprintf(stderr, "%d: CopyData / write: %s - copied %lld bytes\n",
                static_cast<int>(getpid()), strerror(errno), total);
        return 1;
      }
      continue;
    }
    if (feof(input)) return 0;
    const int error = errno;
    fprintf(stderr, "%d: CopyData / read after %lld bytes: %s\n", static_cast<int>(getpid()), total,
            strerror(error));
    if (!Retryable(error)) return 1;
    clearerr(input);
  }
}

void DrainAndClose(FILE* stream) {
  if (!stream) return;
  char discard[1024];
  while (true) {
    errno = 0;
    const size_t got = fread(discard, 1, sizeof discard, stream);
    if (got == 0) {
      if (feof(stream) || !ferror(stream) || !Retryable(errno)) break;
      clearerr(stream);
    }
    CallIdleCallback();
  }
  fclose(stream);
}

bool ReadAtMost(int fd, size_t limit, std::string* text) {
  char buffer[65536];
  size_t taken = 0;
  for (;;) {
    // One byte past the limit tells a file of exactly limit bytes from more.
    const size_t want = limit - taken < sizeof buffer ? limit - taken + 1 : sizeof buffer;
    const ssize_t got = read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (static_cast<size_t>(got) > limit - taken) {
      errno = EFBIG;
      return false;
    }
    text->append(buffer, static_cast<size_t>(got));
    taken += static_cast<size_t>(got);
  }
}

}  // namespace lumivex
