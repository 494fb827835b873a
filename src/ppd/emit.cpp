#include "ppd/emit.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "ppd/attributes.h"
#include "ppd/code_templates.h"
#include "ppd/emit_internal.h"
#include "ppd/marking.h"
#include "ppd/page_sizes.h"
#include "ppd/text_compare.h"
#include "ppd/value_options.h"

namespace lumivex {

namespace {

float OrderKey(const PpdChoice* choice) {
  float order = choice->option ? choice->option->order : 0.0f;
  // A NaN would leave the sort without a strict weak ordering.
  return std::isnan(order) ? std::numeric_limits<float>::infinity() : order;
}

bool NamedTrue(const PpdChoice* choice) {
  return choice && EqualsIgnoreCase(choice->choice.view(), "True");
}

void AppendBlock(PpdFile* ppd, const PpdChoice& choice, std::string& out) {
  out += "[{\n%%BeginFeature: ";
  if (!PpdCustomBlockHeader(ppd, choice, out)) {
    out += '*';
    out += choice.option->keyword.view();
    out += ' ';
    out += choice.choice.view();
    out += '\n';
  }
  if (choice.code && !choice.code->empty()) {
    out += *choice.code;
    if (choice.code->back() != '\n') out += '\n';
  }
  out += "%%EndFeature\n} stopped cleartomark\n";
}

bool WriteAllFd(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int PpdCompareChoiceOrder(const PpdChoice* a, const PpdChoice* b) {
  float x = OrderKey(a), y = OrderKey(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

std::vector<PpdChoice*> PpdCollect(PpdFile* ppd, int section) {
  return PpdCollectAfterOrder(ppd, section, 0.0f);
}

std::vector<PpdChoice*> PpdCollectAfterOrder(PpdFile* ppd, int section, float min_order) {
  std::vector<PpdChoice*> choices;
  if (!ppd) return choices;
  bool secure = false;
  if (section == kPpdOrderJcl) {
    PpdChoice* destination = PpdFindMarkedChoice(ppd, "EFDestination");
    secure = destination && destination->choice == "SecuredPrint";
  }
  PpdForEachOption(*ppd, [&](PpdOption& option) {
    if (option.section != section || !(option.order >= min_order)) return;
    if (PpdIsValueOption(option)) {
      if (section == kPpdOrderJcl && PpdValueOptionWanted(option, secure))
        choices.push_back(PpdMakeValueChoice(&option));
      return;
    }
    for (PpdChoice& choice : option.choices)
      if (choice.marked) choices.push_back(&choice);
  });
  std::stable_sort(choices.begin(), choices.end(), [](const PpdChoice* a, const PpdChoice* b) {
    return PpdCompareChoiceOrder(a, b) < 0;
  });
  return choices;
}

void PpdMarkPageSizeOrRegion(PpdFile* ppd) {
  if (!ppd) return;
  PpdSize* size = PpdPageSize(ppd, nullptr);
  if (!size) return;
  std::string name = size->name.str();
  PpdChoice* manual = PpdFindMarkedChoice(ppd, "ManualFeed");
  PpdChoice* slot = PpdFindMarkedChoice(ppd, "InputSlot");
  PpdAttribute* rule =
      slot ? PpdFindAttr(ppd, "RequiresPageRegion", slot->choice.c_str()) : nullptr;
  if (!rule) rule = PpdFindAttr(ppd, "RequiresPageRegion", "All");

  if (EqualsIgnoreCase(name, "Custom") ||
      (!NamedTrue(manual) && (!slot || !slot->code || slot->code->empty()))) {
    PpdMarkOption(ppd, "PageSize", name.c_str());
    return;
  }
  PpdMarkOption(ppd, "PageRegion", name.c_str());
  if (NamedTrue(manual)) return;
  bool drop = rule ? rule->value && *rule->value == "False" : ppd->filters.empty();
  if (drop) {
    if (PpdChoice* region = PpdFindMarkedChoice(ppd, "PageRegion")) region->marked = 0;
  }
}

std::optional<std::string> PpdEmitString(PpdFile* ppd, int section, float min_order) {
  if (!ppd) return std::nullopt;
  PpdMarkPageSizeOrRegion(ppd);
  std::vector<PpdChoice*> choices = PpdCollectAfterOrder(ppd, section, min_order);
  if (choices.empty()) return std::nullopt;
  std::string out;
  for (PpdChoice* choice : choices) {
    if (section == kPpdOrderExit || section == kPpdOrderJcl) {
      if (section == kPpdOrderJcl && PpdCustomJclCode(ppd, *choice, out)) continue;
      if (choice->code) out += *choice->code;
      continue;
    }
    AppendBlock(ppd, *choice, out);
  }
  return out;
}

int PpdEmit(PpdFile* ppd, FILE* stream, int section) {
  return PpdEmitAfterOrder(ppd, stream, section, 0.0f);
}

int PpdEmitAfterOrder(PpdFile* ppd, FILE* stream, int section, float min_order) {
  if (!ppd || !stream) return -1;
  int result = 0;
  if (std::optional<std::string> text = PpdEmitString(ppd, section, min_order)) {
    if (fwrite(text->data(), 1, text->size(), stream) != text->size()) result = -1;
  }
  if (section == kPpdOrderAny) {
    // Through the stream itself, so that they follow its buffered text also
    // on a stream without a descriptor.
    std::string values = PpdEfiOptionsText(ppd);
    if (fwrite(values.data(), 1, values.size(), stream) != values.size()) result = -1;
  }
  // A failed write shows only once the buffer goes out.
  if (fflush(stream) != 0) result = -1;
  return result;
}

int PpdEmitFd(PpdFile* ppd, int fd, int section) {
  if (!ppd || fd < 0) return -1;
  int result = 0;
  if (std::optional<std::string> text = PpdEmitString(ppd, section, 0.0f)) {
    if (!WriteAllFd(fd, text->data(), text->size())) result = -1;
  }
  if (section == kPpdOrderAny) PpdEmitEfiOptions(ppd, fd, nullptr);
  return result;
}

}  // namespace lumivex
