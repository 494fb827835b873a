#include "ppd/value_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "ppd/code_templates.h"
#include "ppd/marking.h"
#include "runtime/real_text.h"
#include "runtime/text.h"

namespace lumivex {

namespace {

constexpr char kTrailer[] = "\n%%EndFeature\n} stopped cleartomark\n";

ssize_t WriteFd(int fd, const std::string& text) {
  size_t done = 0;
  ssize_t last = 0;
  while (done < text.size()) {
    last = write(fd, text.data() + done, text.size() - done);
    if (last < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (last <= 0) return -1;
    done += static_cast<size_t>(last);
  }
  return static_cast<ssize_t>(done);
}

ssize_t WriteOut(int fd, cups_file_t* fp, const std::string& text, const char* stream_error) {
  ssize_t written = fp ? cupsFileWrite(fp, text.data(), text.size()) : WriteFd(fd, text);
  if (written < 0) perror(fp ? stream_error : "emit_efi_code: write");
  return written;
}

std::string Header(const PpdOption& option) {
  std::string value;
  switch (option.ui) {
    case kPpdUiInteger:
      value = std::to_string(option.value.integer);
      break;
    case kPpdUiReal:
      value = FormatReal(option.value.real, 6);
      break;
    default:
      value = PpdCommentText(option.text_value.view());
  }
  return "[{\n%%BeginFeature: *" + option.keyword.str() + " " + value + "\n";
}

}  // namespace

PpdChoice* PpdMakeValueChoice(PpdOption* option) {
  if (option->choices.empty()) option->choices.emplace_back();
  option->choices.resize(1);
  PpdChoice& choice = option->choices.front();
  choice = PpdChoice{};
  choice.choice = option->keyword.view();
  choice.code = PpdSubstituteOptionCode(option);
  choice.option = option;
  return &choice;
}

bool PpdValueOptionWanted(const PpdOption& option, bool secure) {
  if (option.ui != kPpdUiText) return true;
  int flags = option.minimum.integer;
  if (!IsNotBlank(option.text_value.c_str()) && !(flags & kPpdTextHidden)) return false;
  return !(flags & kPpdTextSecPrint) || secure;
}

ssize_t emit_efi_code(int fd, cups_file_t* fp, PpdOption* option, bool secure) {
  if (!PpdValueOptionWanted(*option, secure)) return 0;
  bool jcl = option->section == kPpdOrderJcl;
  ssize_t written = 0;
  if (!jcl) written = WriteOut(fd, fp, Header(*option), "emit_efi_code: cupsFileWrite");
  written = WriteOut(fd, fp, PpdSubstituteOptionCode(option), "emit_efi_code: write");
  if (!jcl) written = WriteOut(fd, fp, kTrailer, "emit_efi_code: write");
  return written;
}

namespace {

bool SecurePrinting(PpdFile* ppd) {
  PpdChoice* destination = PpdFindMarkedChoice(ppd, "EFDestination");
  return destination && destination->choice == "SecuredPrint";
}

// Visits the value options that PpdEmitEfiOptions hands over.
template <typename Visit>
int ForEachEfiOption(PpdFile* ppd, Visit&& visit) {
  if (!ppd) return 0;
  int count = 0;
  PpdForEachOption(*ppd, [&](PpdOption& option) {
    if (!PpdIsValueOption(option) || option.section == kPpdOrderJcl) return;
    visit(option);
    ++count;
  });
  return count;
}

}  // namespace

int PpdEmitEfiOptions(PpdFile* ppd, int fd, cups_file_t* fp) {
  bool secure = ppd && SecurePrinting(ppd);
  return ForEachEfiOption(ppd, [&](PpdOption& option) { emit_efi_code(fd, fp, &option, secure); });
}

std::string PpdEfiOptionsText(PpdFile* ppd) {
  bool secure = ppd && SecurePrinting(ppd);
  std::string text;
  ForEachEfiOption(ppd, [&](PpdOption& option) {
    if (!PpdValueOptionWanted(option, secure)) return;
    text += Header(option);
    text += PpdSubstituteOptionCode(&option);
    text += kTrailer;
  });
  return text;
}

}  // namespace lumivex
