// The suite's client-library record: set up once, its locale directory under
// the install directory, and libcups reached only through its public setters.
#include <gtest/gtest.h>

#include <string>

#include "harness/run.h"
#include "harness/sandbox.h"
#include "runtime/cups_globals.h"
#include "runtime/settings.h"

namespace {

TEST(CupsGlobals, StartsZeroedWithTheLocaleDirectoryUnderTheInstallDirectory) {
  REQUIRE_SANDBOX();
  std::string install = harness::ScratchDir("install");
  int status = harness::RunInChild([&] {
    lumivex::LoadSettings(install.c_str(), lumivex::kSettingsSystemOnly);
    const lumivex::CupsGlobals& globals = lumivex::GetCupsGlobals();
    if (globals.localedir != install + "/locale") return 2;
    if (globals.ppd_status || globals.ppd_line || globals.ppd_conform) return 3;
    if (globals.last_error != IPP_STATUS_OK || globals.password_cb) return 4;
    return &globals == &lumivex::GetCupsGlobals() ? 0 : 5;
  });
  EXPECT_EQ(status, 0);
}

TEST(CupsGlobals, WithoutAnInstallDirectoryTheLocaleDirectoryIsEmpty) {
  REQUIRE_SANDBOX();
  EXPECT_EQ(harness::RunInChild([] { return lumivex::GetCupsGlobals().localedir.empty() ? 0 : 1; }),
            0);
}

const char* Password(const char*, http_t*, const char*, const char*, void*) { return "pw"; }

TEST(CupsGlobals, SettersReachTheClientLibrary) {
  int status = harness::RunInChild([] {
    lumivex::SetCupsUser("alice");
    if (std::string(cupsUser()) != "alice" || lumivex::GetCupsGlobals().user != "alice") return 2;
    lumivex::SetCupsEncryption(HTTP_ENCRYPTION_REQUIRED);
    if (cupsEncryption() != HTTP_ENCRYPTION_REQUIRED) return 3;
    lumivex::SetCupsPasswordCallback(Password, nullptr);
    if (lumivex::GetCupsGlobals().password_cb != Password) return 4;
    lumivex::SetCupsError(IPP_STATUS_ERROR_NOT_FOUND, "gone");
    const auto& globals = lumivex::GetCupsGlobals();
    return globals.last_error == IPP_STATUS_ERROR_NOT_FOUND && globals.last_status_message == "gone"
               ? 0
               : 5;
  });
  EXPECT_EQ(status, 0);
}

TEST(CupsGlobals, EncryptionIsFixedSoTheEnvironmentIsNotConsulted) {
  int status = harness::RunInChild([] {
    setenv("CUPS_ENCRYPTION", "Required", 1);
    lumivex::GetCupsGlobals();
    return cupsEncryption() == HTTP_ENCRYPTION_IF_REQUESTED ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
