// A rig for running the real serialprint: a configuration, settings file,
// PPD and printcap of the test's own in the sandbox's /etc, the program
// started like a spooler starts it (optionally under strace, with sleeps
// sped up, or without CAP_SYS_ADMIN), and a reader on the pty that stands
// in for the serial port.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace serial_rig {

struct PrinterEntry {
  std::string queue;
  std::map<std::string, std::string> attributes;  // serial_device, serial_baud, ...
};

struct Setup {
  std::string system = "lprng";  // the configuration's `system`
  std::vector<PrinterEntry> printers;
  std::map<std::string, std::string> global_options;
  bool write_config = true;
  std::string config_text;  // used as is when not empty
};

// Fresh /etc (unless told otherwise), an install directory with a PPD, /etc/tessarin.conf,
// /etc/printcap (one entry per printer, with aliases "<queue>-alias") and
// /etc/tessarinprinter.cfg.
struct World {
  explicit World(const Setup& setup, bool fresh_etc = true);
  std::string install_dir;
  std::string ppd_path;
  std::string config_path = "/etc/tessarinprinter.cfg";
};

std::string ConfigText(const Setup& setup, const std::string& ppd_path);

struct Launch {
  std::vector<std::string> args;   // after argv[0]
  std::vector<std::string> env;    // NAME=value
  bool strace = false;             // trace openat, ioctl and write
  bool fast_sleep = false;         // faketime: a 30 s sleep takes 0.3 s
  bool without_sys_admin = false;  // so another holder's TIOCEXCL keeps the port busy
  bool stdin_null = false;
  bool stdin_nonblocking = false;  // O_NONBLOCK on the program's end of the pipe
  bool new_session = false;        // a session of its own, without a terminal
};

struct Result {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
  std::string trace;
  double cpu_seconds = 0;  // user and system time of the program and its children
};

// One started serialprint; standard input is a pipe the test writes.
class Serialprint {
 public:
  explicit Serialprint(const Launch& launch);
  ~Serialprint();
  Serialprint(const Serialprint&) = delete;
  Serialprint& operator=(const Serialprint&) = delete;

  void Write(const std::string& data);
  void CloseInput();
  // Closes standard input and waits; SIGKILL after timeout_ms.
  Result Wait(int timeout_ms = 20000);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::string dir_;
  bool strace_ = false;
};

Result RunSerialprint(const Launch& launch, const std::string& input, int timeout_ms = 20000);

// Collects everything the program writes to the port.
class PortReader {
 public:
  explicit PortReader(int master);
  ~PortReader();
  // Waits until at least n bytes came (or timeout_ms passed).
  bool WaitFor(size_t n, int timeout_ms = 10000);
  // Stops after the line was quiet for quiet_ms; returns all bytes.
  std::string Finish(int quiet_ms = 200);
  size_t size();

 private:
  int master_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> size_{0};
  std::string data_;
  std::thread thread_;
};

// What strace saw for the port.
struct PortTrace {
  int fd = -1;
  std::string open_flags;                 // e.g. "O_WRONLY|O_EXCL|O_NOCTTY|O_NONBLOCK"
  std::vector<size_t> writes;             // sizes of the successful writes to the port
  std::vector<std::string> write_errors;  // errno names of failed writes
  struct Settings {
    std::string request;                        // "TCSETS", "TCSETSW", ...
    std::map<std::string, std::string> fields;  // c_iflag, c_oflag, c_cflag, c_lflag -> flag text
    bool Has(const std::string& field, const std::string& flag) const;
  };
  std::vector<Settings> sets;  // every settings change on the port, in order
};
PortTrace ParseTrace(const std::string& log, const std::string& device);

// Bytes 0..255 over and over, shifted so that blocks differ.
std::string EveryByteValue(size_t size);

}  // namespace serial_rig
