#include "printsys/cups/cups_lpoptions_merge.h"

#include <vector>

namespace lumivex {

namespace {

constexpr std::string_view kDefault = "Default";
constexpr std::string_view kDest = "Dest";

bool IsQueue(const LpoptionsFile& file, const LpoptionsLine& line, const LpoptionsDest* queue) {
  return queue && &file.dests[line.dest] == queue;
}

std::string_view Rest(const LpoptionsFile& file, const LpoptionsLine& line) {
  return std::string_view(file.text).substr(line.name, line.end - line.name);
}

// What each line names and holds, from its destination on, and whether it
// marks the default: the lines other than the queue's, which must read
// back unchanged.
struct OtherLine {
  std::string_view rest;
  bool is_default;
  bool operator==(const OtherLine&) const = default;
};

std::vector<OtherLine> OtherLines(const LpoptionsFile& file, std::string_view queue) {
  const LpoptionsDest* own = file.Find(queue);
  std::vector<OtherLine> lines;
  for (const LpoptionsLine& line : file.lines)
    if (!IsQueue(file, line, own)) lines.push_back({Rest(file, line), line.is_default});
  return lines;
}

}  // namespace

std::optional<std::string> MergeLpoptionsEntry(const LpoptionsFile& user,
                                               const LpoptionsFile& made, std::string_view queue,
                                               LpoptionsMark mark) {
  const bool is_default = mark == LpoptionsMark::kSet || LpoptionsDefaultIs(user, queue);
  const LpoptionsDest* made_queue = made.Find(queue);
  std::string entry;
  size_t left = 0;
  for (const LpoptionsLine& line : made.lines)
    if (IsQueue(made, line, made_queue)) ++left;
  for (const LpoptionsLine& line : made.lines) {
    if (!IsQueue(made, line, made_queue)) continue;
    entry += --left == 0 && is_default ? kDefault : kDest;
    entry += ' ';
    entry += Rest(made, line);
    entry += '\n';
  }
  if (entry.empty() && is_default) entry = std::string(kDefault) + " " + std::string(queue) + "\n";

  const LpoptionsDest* user_queue = user.Find(queue);
  const LpoptionsLine* last = nullptr;
  for (const LpoptionsLine& line : user.lines)
    if (IsQueue(user, line, user_queue)) last = &line;
  std::string text;
  size_t copied = 0;
  for (const LpoptionsLine& line : user.lines) {
    const bool own = IsQueue(user, line, user_queue);
    if (!own && !(line.is_default && mark == LpoptionsMark::kSet)) continue;
    text.append(user.text, copied, (own ? line.start : line.keyword) - copied);
    if (own) {
      if (&line == last) text += entry;
      copied = line.next;
    } else {
      text += kDest;  // the mark moves to the queue
      // A line the library reads on from past this piece keeps its length:
      // the pieces after it are cut where they were.
      if (line.next == line.end && line.end < user.text.size())
        text.append(kDefault.size() - kDest.size(), ' ');
      copied = line.keyword + kDefault.size();
    }
  }
  text.append(user.text, copied);
  if (!last && !entry.empty()) {
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += '\n';
    text += entry;
  }

  // It must read back as meant: the queue's options as made holds them, the
  // default where it belongs, every other line as it was.
  const std::optional<LpoptionsFile> merged = ReadLpoptionsText(text);
  if (!merged) return std::nullopt;
  const LpoptionsDest* merged_queue = merged->Find(queue);
  const bool same_options =
      merged_queue && made_queue ? SameOptions(merged_queue->options, made_queue->options)
                                 : (!merged_queue || merged_queue->options.count == 0) &&
                                       (!made_queue || made_queue->options.count == 0);
  std::vector<OtherLine> expected = OtherLines(user, queue);
  if (mark == LpoptionsMark::kSet)
    for (OtherLine& line : expected) line.is_default = false;
  if (!same_options || LpoptionsDefaultIs(*merged, queue) != is_default ||
      OtherLines(*merged, queue) != expected)
    return std::nullopt;
  return text;
}

}  // namespace lumivex
