// The host a printer's connection reaches, with the SMB name lookup.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "config/global_options.h"
#include "config/printer.h"
#include "config/printer_attributes.h"
#include "config/printer_options.h"
#include "printsys/queue.h"
#include "runtime/handles.h"
#include "runtime/messages.h"
#include "runtime/process.h"
#include "runtime/streams.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

int g_lookup_timeout = 30;

std::optional<std::string> SetAttr(Printer* printer, const char* name) {
  auto value = GetPrinterAttr(printer, name);
  if (value && IsNotBlank(value->c_str())) return value;
  return std::nullopt;
}

// The address in a line of the lookup's output that holds "<00>" and the
// host: its first word.
std::optional<std::string> AddressIn(const char* line, const std::string& host) {
  if (!strstr(line, "<00>") || !strstr(line, host.c_str())) return std::nullopt;
  while (isspace(static_cast<unsigned char>(*line))) ++line;
  size_t length = 0;
  while (line[length] && !isspace(static_cast<unsigned char>(line[length])) && length < 80)
    ++length;
  if (length == 0) return std::nullopt;
  return std::string(line, length);
}

// Runs the lookup program on the host; the address it finds, else the host.
std::string LookUp(Printer* printer, const char* program, const std::string& host) {
  int ends[2];
  if (pipe(ends) < 0) {
    perror("pipe");
    return host;
  }
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);
  Fd null_out(open("/dev/null", O_WRONLY | O_CLOEXEC));
  pid_t pid = 0;
  ExecOptions options;
  options.path = program;
  options.out = write_end.get();
  options.err = null_out ? null_out.get() : -1;
  options.close1 = read_end.get();
  options.pid_out = &pid;
  // Its own group, so that its watcher also ends whatever it started.
  options.own_group = true;
  if (ExecProgramV(options, {program, host}) != 0) {
    Message("%s", Translate("Call to nmblookup failed."));
    return host;
  }
  // Handed over to the child and closed by the call.
  write_end.release();
  null_out.release();
  WatchChild(pid, g_lookup_timeout, read_end.get());

  std::string answer = host;
  FILE* stream = fdopen(read_end.get(), "r");
  if (!stream) {
    read_end.reset();
  } else {
    read_end.release();
    std::optional<std::string> address;
    char line[256];
    // Blank lines and the empty rest of a CR LF line end do not end the output.
    while (!address && !StreamFailed(stream)) {
      line[0] = '\0';
      ReadLine(stream, line, sizeof line);
      address = AddressIn(line, host);
    }
    DrainAndClose(stream);
    // Remembered either way, so that the next call does not look again.
    answer = address.value_or(host);
    SetQueueOption(printer->queue, kSmbAddressOption, answer.c_str());
  }
  WaitForChild(pid, true, g_lookup_timeout);
  return answer;
}

std::optional<std::string> SmbHost(Printer* printer) {
  if (auto address = SetAttr(printer, "smb_address")) return address;
  const char* remembered = GetPrinterQueueOption(printer, kSmbAddressOption);
  if (remembered && *remembered) return std::string(remembered);
  auto host = SetAttr(printer, "smb_host");
  const char* program = GetGlobalOption("nmblookup");
  // A name that begins with "-" would reach the lookup as one of its options.
  if (!host || !program || !*program || host->starts_with('-')) return host;
  return LookUp(printer, program, *host);
}

}  // namespace

std::optional<std::string> RemoteHost(Printer* printer) {
  static constexpr struct {
    const char* kind;
    const char* attribute;
  } kHosts[] = {{"socket", "socket_host"},
                {"lpd", "lpd_host"},
                {"ipp", "ipp_host"},
                {"netware", "nw_server"}};
  auto kind = GetPrinterAttr(printer, "connection");
  if (!kind) return std::nullopt;
  if (*kind == "smb") return SmbHost(printer);
  for (const auto& entry : kHosts)
    if (*kind == entry.kind) return GetPrinterAttr(printer, entry.attribute);
  return std::nullopt;
}

void SetNameLookupTimeoutForTesting(int seconds) { g_lookup_timeout = seconds; }

}  // namespace lumivex
