#include "serialprint_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "harness/programs.h"
#include "harness/sandbox.h"

extern char** environ;

namespace serial_rig {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"SERIAL.PPD\"\n"
    "*Manufacturer: \"Lumivex\"\n"
    "*Product: \"(Serial Test Printer)\"\n"
    "*ModelName: \"Serial Test Printer\"\n"
    "*ShortNickName: \"Serial Test Printer\"\n"
    "*NickName: \"Serial Test Printer\"\n"
    "*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: False\n"
    "*DefaultColorSpace: Gray\n"
    "*FileSystem: False\n"
    "*Throughput: \"1\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*PageRegion Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n"
    "*ImageableArea A4/A4: \"18 18 577 824\"\n"
    "*ImageableArea Letter/Letter: \"18 18 594 774\"\n"
    "*DefaultPaperDimension: A4\n"
    "*PaperDimension A4/A4: \"595 842\"\n"
    "*PaperDimension Letter/Letter: \"612 792\"\n";

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string ReadFileOrEmpty(const std::string& path) {
  return harness::FileExists(path) ? harness::ReadFile(path) : std::string();
}

}  // namespace

std::string ConfigText(const Setup& setup, const std::string& ppd_path) {
  std::string text = "<?xml version=\"1.0\"?>\n<lumivex system=\"" + Escape(setup.system) +
                     "\" version=\"2.5.6\">\n";
  for (const auto& [name, value] : setup.global_options)
    text += "  <option name=\"" + Escape(name) + "\" value=\"" + Escape(value) + "\"/>\n";
  for (const PrinterEntry& printer : setup.printers) {
    text += "  <printer queue=\"" + Escape(printer.queue) + "\" ppd=\"" + Escape(ppd_path) +
            "\" connection=\"serial\"";
    for (const auto& [name, value] : printer.attributes)
      text += " " + name + "=\"" + Escape(value) + "\"";
    text += "/>\n";
  }
  return text + "</lumivex>\n";
}

World::World(const Setup& setup, bool fresh_etc) {
  if (fresh_etc) harness::FreshEtc();
  install_dir = harness::ScratchDir("install");
  ppd_path = install_dir + "/serial.ppd";
  harness::WriteFile(ppd_path, kPpd);
  harness::WriteFile("/etc/tessarin.conf",
                     "<?xml version=\"1.0\"?>\n<tessarin version=\"1.0\">"
                     "<lumivex path=\"" +
                         install_dir + "\"/></tessarin>\n");
  std::string printcap;
  for (const PrinterEntry& printer : setup.printers)
    printcap += printer.queue + "|" + printer.queue + "-alias|Serial printer " + printer.queue +
                ":\\\n\t:lp=/dev/null:\\\n\t:sd=/var/spool/lpd/" + printer.queue + ":\\\n\t:sh:\n";
  harness::WriteFile("/etc/printcap", printcap);
  if (setup.write_config)
    harness::WriteFile(config_path,
                       setup.config_text.empty() ? ConfigText(setup, ppd_path) : setup.config_text);
}

Serialprint::Serialprint(const Launch& launch) : strace_(launch.strace) {
  dir_ = harness::ScratchDir("serialprint-run");
  std::vector<std::string> argv;
  if (launch.without_sys_admin)
    argv.insert(argv.end(), {"setpriv", "--bounding-set", "-sys_admin"});
  if (launch.fast_sleep) argv.insert(argv.end(), {"faketime", "-f", "+0 x100"});
  if (launch.strace)
    argv.insert(argv.end(), {"strace", "-f", "-qq", "-v", "-s", "0", "-e",
                             "trace=openat,ioctl,write", "-o", dir_ + "/trace"});
  if (!argv.empty())
    if (std::string unlisted = harness::UnlistedProgram(argv[0]); !unlisted.empty())
      throw std::runtime_error(unlisted);
  argv.push_back(harness::SerialprintPath());
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());

  std::vector<std::string> env;
  static const char* const kCleared[] = {"PRINTER",        "PRINTCAP_ENTRY",
                                         "LUMIVEX_CONFIG", "LUMIVEX_PARENT_FILTER",
                                         "SPOOL_DIR",      "ASAN_OPTIONS"};
  std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    bool cleared = false;
    for (const char* c : kCleared) cleared = cleared || name == c;
    for (const std::string& e : launch.env) cleared = cleared || e.substr(0, e.find('=')) == name;
    if (!cleared) env.push_back(text);
  }
  // libfaketime comes before the sanitizer's runtime.
  if (launch.fast_sleep) asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  // The leak check cannot run under ptrace.
  if (launch.strace) asan += std::string(asan.empty() ? "" : ":") + "detect_leaks=0";
  if (!asan.empty()) env.push_back("ASAN_OPTIONS=" + asan);
  env.insert(env.end(), launch.env.begin(), launch.env.end());

  // The program may end before it has read all the test writes to it: that
  // must give EPIPE here, not end the test process.
  signal(SIGPIPE, SIG_IGN);
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Only the reading end's open file: the test's writes still block.
  if (launch.stdin_nonblocking) fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
  std::string out_path = dir_ + "/out", err_path = dir_ + "/err";
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a spooler starts it
    if (launch.new_session) setsid();
    int null = open("/dev/null", O_RDONLY);
    dup2(launch.stdin_null ? null : in[0], 0);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  stdin_fd_ = in[1];
}

Serialprint::~Serialprint() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseInput();
}

void Serialprint::Write(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(stdin_fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void Serialprint::CloseInput() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  stdin_fd_ = -1;
}

Result Serialprint::Wait(int timeout_ms) {
  CloseInput();
  Result result;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  rusage usage{};
  for (;;) {
    pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) break;
    if (Clock::now() > deadline && !result.timed_out) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
    }
    usleep(2000);
  }
  pid_ = -1;
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFileOrEmpty(dir_ + "/out");
  result.err = ReadFileOrEmpty(dir_ + "/err");
  if (strace_) result.trace = ReadFileOrEmpty(dir_ + "/trace");
  return result;
}

Result RunSerialprint(const Launch& launch, const std::string& input, int timeout_ms) {
  Serialprint program(launch);
  program.Write(input);
  return program.Wait(timeout_ms);
}

PortReader::PortReader(int master) : master_(master) {
  thread_ = std::thread([this] {
    char buffer[65536];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(master_, buffer, sizeof(buffer));
      if (n <= 0) {
        usleep(1000);
        continue;
      }
      data_.append(buffer, static_cast<size_t>(n));
      size_ += static_cast<size_t>(n);
    }
  });
}

PortReader::~PortReader() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

size_t PortReader::size() { return size_; }

bool PortReader::WaitFor(size_t n, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (size_ < n && Clock::now() < deadline) usleep(2000);
  return size_ >= n;
}

std::string PortReader::Finish(int quiet_ms) {
  size_t last = size_;
  auto quiet_since = Clock::now();
  while (Clock::now() - quiet_since < std::chrono::milliseconds(quiet_ms)) {
    usleep(5000);
    if (size_ != last) {
      last = size_;
      quiet_since = Clock::now();
    }
  }
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // A reader thread starved by a loaded machine may have left bytes behind;
  // whatever the program wrote before it ended is still in the pty.
  char buffer[65536];
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    ssize_t n = read(master_, buffer, sizeof(buffer));
    if (n <= 0) break;
    data_.append(buffer, static_cast<size_t>(n));
    size_ += static_cast<size_t>(n);
  }
  return data_;
}

bool PortTrace::Settings::Has(const std::string& field, const std::string& flag) const {
  auto it = fields.find(field);
  if (it == fields.end()) return false;
  std::stringstream words(it->second);
  std::string word;
  while (std::getline(words, word, '|'))
    if (word == flag) return true;
  return false;
}

namespace {

// "FIELD=A|B|C" inside a decoded termios.
std::string FieldText(const std::string& body, const std::string& field) {
  size_t at = body.find(field + "=");
  if (at == std::string::npos) return "";
  at += field.size() + 1;
  size_t end = body.find_first_of(", }", at);
  return body.substr(at, end - at);
}

}  // namespace

PortTrace ParseTrace(const std::string& log, const std::string& device) {
  PortTrace trace;
  std::stringstream lines(log);
  std::string line;
  const std::string open_prefix = "openat(AT_FDCWD, \"" + device + "\", ";
  while (std::getline(lines, line)) {
    size_t at = line.find(open_prefix);
    if (at != std::string::npos) {
      size_t flags_end = line.find(')', at);
      trace.open_flags = line.substr(at + open_prefix.size(), flags_end - at - open_prefix.size());
      trace.fd = static_cast<int>(strtol(line.c_str() + line.rfind("= ") + 2, nullptr, 10));
      continue;
    }
    if (trace.fd < 0) continue;
    std::string fd_text = "(" + std::to_string(trace.fd) + ", ";
    if (line.find("write" + fd_text) != std::string::npos) {
      // strace pads before "= result".
      size_t eq = line.rfind("= ");
      if (eq == std::string::npos) continue;
      long result = strtol(line.c_str() + eq + 2, nullptr, 10);
      if (result >= 0) {
        trace.writes.push_back(static_cast<size_t>(result));
      } else {
        size_t name = eq + 2 + std::to_string(result).size() + 1;
        trace.write_errors.push_back(line.substr(name, line.find(' ', name) - name));
      }
      continue;
    }
    if (line.find("ioctl" + fd_text) != std::string::npos && line.ends_with("= 0")) {
      for (const char* request : {"TCSETSF", "TCSETSW", "TCSETS"}) {
        std::string marker = std::string(request) + ", {";
        size_t body = line.find(marker);
        if (body == std::string::npos) continue;
        PortTrace::Settings settings;
        settings.request = request;
        std::string text = line.substr(body + marker.size());
        for (const char* field : {"c_iflag", "c_oflag", "c_cflag", "c_lflag"})
          settings.fields[field] = FieldText(text, field);
        trace.sets.push_back(settings);
        break;
      }
    }
  }
  return trace;
}

std::string EveryByteValue(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i + i / 256) % 256);
  return data;
}

}  // namespace serial_rig
