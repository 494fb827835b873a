// Feeds arbitrary bytes to the printcap reader as a set of files in a private
// directory, in both syntaxes, and checks that writing back reads back the
// same (printsys/printcap/printcap_round_trip.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "printcap_round_trip.h"
#include "printsys/printcap/printcap.h"
#include "runtime/messages.h"

namespace {

int Silent(const char*, va_list) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One directory per worker under TMPDIR (the script gives a tmpfs one, as
  // every write syncs); libFuzzer's own paths must therefore be absolute.
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/printcap-fuzz-XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data()) || chdir(dir.data()) != 0) {
    perror("printcap fuzz directory");
    abort();
  }
  lumivex::SetMessageHandler(Silent);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (int syntax : {lumivex::kPrintcapLprngSyntax, lumivex::kPrintcapBsdSyntax}) {
    // The reader reports missing includes with perror; keep the log readable.
    fflush(stderr);
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    std::string fault = printcap_round_trip::Check(input, syntax);
    dup2(saved, 2);
    close(saved);
    if (!fault.empty()) {
      fprintf(stderr, "syntax %d: %s\n", syntax, fault.c_str());
      abort();
    }
  }
  return 0;
}
