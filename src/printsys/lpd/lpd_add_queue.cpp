// Creating and deleting LPD queues: a printcap entry built from the device
// URI and the page description language, with its spool directory.
#include <cups/http.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "printsys/lpd/lpd_print_system.h"
#include "printsys/lpd/lpd_spool_dir.h"
#include "printsys/print_system_host.h"
#include "printsys/printcap/printcap.h"
#include "printsys/printconf/printconf.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/path_search.h"
#include "runtime/remove_dir.h"
#include "runtime/settings.h"
#include "runtime/trusted_path.h"
#include "runtime/users.h"

namespace lumivex {

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The lp owner and group, each only when found.
struct LpOwner {
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
};

LpOwner FindLpOwner(const LpdSettings& settings) {
  LpOwner owner;
  uid_t uid;
  gid_t gid;
  if (settings.lpuser && GetUserId(settings.lpuser->c_str(), &uid)) owner.uid = uid;
  if (settings.lpgroup && GetGroupId(settings.lpgroup->c_str(), &gid)) owner.gid = gid;
  return owner;
}

// Where the device file of a "file:" URI goes. Its directories may be
// lp's (a path under the spool root), and lp could put a link at any of
// their names, to a directory of root's elsewhere: the path is walked one
// element at a time, and the file is made and removed through the
// directory that was reached.
class DeviceFile {
 public:
  // nullopt when the path leads through a link that another user could
  // have placed; *link names it.
  static std::optional<DeviceFile> Find(const char* path, std::string* link) {
    DeviceFile device;
    std::optional<PathPlace> place = WalkToParent(path, false, link);
    if (!place && errno == ELOOP && !link->empty()) return std::nullopt;
    if (!place) {
      perror("creat");  // the queue is still made; lpd will say what it misses
      return device;
    }
    // A file there with a second name may be another user's hard link to a
    // file elsewhere, which lpd would then print into.
    struct stat st;
    if (fstatat(place->dir.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        ((S_ISLNK(st.st_mode) && !LinkTrusted(place->dir_info, st)) ||
         (S_ISREG(st.st_mode) && st.st_nlink != 1 && !DirOnlyOurs(place->dir_info)))) {
      *link = path;
      return std::nullopt;
    }
    device.place_ = std::move(*place);
    return device;
  }

  // Makes the file when it does not exist yet, mode 0600, given to the
  // owner and group that were found.
  void Create(const LpOwner& owner) {
    if (!place_.dir || place_.name.empty()) return;
    Fd file(openat(place_.dir.get(), place_.name.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
      if (errno != EEXIST) perror("creat");
      return;
    }
    if (fstat(file.get(), &made_) == 0) created_ = true;
    if ((owner.uid || owner.gid) &&
        fchown(file.get(), owner.uid ? *owner.uid : static_cast<uid_t>(-1),
               owner.gid ? *owner.gid : static_cast<gid_t>(-1)) != 0)
      perror("fchown");
  }

  // Removes what Create made, while its name still holds that file.
  void Undo() const {
    if (created_ && NameStillHolds(place_.dir.get(), place_.name.c_str(), made_))
      unlinkat(place_.dir.get(), place_.name.c_str(), 0);
  }

 private:
  PathPlace place_;
  struct stat made_ {};
  bool created_ = false;
};

// Host and queue of an lpd URI. LPD servers listen on one port: a URI that
// names another cannot be written as "rm" and is refused.
bool SplitLpdUri(const char* uri, std::string* host, std::string* queue) {
  char scheme[32], user[256], host_part[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_NONE, uri, scheme, sizeof scheme, user, sizeof user,
                      host_part, sizeof host_part, &port, resource,
                      sizeof resource) < HTTP_URI_STATUS_OK)
    return false;
  if (!host_part[0] || (port != 0 && port != 515)) return false;
  const char* slash = std::strrchr(resource, '/');
  const char* name = slash ? slash + 1 : resource;
  if (!*name || !PrintcapValidName(name)) return false;
  if (std::strpbrk(host_part, ":|\\#")) return false;  // an IPv6 literal cannot be an "rm"
  *host = host_part;
  *queue = name;
  return true;
}

struct OutputProgram {
  const char* scheme;
  const char* program;
};
constexpr OutputProgram kOutputPrograms[] = {
    {"smb:", "smbprint"}, {"socket:", "socketprint"}, {"ipp:", "ippprint"}, {"http:", "ippprint"}};

}  // namespace

Queue* LpdDriver::AddQueue(const char* name, const char*, const char* device_uri, const char*,
                           const char*, const char* pdl, int raw, int separate_jobs) {
  if (!name || !LpdSafeName(name)) {
    Message(Translate("Invalid queue name: '%s'."), name ? name : "");
    return nullptr;
  }
  // A second entry of the name would redefine or shadow the queue lpd has.
  if (FindQueue(name)) {
    Message(Translate("The queue name '%s' is already in use."), name);
    return nullptr;
  }
  if (!device_uri) device_uri = "";
  if (StartsWith(device_uri, "smb:") && !CurrentPrintSystemHost().GlobalOption("smbclient")) {
    Message("%s", Translate("SAMBA must be installed to enable SMB printing support."));
    return nullptr;
  }
  PrintcapFile* file = PrintcapFindFile(PrintcapGetSelectedPath());
  if (!file) return nullptr;

  // Everything is decided before anything changes: a refused queue leaves
  // neither an entry nor a directory behind.
  const char* install = GetInstallDir();
  const std::string filters = std::string(install ? install : "") + "/filters/";
  std::string input_filter;
  if (!pdl || std::strcmp(pdl, "PS") == 0) {
    input_filter = filters + "lumivex-ps";
  } else if (StartsWith(pdl, "PCL")) {
    input_filter = filters + "lumivex-pcl";
  } else {
    input_filter = filters + "lumivex-" + pdl;
    if (std::strchr(pdl, '/') || !IsExecutableFile(input_filter)) {
      Message(Translate("Unsupported language: %s"), pdl);
      return nullptr;
    }
  }
  const bool lprng = IsLprng();
  const bool spooled_here = !lprng || separate_jobs;  // the output runs as "if", "lp" is /dev/null
  std::optional<std::string> in, lp, rm, rp;
  int remote = 1;
  const OutputProgram* program = nullptr;
  for (const OutputProgram& p : kOutputPrograms)
    if (StartsWith(device_uri, p.scheme)) program = &p;
  if (StartsWith(device_uri, "lpd:")) {
    if (raw) {
      std::string host, queue;
      if (!SplitLpdUri(device_uri, &host, &queue)) {
        Message(Translate("Unsupported device URI : %s"), device_uri);
        return nullptr;
      }
      rm = host;
      rp = queue;
    } else {
      in = input_filter;
      lp = spooled_here ? "/dev/null" : "|" + filters + "lpdprint";
    }
  } else if (program || StartsWith(device_uri, "serial:")) {
    if (!program) remote = 0;
    const std::string output = filters + (program ? program->program : "serialprint");
    if (spooled_here) {
      in = raw ? output : input_filter;
      lp = "/dev/null";
    } else {
      if (!raw) in = input_filter;
      lp = "|" + output;
    }
  } else {
    const char* device = nullptr;
    for (const char* scheme : {"file:", "parallel:", "usb:"})
      if (StartsWith(device_uri, scheme)) device = device_uri + std::strlen(scheme);
    // The path goes into "lp" as written: lpd would cut it at a ":", read
    // a "\\" as an escape and run a value that does not start with "/" as
    // a command ("|...").
    if (!device || device[0] != '/' || std::strpbrk(device, "\n:\\")) {
      Message(Translate("Unsupported device URI : %s"), device_uri);
      return nullptr;
    }
    remote = 0;
    if (!raw) in = input_filter;
    lp = device;
  }
  if ((in || (lp && (*lp)[0] == '|')) && !install) {
    Message(Translate("Unable to add queue '%s': no install directory is set."), name);
    return nullptr;
  }

  std::optional<DeviceFile> device_file;
  if (StartsWith(device_uri, "file:")) {
    std::string link;
    device_file = DeviceFile::Find(lp->c_str(), &link);
    if (!device_file) {
      Message(Translate("Unable to add queue '%s': %s is a link that another user could have "
                        "placed."),
              name, link.c_str());
      return nullptr;
    }
  }

  const LpOwner owner = FindLpOwner(state.settings);
  const char* root = LpdSetting(state.settings.spooldir);
  const std::string spool_dir = SpoolPath(root, name);
  const std::optional<PreparedSpoolDir> made_spool_dir =
      PrepareSpoolDir(root, name, lprng ? 0700 : 0770, owner.uid, owner.gid);
  if (!made_spool_dir) return nullptr;
  if (device_file) device_file->Create(owner);

  auto queue = std::make_unique<LpdQueue>();
  PrintcapEntry* entry = PrintcapNewEntry(file);
  queue->entry = entry;
  queue->name = name;
  queue->remote = remote;
  PrintcapAddName(entry, name, 0);
  PrintcapAddCapability(entry, "sh", nullptr, 0);
  if (lprng) PrintcapAddCapability(entry, "ml", "0", 1);
  PrintcapAddCapability(entry, "mx", "0", 1);
  PrintcapAddCapability(entry, "sd", spool_dir.c_str(), 0);
  if (!lprng) PrintcapAddCapability(entry, "af", ("-P" + std::string(name)).c_str(), 0);
  if (rm) {
    PrintcapAddCapability(entry, "rm", rm->c_str(), 0);
    PrintcapAddCapability(entry, "rp", rp->c_str(), 0);
    if (lprng) PrintcapAddCapability(entry, "force_localhost@", nullptr, 0);
  }
  if (in) PrintcapAddCapability(entry, "if", in->c_str(), 0);
  if (lp) {
    PrintcapAddCapability(entry, "lp", lp->c_str(), 0);
    queue->device = *lp;
  }
  if (PrintcapWriteAll() <= 0) {
    PrintcapDeleteEntry(entry);
    // What this call made goes again; both are still empty.
    if (device_file) device_file->Undo();
    UndoSpoolDir(*made_spool_dir, name);
    return nullptr;
  }
  queue->status = Translate("Idle");
  UpdateStateFromStatus(queue.get());
  LpdQueue* listed = state.queues.PushFront(std::move(queue));
  PrintcapSetEntryData(entry, listed);
  BoundLast(listed);
  ReportRestart(RestartServer());
  ReadJobs(listed);
  return listed;
}

int LpdDriver::DeleteQueue(Queue* queue_or_none) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  if (!queue || !state.queues.Contains(queue)) return 0;
  const char* root = LpdSetting(state.settings.spooldir);
  std::optional<std::string> spool_dir;
  if (PrintcapCapability* sd = PrintcapFindCapability(queue->entry, "sd"); sd && sd->value)
    spool_dir = *sd->value;
  const bool keep_unless_volatile =
      PrintconfIsActive() && !CurrentPrintSystemHost().QueueHasPrinter(queue);
  const std::string name = queue->name;

  FreeQueue(queue);
  const int written = PrintcapWriteAll();
  // Only once the spooler's own list no longer holds the queue do printconf
  // and the spool directory let it go.
  if (written > 0) {
    PrintconfRemoveQueueNamed(name.c_str());
    if (spool_dir && !SpoolDirInUse(*spool_dir))
      RemoveSpoolDir(root, *spool_dir, keep_unless_volatile);
  }
  ReportRestart(RestartServer());
  return written;
}

bool LpdDriver::SpoolDirInUse(const std::string& path) {
  for (auto& other : state.queues) {
    PrintcapCapability* sd = PrintcapFindCapability(other->entry, "sd");
    if (sd && sd->value &&
        SpoolPath(LpdSetting(state.settings.spooldir), sd->value->c_str()) == path)
      return true;
  }
  return false;
}

void LpdDriver::ReportRestart(int restart_result) {
  if (restart_result != 0)
    Message("%s",
            Translate("The printcap file was written, but the LPD daemon was not restarted."));
}

int LpdDriver::RenameSpoolDir(const char* old_name, const char* new_name) {
  return MoveSpoolDir(LpdSetting(state.settings.spooldir), old_name, new_name);
}

void PrintcapMoveQueueEntry(Queue* queue) {
  auto* lpd = static_cast<LpdQueue*>(queue);
  if (lpd && lpd->entry) PrintcapMoveEntry(lpd->entry, PrintcapSelectedFirstFile());
}

}  // namespace lumivex
