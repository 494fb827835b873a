#include "ppd/jcl.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "ppd/attributes.h"
#include "ppd/code_templates.h"
#include "ppd/emit.h"
#include "ppd/fixed_text.h"
#include "ppd/text_compare.h"

namespace lumivex {

namespace {

constexpr std::string_view kPjlPrefix = "\x1b%-12345X@";
constexpr char kPjlStart[] = "\x1b%-12345X@PJL\n";
constexpr size_t kTitleMax = 80;

void Put(FILE* stream, std::string_view text) { fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

int PpdEmitJCL(PpdFile* ppd, FILE* stream, int job_id, const char* user, const char* title) {
  if (!ppd || !stream || !ppd->jcl_begin || !ppd->jcl_ps) return 0;
  std::string_view begin = *ppd->jcl_begin;
  if (HasPrefix(begin, kPjlPrefix)) {
    PpdAttribute* charset = PpdFindAttr(ppd, "cupsPJLCharset", nullptr);
    bool utf8 = charset && charset->value && EqualsIgnoreCase(*charset->value, "UTF-8");
    Put(stream, kPjlStart);
    std::string_view rest = begin.substr(kPjlPrefix.size() - 1);
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      end = end == std::string_view::npos ? rest.size() : end + 1;
      if (!HasPrefix(rest, "@PJL JOB")) Put(stream, rest.substr(0, end));
      rest.remove_prefix(end);
    }
    std::string_view name = title ? title : "";
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
      name.remove_prefix(slash + 1);
    // A cut inside a UTF-8 sequence would leave the display an invalid text.
    name = name.substr(0, utf8 ? Utf8CutLength(name, kTitleMax) : std::min(name.size(), kTitleMax));
    std::string job = PpdPjlText(name, utf8);
    std::string who = PpdPjlText(user ? user : "", utf8);
    std::string display = std::to_string(job_id) + " " + who + " " + job;
    Put(stream, "@PJL JOB NAME = \"" + job + "\" DISPLAY = \"" + display + "\"\n");
    Put(stream, "@PJL RDYMSG DISPLAY = \"" + display + "\"\n");
  } else {
    Put(stream, begin);
  }
  PpdEmit(ppd, stream, kPpdOrderJcl);
  Put(stream, *ppd->jcl_ps);
  return 0;
}

int PpdEmitJCLEnd(PpdFile* ppd, FILE* stream) {
  if (!ppd || !stream) return 0;
  if (!ppd->jcl_end) {
    if (ppd->filters.empty()) putc(0x04, stream);
    return 0;
  }
  std::string_view end = *ppd->jcl_end;
  if (HasPrefix(end, kPjlPrefix)) {
    Put(stream, kPjlStart);
    Put(stream, "@PJL RDYMSG DISPLAY = \"READY\"\n");
    Put(stream, end.substr(kPjlPrefix.size() - 1));
  } else {
    Put(stream, end);
  }
  return 0;
}

}  // namespace lumivex
