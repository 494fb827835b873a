#include "option_text_round_trip.h"

#include <cups/cups.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "config/config_host.h"
#include "config/global_options.h"
#include "config/option_strings.h"
#include "config/printer.h"
#include "config/printer_options.h"
#include "harness/message_capture.h"
#include "harness/sandbox.h"
#include "harness/spooler_args.h"
#include "jobs/backend_init.h"
#include "printsys/job_option_words.h"
#include "printsys/lpd/lpd_print_system.h"
#include "printsys/lpd/lpd_queue.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "printsys/queue_option_list.h"
#include "runtime/stored_text.h"
#include "runtime/text.h"

namespace option_text_round_trip {

namespace {

using lumivex::Queue;
using queue_test::Options;
// The kind of queue the selected driver looks into when an option is set.
using DriverQueue = lumivex::LpdQueue;

struct Option {
  std::string name;
  std::optional<std::string> value;
};

std::vector<Option> Parse(std::string_view data) {
  std::vector<Option> options;
  while (!data.empty()) {
    const std::string_view item = data.substr(0, data.find('\0'));
    data.remove_prefix(std::min(data.size(), item.size() + 1));
    const size_t split = item.find('\x01');
    if (split == std::string_view::npos) {
      options.push_back({std::string(item), std::nullopt});
    } else {
      options.push_back({std::string(item.substr(0, split)), std::string(item.substr(split + 1))});
    }
  }
  return options;
}

enum class Path { kBsd, kBsdUseJ, kLprng, kLp };

const char* PathName(Path path) {
  switch (path) {
    case Path::kBsd:
      return "BSD";
    case Path::kBsdUseJ:
      return "BSD with use-j";
    case Path::kLprng:
      return "LPRng";
    case Path::kLp:
      return "lp";
  }
  return "?";
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }
bool IsBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// What LPRng's lpr keeps of a control file line, the comma aside: its "-Z"
// options are split at commas.
bool LprngKeeps(char c) {
  return isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("=%()+-./:@_").find(c) != std::string_view::npos;
}

// The values each path must carry exactly, a refusal of any of them being a
// fault: blank and empty values, names beginning with "no", quotes,
// backslashes; commas and bytes above 127 except under LPRng, whose lpr
// changes them. A value LPRng cannot carry unquoted cannot go there.
bool Carries(Path path, const Option& option) {
  const std::string& name = option.name;
  const std::string value = option.value.value_or("");
  if (name.empty() || name.find('=') != std::string::npos) return false;
  for (char c : name)
    if (IsControl(c) || IsBlank(c)) return false;
  for (char c : value)
    if (IsControl(c) && c != '\t') return false;
  if (path != Path::kLprng) return true;
  for (char c : name)
    if (!LprngKeeps(c) || c == '=') return false;
  if (!value.empty() && value.front() == '{') return false;
  for (char c : value)
    if (!LprngKeeps(c) || c == '=') return false;
  return true;
}

// The options the output program or lp must end up with: those the writer
// hands on (it leaves out the suite's own and those at their default), a
// valueless one as the "true" that a bare name stands for.
Options Expected(Queue* queue) {
  DriverQueue expected;
  for (lumivex::QueueOption* option = lumivex::FirstQueueOption(queue); option;
       option = lumivex::NextQueueOption(option)) {
    if (option->name.starts_with("lumivex-")) continue;
    if (option->value && lumivex::IsNotBlank(option->value->c_str())) {
      lumivex::StoredText stored(option->name.c_str());
      const char* fallback = lumivex::DefaultJobOption(stored.get());
      if (fallback && strcasecmp(fallback, option->value->c_str()) == 0) continue;
    }
    lumivex::AddQueueOption(&expected, option->name.c_str(),
                            option->value ? option->value->c_str() : "true");
  }
  return queue_test::OptionsOf(&expected);
}

std::string Shown(const Options& options) {
  std::string text;
  for (const auto& [name, value] : options) text += "[" + name + "=" + value + "]";
  return text;
}

// The chain the submission hands on, in place of running it.
std::vector<std::string> g_lpr_argv;
int Capture(const std::vector<std::string>&, std::vector<std::string>,
            std::vector<std::string> lpr_argv, lumivex::StdioFile, lumivex::StdioFile) {
  g_lpr_argv = std::move(lpr_argv);
  return 1;
}
int PlainFile(const char*) { return 8; }

// The library as a program of the suite has it, without the printers: the
// configuration's host, which hands the submission QueueOptionArgv's words.
bool g_started = false;
void Start() {
  if (g_started) return;
  g_started = true;
  harness::WriteFile("/etc/printcap", "lp:sd=/var/spool/lpd/lp:lp=/dev/null:\n");
  lumivex::RegisterConfigHost();
  lumivex::SetLpdJobPipeline({.file_to_doc_class = &PlainFile, .run_filters = &Capture});
}

// The driver of the kind, with the queue "lp".
Queue* QueueOf(int id) {
  lumivex::PrintSystem* driver = lumivex::CurrentPrintSystem();
  if (!driver || driver->id() != id) {
    driver = lumivex::SelectPrintSystem(id);
    driver->Init();
    driver->Open(0);
  }
  return driver->FindQueue("lp");
}

// The arguments the output program gets from lpd for lpr's: LPRng joins
// the "-Z" options with commas; BSD lpd hands the job options file's
// number on as "-i", then the real user lpr names the job after as "-n",
// and a blank job name not at all.
std::vector<std::string> SpoolerArguments(Path path, const std::vector<std::string>& lpr_argv) {
  std::vector<std::string> args;
  if (path != Path::kLprng) {
    const passwd* user = getpwuid(getuid());
    args = {"-n", user ? user->pw_name : ""};
  }
  std::string z;
  for (const std::string& arg : lpr_argv) {
    if (path == Path::kLprng && arg.starts_with("-Z")) z += (z.empty() ? "" : ",") + arg.substr(2);
    if (path != Path::kLprng && arg.starts_with("-i")) args.push_back(arg);
  }
  if (!z.empty()) args.push_back("-Z" + z);
  return args;
}

// The options read back by the output program after an LPD submission;
// nullopt when the job was refused.
std::optional<Options> ThroughLpd(Path path, Queue* queue) {
  const int id = path == Path::kLprng ? lumivex::kPrintSystemLprng : lumivex::kPrintSystemBsd;
  g_lpr_argv.clear();
  lumivex::ApplyGlobalOption("use-j", path == Path::kBsdUseJ ? "yes" : "no");
  if (lumivex::CurrentPrintSystem()->SubmitJob(queue, nullptr, nullptr, 1, 0) != 1)
    return std::nullopt;
  DriverQueue read_back;
  lumivex::Printer printer;
  printer.queue = &read_back;
  harness::SpoolerArgs argv(SpoolerArguments(path, g_lpr_argv));
  lumivex::ApplyJobArguments(&printer, argv.argv(), id, path == Path::kBsdUseJ);
  return queue_test::OptionsOf(&read_back);
}

// The options lp reads from its arguments, as it reads them.
std::optional<Options> ThroughLp(Queue* queue) {
  std::optional<std::vector<std::string>> args =
      lumivex::LpOptionArguments(lumivex::QueueOptionArgv(queue));
  if (!args) return std::nullopt;
  DriverQueue read_back;
  for (const std::string& arg : *args) {
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(arg.c_str() + 2, 0, &options);
    for (int i = 0; i < count; ++i)
      lumivex::SetQueueOption(&read_back, options[i].name, options[i].value);
    cupsFreeOptions(count, options);
  }
  return queue_test::OptionsOf(&read_back);
}

}  // namespace

void Finish() {
  lumivex::ReleasePrintSystem();
  lumivex::SetLpdJobPipeline({});
  g_started = false;
}

std::string Check(std::string_view data) {
  if (data.empty()) return "";
  Start();
  const Path lpd_path = (data[0] & 0x1)   ? Path::kLprng
                        : (data[0] & 0x2) ? Path::kBsdUseJ
                                          : Path::kBsd;
  const std::vector<Option> options = Parse(data.substr(1));

  Queue* queue =
      QueueOf(lpd_path == Path::kLprng ? lumivex::kPrintSystemLprng : lumivex::kPrintSystemBsd);
  if (!queue) return "no queue lp";
  lumivex::ClearQueueOptions(queue);
  for (const Option& option : options)
    lumivex::SetQueueOption(queue, option.name.c_str(),
                            option.value ? option.value->c_str() : nullptr);
  const Options expected = Expected(queue);
  std::string text;
  for (const std::string& word : lumivex::QueueOptionArgv(queue)) text += word + " ";

  for (Path path : {lpd_path, Path::kLp}) {
    harness::MessageCapture messages;
    const std::optional<Options> read =
        path == Path::kLp ? ThroughLp(queue) : ThroughLpd(path, queue);
    const std::string where = std::string(PathName(path)) + ": ";
    if (read) {
      if (*read != expected)
        return where + "wrote " + text + "and read " + Shown(*read) + ", not " + Shown(expected);
      continue;
    }
    if (messages.messages().empty()) return where + "refused without a message";
    bool carried = true;
    for (lumivex::QueueOption* option = lumivex::FirstQueueOption(queue); option;
         option = lumivex::NextQueueOption(option))
      carried = carried && Carries(path, {option->name, option->value});
    // The options file holds a line of limited length.
    const bool too_long = path != Path::kLp && path != Path::kLprng && text.size() > 1021;
    if (carried && !too_long) return where + "refused " + text + ": " + messages.messages()[0];
  }
  return "";
}

}  // namespace option_text_round_trip
