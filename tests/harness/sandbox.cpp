#include "harness/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace harness {

namespace {

bool g_active = false;
int g_etc_generation = 0;
bool g_etc_mounted = false;
constexpr const char* kStateDir = "/tmp/.sandbox";

[[noreturn]] void Die(const std::string& what) {
  throw std::runtime_error("sandbox: " + what + ": " + strerror(errno));
}

void Check(int rc, const std::string& what) {
  if (rc != 0) Die(what);
}

void MakeDirs(const std::string& path, mode_t mode = 0755) {
  std::string partial;
  std::stringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += "/" + part;
    if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) Die("mkdir " + partial);
  }
}

// Directories the tests need that live under a directory the sandbox mounts
// over (a clone in /tmp or in root's home, a build tree, peers or a corpus
// named by the environment) are carried over by bind mounts.
struct KeptDir {
  std::string path;
  int fd;
};

std::vector<std::string> NeededDirs() {
  std::vector<std::string> dirs = {LUMIVEX_SOURCE_DIR, LUMIVEX_BUILD_DIR, LUMIVEX_TEST_BIN_DIR};
  for (const char* variable : {"LUMIVEX_LPD_PEERS", "LUMIVEX_PPD_CORPUS"})
    if (const char* dir = getenv(variable); dir && *dir) dirs.push_back(dir);
  return dirs;
}

bool Inside(const std::string& path, const std::string& dir) {
  return path == dir || (path.rfind(dir, 0) == 0 && path[dir.size()] == '/');
}

std::vector<KeptDir> KeepDirsUnder(const std::string& top) {
  std::vector<std::string> resolved_dirs;
  for (const std::string& dir : NeededDirs()) {
    char resolved[PATH_MAX];
    // What does not exist cannot be carried; its users say what is missing.
    if (!realpath(dir.c_str(), resolved) || !Inside(resolved, top) || top == resolved) continue;
    resolved_dirs.push_back(resolved);
  }
  // Outer directories first; one inside another comes with it.
  std::sort(resolved_dirs.begin(), resolved_dirs.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  std::vector<KeptDir> kept;
  for (const std::string& dir : resolved_dirs) {
    if (std::any_of(kept.begin(), kept.end(),
                    [&](const KeptDir& k) { return Inside(dir, k.path); }))
      continue;
    int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Die("open " + dir);
    kept.push_back({dir, fd});
  }
  return kept;
}

void RestoreKeptDirs(const std::vector<KeptDir>& kept) {
  for (const KeptDir& dir : kept) {
    MakeDirs(dir.path);
    std::string source = "/proc/self/fd/" + std::to_string(dir.fd);
    Check(mount(source.c_str(), dir.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr),
          "bind " + dir.path);
    close(dir.fd);
  }
}

void BindDevice(const std::string& dev_root, const char* name) {
  std::string target = dev_root + "/" + name;
  int fd = open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) Die("create " + target);
  close(fd);
  std::string source = std::string("/dev/") + name;
  Check(mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr), "bind " + source);
}

// A /dev of our own: the harmless devices, a new devpts instance for
// pseudo-terminals, and room for a /dev/log listener.
void MountPrivateDev() {
  std::string dev_root = std::string(kStateDir) + "/dev";
  MakeDirs(dev_root);
  Check(mount("tmpfs", dev_root.c_str(), "tmpfs", MS_NOSUID, "mode=0755"), "tmpfs dev");
  for (const char* name : {"null", "zero", "full", "random", "urandom", "tty"})
    BindDevice(dev_root, name);
  std::string pts = dev_root + "/pts";
  MakeDirs(pts);
  Check(mount("devpts", pts.c_str(), "devpts", MS_NOSUID | MS_NOEXEC,
              "newinstance,ptmxmode=0666,mode=620"),
        "devpts");
  Check(symlink("pts/ptmx", (dev_root + "/ptmx").c_str()), "ptmx link");
  Check(symlink("/proc/self/fd", (dev_root + "/fd").c_str()), "fd link");
  Check(symlink("/proc/self/fd/0", (dev_root + "/stdin").c_str()), "stdin link");
  Check(symlink("/proc/self/fd/1", (dev_root + "/stdout").c_str()), "stdout link");
  Check(symlink("/proc/self/fd/2", (dev_root + "/stderr").c_str()), "stderr link");
  std::string shm = dev_root + "/shm";
  MakeDirs(shm);
  Check(mount("tmpfs", shm.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777"), "tmpfs shm");
  Check(mount(dev_root.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr), "bind /dev");
}

// The home directory the password file gives this user, resolved; empty when
// there is none that a tmpfs could cover.
std::string UserHome() {
  const passwd* entry = getpwuid(geteuid());
  char resolved[PATH_MAX];
  if (!entry || !entry->pw_dir || !realpath(entry->pw_dir, resolved)) return "";
  struct stat info;
  if (std::string(resolved) == "/" || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
    return "";
  return resolved;
}

// A home of our own: lpoptions, a saved user configuration or anything else
// a test writes under HOME, or under the home the password file names, never
// reaches the machine's. Tests that need another HOME still set it.
void MountPrivateHome() {
  std::string home = UserHome();
  if (home.empty()) {
    home = std::string(kStateDir) + "/home";
    MakeDirs(home, 0700);
  } else {
    std::vector<KeptDir> kept = KeepDirsUnder(home);
    Check(mount("tmpfs", home.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700"),
          "tmpfs " + home);
    RestoreKeptDirs(kept);
  }
  Check(setenv("HOME", home.c_str(), 1), "setenv HOME");
}

}  // namespace

bool EnterSandbox() {
  if (g_active) return true;
  if (geteuid() != 0) {
    fprintf(stderr, "sandbox: not root; tests that need the sandbox will skip\n");
    return false;
  }
  try {
    Check(unshare(CLONE_NEWNS), "unshare");
    Check(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), "make / private");
    // Taken inside the new namespace: a bind mount cannot take its source
    // from another namespace's mounts.
    std::vector<KeptDir> kept = KeepDirsUnder("/tmp");
    Check(mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777"), "tmpfs /tmp");
    RestoreKeptDirs(kept);
    MakeDirs(kStateDir, 0700);
    g_active = true;
    FreshEtc();
    MountPrivateDev();
    MountPrivateHome();
    setenv("TMPDIR", "/tmp", 1);
  } catch (const std::exception& error) {
    fprintf(stderr, "%s\n", error.what());
    g_active = false;
    return false;
  }
  return true;
}

bool SandboxActive() { return g_active; }

void FreshEtc() {
  if (!g_active) return;
  if (g_etc_mounted) Check(umount2("/etc", MNT_DETACH), "umount /etc");
  std::string base = std::string(kStateDir) + "/etc-" + std::to_string(++g_etc_generation);
  MakeDirs(base + "/upper");
  MakeDirs(base + "/work");
  std::string options = "lowerdir=/etc,upperdir=" + base + "/upper,workdir=" + base + "/work";
  Check(mount("overlay", "/etc", "overlay", 0, options.c_str()), "overlay /etc");
  g_etc_mounted = true;
  // Every test starts without the suite's files, whatever the machine has.
  for (const char* file : {"/etc/tessarin.conf", "/etc/tessarinprinter.cfg", "/etc/printcap"})
    unlink(file);
}

std::string ScratchDir(const char* tag, bool world_writable) {
  std::string templ = std::string("/tmp/") + tag + "-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) Die("mkdtemp");
  std::string dir = buffer.data();
  chmod(dir.c_str(), world_writable ? 0777 : 0755);
  return dir;
}

void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
  out.close();
  chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(dir.c_str())) {
    while (dirent* entry = readdir(listing))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string SourcePath(const std::string& relative) {
  return std::string(LUMIVEX_SOURCE_DIR) + "/" + relative;
}

std::string TestProgram(const std::string& name) {
  return std::string(LUMIVEX_TEST_BIN_DIR) + "/" + name;
}

std::string SerialprintPath() { return LUMIVEX_SERIALPRINT; }

}  // namespace harness
