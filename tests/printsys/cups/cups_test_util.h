// A CUPS driver object of a test's own, and stand-ins for the programs of a
// CUPS installation (cups-config, the restart program).
#pragma once

#include <cups/ipp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/cupsd_rig.h"
#include "harness/sandbox.h"
#include "printsys/cups/cups_driver.h"
#include "printsys/print_system.h"
#include "runtime/handles.h"

namespace cups_testing {

// `text` packed as one gzip member, as gzip(1) writes it.
inline std::string Gzip(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A port on 127.0.0.1 where nothing listens.
constexpr const char* kDeadPort = "1";

// A fresh driver, initialised, with no server to reach and no pause after
// a restart.
inline std::unique_ptr<lumivex::CupsDriver> NewDriver() {
  auto driver = std::make_unique<lumivex::CupsDriver>();
  driver->Init();
  driver->SetOption("port", kDeadPort);
  driver->SetRestartPauseForTesting(0);
  return driver;
}

// A fresh driver that runs `program` as its lpoptions.
inline std::unique_ptr<lumivex::CupsDriver> LpoptionsDriver(const std::string& program) {
  auto driver = NewDriver();
  driver->SetOption("address", "127.0.0.1");
  driver->SetOption("lpoptions", program.c_str());
  return driver;
}

// A fresh driver for the private cupsd of the rig, with root's certificate
// directory and no restarts.
inline std::unique_ptr<lumivex::CupsDriver> DriverFor(const harness::CupsdRig& rig) {
  auto driver = NewDriver();
  driver->SetOption("address", "127.0.0.1");
  driver->SetOption("port", std::to_string(rig.port()).c_str());
  driver->SetOption("certs", rig.certs_dir().c_str());
  driver->SetOption("autorestart", "no");
  return driver;
}

// A test against the private cupsd, with the CUPS driver selected and a
// driver of its own for the server.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_CUPSD(rig_);
    lumivex::ResetPrintSystemFailureForTesting();
    lumivex::SelectPrintSystem(lumivex::kPrintSystemCups);
    driver_ = DriverFor(rig_);
  }
  void TearDown() override {
    if (!harness::SandboxActive()) return;
    driver_.reset();
    lumivex::ReleasePrintSystem();
    lumivex::ResetPrintSystemFailureForTesting();
  }

  harness::CupsdRig rig_;
  std::unique_ptr<lumivex::CupsDriver> driver_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // Unset for the life of the object.
  explicit ScopedEnv(const char* name) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Writes an executable shell script and returns its path.
inline std::string Script(const std::string& path, const std::string& body) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  harness::WriteFile(path, "#!/bin/sh\n" + body, 0755);
  return path;
}

// The lines of a file; none when it does not exist.
inline std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  if (!harness::FileExists(path)) return lines;
  const std::string text = harness::ReadFile(path);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// A successful IPP answer, as a server sends it over HTTP, with the groups
// that fill adds (for a stand-in server's raw reply).
inline std::string IppAnswer(const std::function<void(ipp_t*)>& fill) {
  lumivex::IppRequest response(ippNew());
  ippSetVersion(response.get(), 1, 1);
  ippSetStatusCode(response.get(), IPP_STATUS_OK);
  ippSetRequestId(response.get(), 1);
  ippAddString(response.get(), IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr,
               "utf-8");
  ippAddString(response.get(), IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language",
               nullptr, "en");
  fill(response.get());
  std::string body;
  auto append = [](void* context, ipp_uchar_t* data, size_t size) -> ssize_t {
    static_cast<std::string*>(context)->append(reinterpret_cast<char*>(data), size);
    return static_cast<ssize_t>(size);
  };
  ippSetState(response.get(), IPP_STATE_IDLE);
  while (ippWriteIO(&body, append, 1, nullptr, response.get()) != IPP_STATE_DATA) {
  }
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// What a list request (CUPS-Get-Printers, CUPS-Get-Classes) asks for: at
// most `limit` queues (0: all), from the one named `first` on.
struct ListAsked {
  int limit = 0;
  std::optional<std::string> first;
};

inline ListAsked AskedOf(const std::string& body) {
  struct Source {
    const std::string& bytes;
    size_t at = 0;
  } source{body};
  auto read = [](void* context, ipp_uchar_t* out, size_t size) -> ssize_t {
    auto* from = static_cast<Source*>(context);
    const size_t part = std::min(size, from->bytes.size() - from->at);
    memcpy(out, from->bytes.data() + from->at, part);
    from->at += part;
    return static_cast<ssize_t>(part);
  };
  lumivex::IppRequest request(ippNew());
  ListAsked asked;
  if (ippReadIO(&source, read, 1, nullptr, request.get()) != IPP_STATE_DATA) return asked;
  if (ipp_attribute_t* limit = ippFindAttribute(request.get(), "limit", IPP_TAG_INTEGER))
    asked.limit = ippGetInteger(limit, 0);
  if (ipp_attribute_t* first = ippFindAttribute(request.get(), "first-printer-name", IPP_TAG_NAME))
    asked.first = ippGetString(first, 0, nullptr);
  return asked;
}

// Queue names in cupsd's order: without regard to case.
inline bool CupsdOrder(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The names of a piece as cupsd gives it: of the queues (in cupsd's order)
// from the one named first on (from the start when none has that name), at
// most limit of them.
inline std::vector<std::string> PieceOf(const std::vector<std::string>& sorted,
                                        const ListAsked& asked) {
  auto from = sorted.begin();
  if (asked.first) {
    from = std::lower_bound(sorted.begin(), sorted.end(), *asked.first, CupsdOrder);
    if (from == sorted.end() || strcasecmp(from->c_str(), asked.first->c_str()) != 0)
      from = sorted.begin();
  }
  auto to = sorted.end();
  if (asked.limit > 0 && sorted.end() - from > asked.limit) to = from + asked.limit;
  return std::vector<std::string>(from, to);
}

// The answer to Get-Printer-Attributes: the queue's own URI, or a class's
// member URIs.
inline std::string WhereAnswer(const std::string& uri,
                               const std::vector<std::string>& members = {}) {
  return IppAnswer([&](ipp_t* response) {
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                 uri.c_str());
    std::vector<const char*> values;
    for (const std::string& member : members) values.push_back(member.c_str());
    if (!values.empty())
      ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_URI, "member-uris",
                    static_cast<int>(values.size()), nullptr, values.data());
  });
}

// Ends a stand-in driver's test: its PPD directory, the driver, the
// process-wide driver record and the failure state go.
inline void EndDriverTest(std::unique_ptr<lumivex::CupsDriver>& driver) {
  unsetenv("TMPDIR");
  driver.reset();
  lumivex::ReleasePrintSystem();
  lumivex::ResetPrintSystemFailureForTesting();
}

}  // namespace cups_testing
