#include "mime_fuzz_checks.h"

#include <cstdio>
#include <string>

#include "jobs/mime.h"

namespace mime_fuzz {

namespace {

using lumivex::MimeRule;

bool WriteFile(const std::string& path, const std::string& data) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = fwrite(data.data(), 1, data.size(), file) == data.size();
  return fclose(file) == 0 && ok;
}

// Walks a list; an empty result when its links and rules are sound.
std::string CheckList(const MimeRule* list, const MimeRule* parent, int depth, size_t* count) {
  if (depth > 10000) return "tree too deep";
  const MimeRule* previous = nullptr;
  for (const MimeRule* rule = list; rule; rule = rule->next) {
    if (++*count > 10000000) return "loop in a list";
    if (rule->previous != previous) return "previous link wrong";
    if (rule->parent != parent) return "parent link wrong";
    const bool group = rule->operation == lumivex::kMimeAnd || rule->operation == lumivex::kMimeOr;
    if (rule->operation < lumivex::kMimeNop || rule->operation > lumivex::kMimeIstring)
      return "operation out of range";
    if (rule->operation == lumivex::kMimeNop) return "NOP rule in a tree";
    if (!group && rule->child) return "a test with children";
    if (rule->length < 0 && rule->operation != lumivex::kMimeAscii &&
        rule->operation != lumivex::kMimePrintable)
      return "negative length";
    if (rule->length > static_cast<int>(lumivex::kMimeValueSize) &&
        rule->operation != lumivex::kMimeAscii && rule->operation != lumivex::kMimePrintable)
      return "value longer than its field";
    if ((rule->operation == lumivex::kMimeMatch || rule->operation == lumivex::kMimeLocale) &&
        rule->value[lumivex::kMimeValueSize - 1] != 0)
      return "text value not terminated";
    if (group) {
      std::string fault = CheckList(rule->child, rule, depth + 1, count);
      if (!fault.empty()) return fault;
    }
    previous = rule;
  }
  return "";
}

}  // namespace

std::string Check(const std::string& input, const std::string& dir) {
  const std::string types = dir + "/fuzz.types";
  const std::string sample = dir + "/sample.ps";
  if (!WriteFile(types, input) ||
      !WriteFile(sample, "%!PS-Adobe-3.0\n%%Title: x\nshowpage\n" + std::string(5000, 'x'))) {
    return "cannot write the files";
  }
  lumivex::MimeDatabasePtr db = lumivex::MimeLoadDatabase(dir.c_str(), dir.c_str());
  if (!db) return "directory not loaded";
  size_t count = 0;
  for (auto& [key, type] : db->types) {
    if (key.first != type->super || key.second != type->type) return "key and names differ";
    if (type->super.size() > lumivex::kMimeMaxSuper || type->type.size() > lumivex::kMimeMaxType)
      return "name over its limit";
    if (type->rules && type->rules->parent) return "top-level rule with a parent";
    std::string fault = CheckList(type->rules, nullptr, 0, &count);
    if (!fault.empty()) return type->super + "/" + type->type + ": " + fault;
  }
  int compressed = -1;
  lumivex::MimeTypeOfFile(db.get(), types.c_str(), "fuzz.types", &compressed);
  lumivex::MimeTypeOfFile(db.get(), sample.c_str(), nullptr, &compressed);
  if (compressed != 0) return "plain sample taken for gzip";
  return "";
}

}  // namespace mime_fuzz
