// The rule language of ".types" files, parsed into one tree per type.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jobs/mime.h"

namespace lumivex {

namespace {

constexpr size_t kMaxWord = 254;
constexpr size_t kMaxArgument = 254;

int ToInt(const std::string& text) {
  long number = std::strtol(text.c_str(), nullptr, 0);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

struct Keyword {
  const char* word;
  MimeOperation operation;
};

constexpr Keyword kKeywords[] = {
    {"match", kMimeMatch},       {"ascii", kMimeAscii},     {"printable", kMimePrintable},
    {"string", kMimeString},     {"istring", kMimeIstring}, {"char", kMimeChar},
    {"short", kMimeShort},       {"int", kMimeInt},         {"locale", kMimeLocale},
    {"contains", kMimeContains},
};

// Reads "(" arguments ")" at *p (on the "("); false on a syntax error.
bool ReadArguments(const char*& p, std::vector<std::string>* arguments) {
  ++p;
  while (*p != ')') {
    if (arguments->size() == 3) return false;
    std::string argument;
    while (*p && *p != ',' && *p != ')') {
      if (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
      } else if (*p == '\'' || *p == '"') {
        const char quote = *p++;
        while (*p && *p != quote) {
          if (argument.size() >= kMaxArgument) return false;
          argument += *p++;
        }
        if (*p != quote) return false;
        ++p;
      } else if (*p == '<') {
        ++p;
        while (*p && *p != '>') {
          if (!std::isxdigit(static_cast<unsigned char>(p[0])) ||
              !std::isxdigit(static_cast<unsigned char>(p[1])) || argument.size() >= kMaxArgument) {
            return false;
          }
          char hex[3] = {p[0], p[1], 0};
          argument += static_cast<char>(std::strtol(hex, nullptr, 16));
          p += 2;
        }
        if (*p != '>') return false;
        ++p;
      } else {
        if (argument.size() >= kMaxArgument) return false;  // refused, never cut
        argument += *p++;
      }
    }
    arguments->push_back(std::move(argument));
    if (*p == ',') {
      ++p;
      if (arguments->size() == 3 && *p != ')') return false;
    } else if (*p != ')') {
      return false;
    }
  }
  ++p;
  return true;
}

bool StoreBytes(MimeRule* rule, const std::string& bytes) {
  if (bytes.size() > kMimeValueSize) return false;
  std::memcpy(rule->value.data(), bytes.data(), bytes.size());
  rule->length = static_cast<int>(bytes.size());
  return true;
}

bool StoreText(MimeRule* rule, const std::string& text) {
  if (text.size() >= kMimeValueSize) return false;
  std::memcpy(rule->value.data(), text.c_str(), text.size() + 1);
  rule->length = static_cast<int>(text.size());
  return true;
}

// Fills the test from its keyword's arguments; false past a limit.
bool SetTest(MimeRule* rule, MimeOperation operation, std::vector<std::string> args) {
  args.resize(3);
  rule->operation = operation;
  switch (operation) {
    case kMimeMatch:
    case kMimeLocale:
      return StoreText(rule, args[0]);
    case kMimeAscii:
    case kMimePrintable:
      rule->offset = ToInt(args[0]);
      rule->length = std::min(ToInt(args[1]), 4096);
      return true;
    case kMimeString:
    case kMimeIstring:
      rule->offset = ToInt(args[0]);
      return StoreBytes(rule, args[1]);
    case kMimeChar:
      rule->offset = ToInt(args[0]);
      rule->number = args[1].size() == 1 ? static_cast<unsigned char>(args[1][0])
                                         : static_cast<unsigned char>(ToInt(args[1]));
      return true;
    case kMimeShort:
      rule->offset = ToInt(args[0]);
      rule->number = static_cast<std::uint16_t>(std::strtol(args[1].c_str(), nullptr, 0));
      return true;
    case kMimeInt:
      rule->offset = ToInt(args[0]);
      rule->number = static_cast<std::uint32_t>(std::strtoll(args[1].c_str(), nullptr, 0));
      return true;
    case kMimeContains:
      rule->offset = ToInt(args[0]);
      rule->region = ToInt(args[1]);
      return StoreBytes(rule, args[2]);
    default:
      return false;
  }
}

class RuleParser {
 public:
  explicit RuleParser(MimeType* type) : type_(type) {
    current_ = type->rules && type->tail ? type->tail : type->rules;
    while (current_ && current_->parent) current_ = current_->parent;
    while (current_ && current_->next) current_ = current_->next;
  }

  // The last top-level rule after a parse. The current rule is always the
  // last of its list, as is each group above it.
  MimeRule* Tail() const {
    MimeRule* rule = current_;
    while (rule && rule->parent) rule = rule->parent;
    while (rule && rule->next) rule = rule->next;
    return rule;
  }

  int Parse(const char* p) {
    while (true) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == 0) return 0;
      if (std::isspace(c)) {
        ++p;
      } else if (c == '(') {
        logic_ = kMimeNop;
        ++p;
      } else if (c == ')') {
        if (!current_ || !current_->parent) return -1;
        current_ = current_->parent;
        logic_ =
            current_->parent ? current_->parent->operation : static_cast<std::int16_t>(kMimeOr);
        ++p;
      } else if (c == '+') {
        if (!current_) return 0;
        And();
        ++p;
      } else if (c == ',') {
        Or();
        ++p;
      } else if (c == '!') {
        invert_ = 1;
        ++p;
      } else if (!std::isalnum(c)) {
        return 0;
      } else if (!Test(p)) {
        return -1;
      }
    }
  }

 private:
  // Every new rule is linked into the type's tree at once, which owns it.
  static MimeRule* NewRule() { return new MimeRule; }

  // Puts group in the place of rule in its list; rule becomes its only child.
  void Wrap(MimeRule* rule, MimeRule* group) {
    group->previous = rule->previous;
    group->next = rule->next;
    group->parent = rule->parent;
    if (group->previous) {
      group->previous->next = group;
    } else if (group->parent) {
      group->parent->child = group;
    } else {
      type_->rules = group;
    }
    if (group->next) group->next->previous = group;
    rule->previous = rule->next = nullptr;
    rule->parent = group;
    group->child = rule;
  }

  void And() {
    int before = 0;
    for (MimeRule* rule = current_->previous; rule && before < 2; rule = rule->previous) ++before;
    // A top-level rule has no group to turn into AND: it gets one of its own.
    if (!current_->parent || (logic_ != kMimeAnd && before >= 2)) {
      MimeRule* group = NewRule();
      group->operation = kMimeAnd;
      Wrap(current_, group);
    } else {
      current_->parent->operation = kMimeAnd;
    }
    logic_ = kMimeAnd;
  }

  void Or() {
    if (logic_ != kMimeOr && current_) {
      if (current_->parent) {
        current_ = current_->parent;
      } else {
        MimeRule* group = NewRule();
        group->operation = kMimeAnd;
        group->child = type_->rules;
        for (MimeRule* rule = type_->rules; rule; rule = rule->next) {
          rule->parent = group;
          if (rule == current_) break;
        }
        type_->rules = group;
        current_ = group;
      }
    }
    logic_ = kMimeOr;
  }

  bool Test(const char*& p) {
    std::string word;
    while (std::isalnum(static_cast<unsigned char>(*p)) && word.size() < kMaxWord) word += *p++;
    std::vector<std::string> args;
    MimeOperation operation = kMimeMatch;
    if (*p == '(') {
      if (!ReadArguments(p, &args)) return false;
      bool known = false;
      for (const Keyword& keyword : kKeywords) {
        if (word == keyword.word) {
          operation = keyword.operation;
          known = true;
        }
      }
      if (!known) return false;
    } else {
      args.push_back("*." + word);
    }

    MimeRule* rule = NewRule();
    rule->invert = static_cast<std::int16_t>(invert_);
    if (current_) {
      rule->previous = current_;
      rule->parent = current_->parent;
      rule->next = current_->next;
      if (rule->next) rule->next->previous = rule;
      current_->next = rule;
    } else {
      type_->rules = rule;
    }
    MimeRule* test = rule;
    if (logic_ == kMimeNop) {
      rule->operation = kMimeOr;
      test = NewRule();
      test->parent = rule;
      rule->child = test;
      logic_ = kMimeOr;
    }
    current_ = test;
    invert_ = 0;
    return SetTest(test, operation, std::move(args));
  }

  MimeType* type_;
  MimeRule* current_ = nullptr;
  std::int16_t logic_ = kMimeNop;
  int invert_ = 0;
};

}  // namespace

MimeType::~MimeType() { MimeFreeRules(rules); }

void MimeFreeRules(MimeRule* rules) {
  // Lists still to free; no recursion, however deep the groups nest.
  std::vector<MimeRule*> lists;
  if (rules) lists.push_back(rules);
  while (!lists.empty()) {
    MimeRule* rule = lists.back();
    lists.pop_back();
    while (rule) {
      if (rule->child) lists.push_back(rule->child);
      MimeRule* next = rule->next;
      delete rule;
      rule = next;
    }
  }
}

int MimeParseTypeRules(MimeType* type, const char* text) {
  if (!type || !text) return -1;
  // A trial run on a stand-in tree first: a line with an error adds nothing.
  // Whether a line parses depends on the tree only through whether it has
  // top-level rules, and its shape only through up to three of them.
  MimeType trial;
  MimeRule* last = nullptr;
  int existing = 0;
  for (MimeRule* rule = type->rules; rule && existing < 3; rule = rule->next) {
    MimeRule* stand_in = new MimeRule;
    stand_in->operation = kMimeOr;
    stand_in->previous = last;
    (last ? last->next : trial.rules) = stand_in;
    last = stand_in;
    ++existing;
  }
  if (RuleParser(&trial).Parse(text) != 0) return -1;
  RuleParser parser(type);
  const int result = parser.Parse(text);
  type->tail = parser.Tail();
  return result;
}

}  // namespace lumivex
