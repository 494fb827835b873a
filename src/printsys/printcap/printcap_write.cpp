// Writing printcap files in one fixed layout. The previous content is kept
// under "%s.bak"; the file itself is replaced atomically, so that lpd never
// sees a half-written printcap, and a symbolic link is written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "printsys/printcap/printcap.h"
#include "printsys/printcap/printcap_state.h"
#include "runtime/replace_file.h"

namespace lumivex {

namespace {

std::string Render(const PrintcapFile& file) {
  std::string out;
  for (const auto& item : file.items) {
    switch (item->kind) {
      case kPrintcapEntryItem: {
        const PrintcapEntry& e = *item->entry;
        for (size_t i = 0; i < e.names.size(); i++) {
          if (i) out += '|';
          out += e.names[i];
        }
        out += ':';
        for (const auto& cap : e.capabilities) {
          out += "\\\n\t:";
          out += cap.name;
          if (cap.value) {
            out += (cap.flags & kPrintcapNumeric) ? '#' : '=';
            out += *cap.value;
          }
          out += ':';
        }
        out += "\n\n";
        break;
      }
      case kPrintcapComment:
        out += '#' + item->text + '\n';
        break;
      case kPrintcapInclude:
        out += "\ninclude " + item->text + "\n\n";
        break;
    }
  }
  return out;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

bool WriteOne(const PrintcapFile& file) {
  std::optional<std::string> previous = ReadWhole(file.path);
  if (!previous && errno != ENOENT) {
    std::perror("printcap");
    return false;
  }
  // The previous content is kept before the file changes; without that copy
  // nothing is written.
  // The copy keeps the old file's mode, as a renamed file would.
  struct stat info {};
  const mode_t old_mode = previous && stat(file.path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0644;
  if (previous && !ReplaceFileContent(file.path + ".bak", *previous, old_mode)) {
    std::perror("printcap backup");
    return false;
  }
  // lpd (LPRng's runs as daemon) must be able to read it, whatever the umask.
  if (!ReplaceFileContent(file.path, Render(file), 0644)) {
    std::perror("printcap");
    return false;
  }
  return true;
}

}  // namespace

int PrintcapWrite(PrintcapFile* file) {
  int written = 0;
  for (PrintcapFile* f = file; f; f = PrintcapNextFile(f)) {
    if (!WriteOne(*f)) break;
    written++;
  }
  return written;
}

int PrintcapWriteAll() {
  if (PrintcapFile* selected = PrintcapSelectedFirstFile()) return PrintcapWrite(selected);
  return PrintcapWrite(PrintcapEtcFirstFile());
}

}  // namespace lumivex
