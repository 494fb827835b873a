// Owning handles for what the library opens: descriptors and pipes, stdio
// streams, libcups files, IPP requests, HTTP connections and option arrays,
// and libxml2 documents. Each releases its resource once, when it goes out of scope.
#pragma once

#include <cups/cups.h>
#include <cups/file.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <libxml/tree.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace lumivex {

// A file descriptor, closed once. Closing keeps errno, so a failure that a
// caller reports after the handle is gone still says why.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over; the handle holds nothing afterwards.
  int release() { return std::exchange(fd_, -1); }
  // Closes what is held (errno kept) and holds fd instead.
  void reset(int fd = -1);
  // Closes now; close()'s own result, with its errno.
  int Close();

 private:
  int fd_ = -1;
};

// Both ends of a pipe.
struct PipePair {
  Fd read_end;
  Fd write_end;
  // pipe2 with the given flags; nullopt with errno set when it fails.
  static std::optional<PipePair> Open(int flags = 0);
};

// The deleter of a pointer handle: the library's own release function.
template <auto release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* resource) const {
    release(resource);
  }
};

// A libcups file. Standard input (cupsFileStdin) is the library's own and
// is never closed through a handle.
struct CupsFileClose {
  void operator()(cups_file_t* file) const;
};
using CupsFile = std::unique_ptr<cups_file_t, CupsFileClose>;

using StdioFile = std::unique_ptr<FILE, ReleaseWith<fclose>>;
using XmlDoc = std::unique_ptr<xmlDoc, ReleaseWith<xmlFreeDoc>>;
using IppRequest = std::unique_ptr<ipp_t, ReleaseWith<ippDelete>>;  // a request or response
using HttpConnection = std::unique_ptr<http_t, ReleaseWith<httpClose>>;

// A libcups option array; pass &count and &options to the libcups calls
// that fill it.
struct CupsOptions {
  int count = 0;
  cups_option_t* options = nullptr;

  CupsOptions() = default;
  CupsOptions(CupsOptions&& other) noexcept
      : count(std::exchange(other.count, 0)), options(std::exchange(other.options, nullptr)) {}
  CupsOptions& operator=(CupsOptions&& other) noexcept {
    std::swap(count, other.count);
    std::swap(options, other.options);
    return *this;
  }
  CupsOptions(const CupsOptions&) = delete;
  CupsOptions& operator=(const CupsOptions&) = delete;
  ~CupsOptions() { cupsFreeOptions(count, options); }
};

// libxml2's text type and ours are the same bytes.
inline const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const char* C(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

}  // namespace lumivex
