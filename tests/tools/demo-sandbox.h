// Shared by the demonstration and benchmark tools: a private /tmp, an overlay
// over /etc and a private /dev (own devpts) for this process and its
// children. Run as root inside `unshare -m --propagation private`.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace demo {

[[noreturn]] inline void Die(const std::string& what) {
  fprintf(stderr, "%s: %s\n", what.c_str(), strerror(errno));
  exit(1);
}

inline void Mount(const char* source, const char* target, const char* type, unsigned long flags,
                  const char* data) {
  if (mount(source, target, type, flags, data) != 0) Die(std::string("mount ") + target);
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) Die("write " + path);
}

inline void MakeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) break;
  }
}

// The directories of `keep` (a build tree, say) that lie under the machine's
// /tmp stay visible at the same path under the private /tmp.
inline void EnterSandbox(const std::vector<std::string>& keep = {}) {
  if (geteuid() != 0) {
    fprintf(stderr, "run as root inside unshare -m --propagation private\n");
    exit(1);
  }
  Mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  std::vector<std::pair<std::string, int>> kept;
  for (const std::string& path : keep) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved) || std::string(resolved).rfind("/tmp/", 0) != 0) continue;
    int fd = open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Die(std::string("open ") + resolved);
    kept.emplace_back(resolved, fd);
  }
  Mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID, "mode=1777");
  for (const auto& [path, fd] : kept) {
    MakeDirs(path);
    Mount(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.c_str(), nullptr, MS_BIND | MS_REC,
          nullptr);
    close(fd);
  }
  mkdir("/tmp/.etc-upper", 0755);
  mkdir("/tmp/.etc-work", 0755);
  Mount("overlay", "/etc", "overlay", 0,
        "lowerdir=/etc,upperdir=/tmp/.etc-upper,workdir=/tmp/.etc-work");
  mkdir("/tmp/.dev", 0755);
  Mount("tmpfs", "/tmp/.dev", "tmpfs", MS_NOSUID, "mode=0755");
  for (const char* name : {"null", "zero", "urandom", "tty"}) {
    std::string target = std::string("/tmp/.dev/") + name;
    close(open(target.c_str(), O_CREAT | O_WRONLY, 0666));
    Mount((std::string("/dev/") + name).c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
  }
  mkdir("/tmp/.dev/pts", 0755);
  Mount("devpts", "/tmp/.dev/pts", "devpts", 0, "newinstance,ptmxmode=0666,mode=620");
  if (symlink("pts/ptmx", "/tmp/.dev/ptmx") != 0) Die("symlink ptmx");
  Mount("/tmp/.dev", "/dev", nullptr, MS_BIND | MS_REC, nullptr);
}

// The build tree that holds a program: two directories up from
// BUILD/src/serialprint or BUILD/tests/bin/tool.
inline std::string BuildTreeOf(const std::string& program) {
  char resolved[PATH_MAX];
  std::string path = realpath(program.c_str(), resolved) ? resolved : program;
  for (int up = 0; up < 2; ++up) path = path.substr(0, path.rfind('/'));
  return path.empty() ? "/" : path;
}

// Says plainly when a program cannot be run in the sandbox.
inline void RequireRunnable(const std::string& program) {
  if (access(program.c_str(), X_OK) != 0) {
    fprintf(stderr, "Cannot run %s inside the private namespace: %s\n", program.c_str(),
            strerror(errno));
    exit(1);
  }
}

// The suite's files for one serial printer "NAME" on DEVICE: settings with an
// install directory, a PPD, a printcap entry and the printer configuration.
inline std::string WriteSerialPrinter(const std::string& name, const std::string& device,
                                      const std::string& attributes) {
  mkdir("/tmp/lumivex", 0755);
  WriteFile("/etc/tessarin.conf",
            "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\"><lumivex path=\"/tmp/lumivex\"/>"
            "</tessarin>\n");
  WriteFile(
      "/tmp/lumivex/demo.ppd",
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"DEMO.PPD\"\n"
      "*Manufacturer: \"Lumivex\"\n*Product: \"(Demo)\"\n*ModelName: \"Demo Serial Printer\"\n"
      "*ShortNickName: \"Demo Serial Printer\"\n*NickName: \"Demo Serial Printer\"\n"
      "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
      "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n");
  WriteFile(
      "/etc/printcap",
      name + "|Demo serial printer:\\\n\t:lp=/dev/null:\\\n\t:sd=/var/spool/lpd/" + name + ":\n");
  std::string config =
      "<?xml version=\"1.0\"?>\n<lumivex system=\"lprng\" version=\"2.5.6\">\n"
      "  <printer queue=\"" +
      name +
      "\" ppd=\"/tmp/lumivex/demo.ppd\" connection=\"serial\"\n"
      "           serial_device=\"" +
      device + "\"" + attributes + "/>\n</lumivex>\n";
  WriteFile("/etc/tessarinprinter.cfg", config);
  return config;
}

}  // namespace demo
