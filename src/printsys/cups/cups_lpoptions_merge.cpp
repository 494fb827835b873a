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

// Whether the library reads on past the line's end as the next piece of it:
// a line that changes length there would move where that piece is cut.
bool GoesOn(const LpoptionsFile& file, const LpoptionsLine& line) {
  return line.next == line.end && line.end < file.text.size();
}

// Bytes of the file replaced by others, in the order of the file.
struct Edit {
  size_t at, length;
  std::string with;
};

std::string Edited(const std::string& text, const std::vector<Edit>& edits) {
  std::string out;
  size_t copied = 0;
  for (const Edit& edit : edits) {
    out.append(text, copied, edit.at - copied);
    out += edit.with;
    copied = edit.at + edit.length;
  }
  out.append(text, copied);
  return out;
}

// A line added at the end, after a line break of its own.
void Append(const std::string& text, std::vector<Edit>& edits, std::string line) {
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') line.insert(0, "\n");
  edits.push_back({text.size(), 0, std::move(line)});
}

std::string EntryReplaced(const LpoptionsFile& user, const LpoptionsFile& made,
                          std::string_view queue, bool is_default) {
  const LpoptionsDest* made_queue = made.Find(queue);
  std::vector<const LpoptionsLine*> made_lines;
  for (const LpoptionsLine& line : made.lines)
    if (IsQueue(made, line, made_queue)) made_lines.push_back(&line);
  std::string entry;
  for (const LpoptionsLine* line : made_lines) {
    entry += line == made_lines.back() && is_default ? kDefault : kDest;
    entry += ' ';
    entry += Rest(made, *line);
    entry += '\n';
  }
  if (entry.empty() && is_default) entry = std::string(kDefault) + " " + std::string(queue) + "\n";

  const LpoptionsDest* user_queue = user.Find(queue);
  const LpoptionsLine* last = nullptr;
  for (const LpoptionsLine& line : user.lines)
    if (IsQueue(user, line, user_queue)) last = &line;
  std::vector<Edit> edits;
  for (const LpoptionsLine& line : user.lines)
    if (IsQueue(user, line, user_queue))
      edits.push_back({line.start, line.next - line.start, &line == last ? entry : ""});
  if (!last && !entry.empty()) Append(user.text, edits, entry);
  return Edited(user.text, edits);
}

std::string MarkMoved(const LpoptionsFile& user, std::string_view queue) {
  const LpoptionsDest* user_queue = user.Find(queue);
  const LpoptionsLine* last = nullptr;
  for (const LpoptionsLine& line : user.lines)
    if (IsQueue(user, line, user_queue)) last = &line;
  // The queue's last line takes the mark where it stays whole as one line;
  // otherwise a line of its own does, at the end.
  const size_t longer = kDefault.size() - kDest.size();
  const bool in_place =
      last && !last->is_default && !GoesOn(user, *last) &&
      last->end - last->start + longer < kLpoptionsLineBytes - 1;
  std::vector<Edit> edits;
  for (const LpoptionsLine& line : user.lines) {
    if (&line == last && in_place) {
      edits.push_back({line.keyword, kDest.size(), std::string(kDefault)});
    } else if (line.is_default && !IsQueue(user, line, user_queue)) {
      std::string dest(kDest);
      if (GoesOn(user, line)) dest.append(longer, ' ');
      edits.push_back({line.keyword, kDefault.size(), std::move(dest)});
    }
  }
  if (!in_place) Append(user.text, edits, std::string(kDefault) + " " + std::string(queue) + "\n");
  return Edited(user.text, edits);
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

bool SameEntry(const LpoptionsDest* a, const LpoptionsDest* b) {
  if (a && b) return SameOptions(a->options, b->options);
  return (!a || a->options.count == 0) && (!b || b->options.count == 0);
}

}  // namespace

std::optional<std::string> MergeLpoptionsEntry(const LpoptionsFile& user,
                                               const LpoptionsFile& made, std::string_view queue,
                                               LpoptionsMark mark) {
  const bool set = mark == LpoptionsMark::kSet;
  const bool was_default = LpoptionsDefaultIs(user, queue);
  if (set && was_default) return user.text;  // the mark is where it is to be
  const bool is_default = set || was_default;
  const std::string text =
      set ? MarkMoved(user, queue) : EntryReplaced(user, made, queue, is_default);

  // It must read back as meant: the queue's options as made holds them (as
  // the user held them, when only the mark moves), the default where it
  // belongs, every other line as it was.
  const std::optional<LpoptionsFile> merged = ReadLpoptionsText(text);
  if (!merged) return std::nullopt;
  std::vector<OtherLine> expected = OtherLines(user, queue);
  if (set)
    for (OtherLine& line : expected) line.is_default = false;
  if (!SameEntry(merged->Find(queue), (set ? user : made).Find(queue)) ||
      LpoptionsDefaultIs(*merged, queue) != is_default || OtherLines(*merged, queue) != expected)
    return std::nullopt;
  return text;
}

}  // namespace lumivex
