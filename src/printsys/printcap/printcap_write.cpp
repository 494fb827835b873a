// Writing printcap files in one fixed layout. The previous content is kept
// under "%s.bak"; the file itself is replaced atomically, so that lpd never
// sees a half-written printcap, and a symbolic link is written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include "printsys/printcap/printcap.h"
#include "printsys/printcap/printcap_state.h"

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

// The file a path finally names, following symbolic links (also a dangling
// one, whose target is then created).
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; depth++) {
    char buf[PATH_MAX];
    ssize_t n = readlink(current.c_str(), buf, sizeof buf - 1);
    if (n < 0) return current;
    std::string target(buf, static_cast<size_t>(n));
    if (target.empty()) return current;
    if (target[0] != '/') {
      size_t slash = current.rfind('/');
      target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    current = target;
  }
  return current;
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

// Writes content to a new file beside target and renames it over target.
bool ReplaceAtomically(const std::string& target, const std::string& content) {
  std::string tmp = target + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (ok && fchmod(fd, 0644) != 0) ok = false;
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    int saved = errno;
    unlink(tmp.c_str());
    errno = saved;
  }
  return ok;
}

bool WriteOne(const PrintcapFile& file) {
  std::string target = ResolveLinks(file.path);
  std::optional<std::string> previous = ReadWhole(target);
  if (!previous && errno != ENOENT) {
    std::perror("printcap");
    return false;
  }
  // The previous content is kept before the file changes; without that copy
  // nothing is written.
  if (previous && !ReplaceAtomically(file.path + ".bak", *previous)) {
    std::perror("printcap backup");
    return false;
  }
  if (!ReplaceAtomically(target, Render(file))) {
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
