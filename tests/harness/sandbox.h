// The test sandbox. test_main enters it before any test runs (as root): a
// private mount namespace with a tmpfs on /tmp, an overlay over /etc and a
// private /dev (its own devpts, null, zero, urandom, tty and room for a
// /dev/log listener) and a tmpfs over the user's home, which HOME names.
// Nothing a test does reaches the machine's own files,
// and everything vanishes with the process. Without root, tests that need it
// skip.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace harness {

// Enters the sandbox; returns false (and explains on stderr) when it cannot.
bool EnterSandbox();
bool SandboxActive();

// Replaces the /etc overlay with a fresh one: the machine's /etc as lower
// layer, nothing of earlier tests on top.
void FreshEtc();

// A new empty directory under the sandbox's /tmp, mode 0755 (0777 when
// world_writable).
std::string ScratchDir(const char* tag = "scratch", bool world_writable = false);

void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in a directory, sorted, without those starting with ".".
std::vector<std::string> ListDir(const std::string& dir);

// Absolute paths of the source tree and of the built test programs.
std::string SourcePath(const std::string& relative);
std::string TestProgram(const std::string& name);
std::string SerialprintPath();

}  // namespace harness

// Skips the current test unless the sandbox is active.
#define REQUIRE_SANDBOX()                                                      \
  do {                                                                         \
    if (!::harness::SandboxActive()) GTEST_SKIP() << "needs the root sandbox"; \
  } while (0)
