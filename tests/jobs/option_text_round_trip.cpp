#include "option_text_round_trip.h"

#include <strings.h>

#include <optional>
#include <string>
#include <vector>

#include "config/printer.h"
#include "harness/message_capture.h"
#include "harness/spooler_args.h"
#include "jobs/backend_init.h"
#include "printsys/lpd/lpd_print_system.h"
#include "printsys/print_system.h"
#include "printsys/queue.h"
#include "printsys/queue_option_list.h"
#include "runtime/option_words.h"

namespace option_text_round_trip {

namespace {

using lumivex::Queue;

struct Option {
  std::string name;
  std::optional<std::string> value;
};

std::vector<Option> Options(std::string_view data) {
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

// The option a word stands for: a bare name is a flag, "no" before it
// turns it off.
void Expect(Queue* queue, const Option& option) {
  if (option.value) {
    lumivex::SetQueueOption(queue, option.name.c_str(), option.value->c_str());
  } else if (strncasecmp(option.name.c_str(), "no", 2) == 0) {
    lumivex::SetQueueOption(queue, option.name.c_str() + 2, "false");
  } else {
    lumivex::SetQueueOption(queue, option.name.c_str(), "true");
  }
}

std::string Shown(const queue_test::Options& options) {
  std::string text;
  for (const auto& [name, value] : options) text += "[" + name + "=" + value + "]";
  return text;
}

}  // namespace

std::string Check(std::string_view data) {
  if (data.empty()) return "";
  const bool lprng = data[0] & 0x1;
  const bool use_j = data[0] & 0x2;
  const std::vector<Option> options = Options(data.substr(1));

  // The submission's side.
  std::vector<std::string> strings;
  for (const Option& option : options)
    strings.push_back(option.value ? lumivex::OptionWordText(option.name, *option.value)
                                   : lumivex::BareOptionWord(option.name));
  std::optional<std::string> text;
  std::vector<std::string> args;
  {
    harness::MessageCapture messages;
    // Under LPRng the options go as "-Z" with or without use-j.
    text = lumivex::LpdOptionText(strings, lprng, use_j && !lprng);
    if (!text) return messages.messages().empty() ? "refused without a message" : "";
    if (lprng)
      for (const std::string& option : strings) args.push_back("-Z" + option);
    if (!lprng) {
      std::optional<long long> number = lumivex::WriteLpdJobOptionsFile(*text, nullptr);
      if (!number) return "the job options file was not written";
      // Where BSD lpd passes them: the number as the indent, before the rest.
      args.insert(args.begin(), "-i" + std::to_string(*number));
    }
  }

  // The output program's side.
  Queue read_back;
  lumivex::Printer printer;
  printer.queue = &read_back;
  harness::SpoolerArgs argv(args);
  lumivex::ApplyJobArguments(&printer, argv.argv(),
                             lprng ? lumivex::kPrintSystemLprng : lumivex::kPrintSystemBsd, use_j);

  Queue expected;
  for (const Option& option : options) Expect(&expected, option);
  const queue_test::Options got = queue_test::OptionsOf(&read_back);
  const queue_test::Options want = queue_test::OptionsOf(&expected);
  if (got != want) return "wrote " + *text + " and read " + Shown(got) + ", not " + Shown(want);
  return "";
}

}  // namespace option_text_round_trip
