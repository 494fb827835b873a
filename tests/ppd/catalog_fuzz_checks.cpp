#include "catalog_fuzz_checks.h"

#include <sys/mman.h>
#include <unistd.h>

#include "ppd/catalog.h"

namespace catalog_fuzz {

namespace {

std::string CheckText(const char* name, const std::string& text) {
  if (text.size() > 511) return std::string(name) + " longer than a line";
  if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return std::string(name) + " holds a line end or NUL";
  return "";
}

bool Same(const lumivex::PpdCatalogEntry& a, const lumivex::PpdCatalogEntry& b) {
  return a.nickname == b.nickname && a.model_name == b.model_name && a.language == b.language &&
         a.manufacturer == b.manufacturer && a.mib == b.mib &&
         a.mib_model_name == b.mib_model_name && a.throughput == b.throughput &&
         a.no_separate_jobs == b.no_separate_jobs && a.priority == b.priority;
}

}  // namespace

std::string Exercise(const std::string& input) {
  lumivex::PpdCatalogEntry entry;
  lumivex::PpdCatalogReadHeader(input, entry);
  for (const auto& [name, text] :
       {std::pair<const char*, const std::string*>{"nickname", &entry.nickname},
        {"model name", &entry.model_name},
        {"language", &entry.language},
        {"MIB", &entry.mib},
        {"MIB model name", &entry.mib_model_name}}) {
    if (std::string fault = CheckText(name, *text); !fault.empty()) return fault;
  }
  if (entry.manufacturer)
    if (std::string fault = CheckText("manufacturer", *entry.manufacturer); !fault.empty())
      return fault;
  if (entry.language.empty() || entry.mib.empty()) return "a default is missing";
  if (entry.throughput < 0 || entry.priority < 0) return "a negative number";

  // The same bytes read from a file give the same entry.
  int fd = memfd_create("header", 0);
  if (fd < 0) return "";
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = write(fd, input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  lumivex::PpdCatalogEntry from_file;
  bool read = lumivex::PpdCatalogReadEntry(path.c_str(), &from_file) != nullptr;
  close(fd);
  if (!read) return "";  // gzip data that does not inflate
  // libcups inflates a gzip header; plain text must read the same.
  bool gzip = input.size() >= 2 && input[0] == '\x1f' && input[1] == '\x8b';
  if (!gzip && !Same(entry, from_file)) return "the file reads otherwise than the text";
  return "";
}

}  // namespace catalog_fuzz
