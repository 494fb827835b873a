// Job and queue commands through lprm and lpc, and the job data handed to
// the output program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printsys/lpd/lpd_print_system.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/streams.h"

namespace lumivex {

namespace {

// The job input is handed out once per process.
bool g_job_input_opened = false;

// Runs a tool to its end; true when it ran and succeeded.
bool Command(LpdDriver& driver, LpdQueue* queue, const char* program,
             std::initializer_list<const char*> args) {
  FILE* out = driver.call_lp(queue, nullptr, 0, program, args);
  if (!out) return false;
  DrainAndClose(out);
  return true;
}

const char* Lpc(const LpdDriver& driver) { return LpdSetting(driver.state.settings.lpc); }

bool QueueCommand(LpdDriver& driver, Queue* queue_or_none, const char* action) {
  auto* queue = static_cast<LpdQueue*>(queue_or_none);
  return queue && Command(driver, queue, Lpc(driver), {action, queue->name.c_str()});
}

bool JobCommand(LpdDriver& driver, Job* job, const char* action) {
  if (!job || !job->queue) return false;
  auto* queue = static_cast<LpdQueue*>(job->queue);
  std::string id = std::to_string(job->id);
  return Command(driver, queue, Lpc(driver), {action, queue->name.c_str(), id.c_str()});
}

int& StateOf(Queue* queue) { return static_cast<LpdQueue*>(queue)->state; }

// The spool file named by "-e": a plain name inside SPOOL_DIR, nothing that
// leads out of it.
bool SafeSpoolName(const char* name) {
  return *name && std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
}

// The spool file itself: a link in the spool directory could lead anywhere,
// and a pipe would stall the reader. nullptr when it is not a readable
// regular file.
cups_file_t* OpenSpoolFile(const std::string& file) {
  Fd fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP) Message("Ignoring spool file %s: a symbolic link", file.c_str());
    return nullptr;
  }
  struct stat st;
  bool regular = fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  if (!regular) Message("Ignoring spool file %s: not a regular file", file.c_str());
  cups_file_t* stream = nullptr;
  if (regular && fcntl(fd.get(), F_SETFL, 0) == 0) stream = cupsFileOpenFd(fd.get(), "r");
  if (stream) fd.release();  // the stream's now
  return stream;
}

}  // namespace

int LpdDriver::CancelJob(Job* job) {
  if (!job || !job->queue) return 0;
  std::string id = std::to_string(job->id);
  return Command(*this, static_cast<LpdQueue*>(job->queue), LpdSetting(state.settings.lprm),
                 {id.c_str()})
             ? 1
             : 0;
}

int LpdDriver::HoldJob(Job* job) { return JobCommand(*this, job, "hold") ? 1 : 0; }
int LpdDriver::ReleaseJob(Job* job) { return JobCommand(*this, job, "release") ? 1 : 0; }

int LpdDriver::StartQueue(Queue* queue) {
  if (!QueueCommand(*this, queue, "start")) return 0;
  StateOf(queue) &= ~kLpdPrintingDisabled;
  return 1;
}

int LpdDriver::StopQueue(Queue* queue) {
  if (!QueueCommand(*this, queue, "stop")) return 0;
  StateOf(queue) |= kLpdPrintingDisabled;
  return 1;
}

int LpdDriver::RejectJobs(Queue* queue) {
  if (!QueueCommand(*this, queue, "disable")) return 0;
  StateOf(queue) |= kLpdSpoolingDisabled;
  return 1;
}

int LpdDriver::AcceptJobs(Queue* queue) {
  if (!QueueCommand(*this, queue, "enable")) return 0;
  StateOf(queue) &= ~kLpdSpoolingDisabled;
  return 1;
}

int LpdDriver::IsRejectingJobs(Queue* queue) {
  return queue && (StateOf(queue) & kLpdSpoolingDisabled) ? 1 : 0;
}

int LpdDriver::MoveJob(Queue* destination, Job* job) {
  if (!destination || !job || !job->queue) return 0;
  std::string from = GetQueueName(job->queue);
  std::string to = GetQueueName(destination);
  std::string id = std::to_string(job->id);
  return Command(*this, nullptr, Lpc(*this), {"move", from.c_str(), id.c_str(), to.c_str()}) ? 1
                                                                                             : 0;
}

cups_file_t* LpdDriver::OpenJobInput(int, char* argv[], char* path, int path_size) {
  if (g_job_input_opened) return nullptr;
  g_job_input_opened = true;
  const char* spool_dir = std::getenv("SPOOL_DIR");
  if (spool_dir && argv) {
    for (char** arg = argv; *arg; arg++) {
      if (std::strncmp(*arg, "-e", 2) != 0) continue;
      const char* name = *arg + 2;
      if (!SafeSpoolName(name)) break;
      std::string file = std::string(spool_dir) + "/" + name;
      if (file.size() > 4095) break;
      cups_file_t* f = OpenSpoolFile(file);
      if (!f) break;
      if (path && path_size > 0)
        std::snprintf(path, static_cast<size_t>(path_size), "%s", file.c_str());
      return f;
    }
  }
  return cupsFileStdin();
}

}  // namespace lumivex
