// What the authentication and request-loop tests share: a CUPS-id driver
// that answers only GetOption (the certificate settings), a password
// callback that counts its calls, and requests sent through our own loop.
#pragma once

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "harness/sandbox.h"
#include "printsys/cups/cups_auth.h"
#include "printsys/cups/cups_request_send.h"
#include "printsys/print_system.h"
#include "runtime/cups_globals.h"
#include "runtime/handles.h"

namespace lumivex {

// Stands in for the CUPS driver where only its settings are read.
class CupsSettingsDriver : public PrintSystem {
 public:
  CupsSettingsDriver() : PrintSystem(kPrintSystemCups, "CUPS", 0, {0, 0, 0}) {}
  std::map<std::string, std::string> options;
  int Close() override { return 1; }
  const char* GetOption(const char* key) override {
    auto it = options.find(key);
    return it == options.end() ? nullptr : it->second.c_str();
  }
};

class CupsAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No certificate anywhere unless a test puts one there.
    empty_dir_ = harness::SandboxActive() ? harness::ScratchDir("nocerts") : "/nonexistent";
    setenv("CUPS_STATEDIR", empty_dir_.c_str(), 1);
    unsetenv("GATEWAY_INTERFACE");
    SetCupsUser("alice");
    cupsSetPasswordCB2(&CupsAuthTest::Answer, this);
    SetCupsError(IPP_STATUS_OK, "");
  }
  void TearDown() override {
    ReleasePrintSystem();
    InstallPrintSystemForTesting(kPrintSystemCups, nullptr);
    cupsSetPasswordCB2(nullptr, nullptr);
    SetCupsUser(nullptr);
    unsetenv("CUPS_STATEDIR");
    unsetenv("GATEWAY_INTERFACE");
    NoteConfiguredServer(nullptr, 0, false);
  }

  // Makes a CUPS-id driver current with these settings.
  CupsSettingsDriver& UseCupsDriver(std::map<std::string, std::string> options) {
    driver_.options = std::move(options);
    InstallPrintSystemForTesting(kPrintSystemCups, &driver_);
    SelectPrintSystem(kPrintSystemCups);
    return driver_;
  }

  static HttpConnection Connect(const std::string& host, int port) {
    return HttpConnection(httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC,
                                       HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr));
  }

  static IppRequest NewRequest(ipp_op_t operation, const char* user = "root") {
    IppRequest request(ippNewRequest(operation));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 user);
    return request;
  }

  // CUPS-Get-Default to resource on host:port (a socket path with port 0),
  // the configured server, as the driver's own connections are.
  static IppRequest Send(const std::string& host, int port, const char* resource,
                         int body_fd = -1) {
    NoteConfiguredServer(host.c_str(), port, false);
    HttpConnection http = Connect(host, port);
    EXPECT_TRUE(http) << "cannot connect to " << host << ":" << port;
    if (!http) return nullptr;
    return CupsSendRequest(http.get(), NewRequest(IPP_OP_CUPS_GET_DEFAULT), resource, body_fd);
  }

  static ipp_status_t LastError() { return GetCupsGlobals().last_error; }

  std::string password;  // the callback's answer; empty answers none
  std::vector<std::string> prompts;
  std::string empty_dir_;

 private:
  static const char* Answer(const char* prompt, http_t*, const char*, const char*, void* data) {
    auto* self = static_cast<CupsAuthTest*>(data);
    self->prompts.push_back(prompt);
    return self->password.empty() ? nullptr : self->password.c_str();
  }

  CupsSettingsDriver driver_;
};

}  // namespace lumivex
