// The oracle of the feature-code and JCL tests: libcups' own emission over
// PPD files, in the form that emit_dump.h writes for ours.
//   cups_emit_reference [-o NAME=VALUE]... < list of PPD paths
// For each path: "== PATH", then "-- NAME LENGTH" and the bytes for each
// section 0..5, "jcl" and "jclend" ("-- NAME none" when there is no text),
// or "== PATH unreadable".
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

void Put(const char* name, const char* text, size_t size) {
  if (!text) {
    std::printf("-- %s none\n", name);
    return;
  }
  std::printf("-- %s %zu\n", name, size);
  std::fwrite(text, 1, size, stdout);
  std::putchar('\n');
}

void Stream(const char* name, ppd_file_t* ppd, bool end) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (end)
    ppdEmitJCLEnd(ppd, out);
  else
    ppdEmitJCL(ppd, out, 42, "alice", "/home/alice/report.ps");
  std::fclose(out);
  Put(name, text, size);
  std::free(text);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "-o") != 0) return 2;
    std::string option = argv[i + 1];
    size_t eq = option.find('=');
    if (eq == std::string::npos) return 2;
    options.emplace_back(option.substr(0, eq), option.substr(eq + 1));
  }
  std::string path;
  while (std::getline(std::cin, path)) {
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    if (!ppd) {
      std::printf("== %s unreadable\n", path.c_str());
      continue;
    }
    std::printf("== %s\n", path.c_str());
    ppdMarkDefaults(ppd);
    for (const auto& [name, value] : options) ppdMarkOption(ppd, name.c_str(), value.c_str());
    for (int section = 0; section <= 5; ++section) {
      char* text = ppdEmitString(ppd, static_cast<ppd_section_t>(section), 0.0f);
      std::string name = std::to_string(section);
      Put(name.c_str(), text, text ? std::strlen(text) : 0);
      std::free(text);
    }
    Stream("jcl", ppd, false);
    Stream("jclend", ppd, true);
    ppdClose(ppd);
  }
  return 0;
}
