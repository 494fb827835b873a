// Feeds arbitrary bytes to the PPD parser through a descriptor, in relaxed and
// in strict conformance, then walks and looks up what it built.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "corpus_checks.h"
#include "ppd/ppd.h"

namespace {

int InputFd() {
  static int fd = memfd_create("ppd-fuzz", 0);
  if (fd < 0) {
    perror("memfd_create");
    abort();
  }
  return fd;
}

void Exercise(lumivex::PpdFile& ppd) {
  using namespace lumivex;
  std::string fault = corpus::CheckPpdInvariants(ppd);
  if (fault.empty()) fault = corpus::CheckUtf8Texts(ppd);
  if (!fault.empty()) {
    fprintf(stderr, "broken invariant: %s\n", fault.c_str());
    abort();
  }
  for (auto& group : ppd.groups) {
    for (auto& option : group.options) {
      PpdOption* found = PpdFindOption(&ppd, option.keyword.c_str());
      if (!found) {
        fprintf(stderr, "option %s not found by keyword\n", option.keyword.c_str());
        abort();
      }
      for (auto& choice : option.choices) PpdFindChoice(found, choice.choice.c_str());
    }
  }
  for (auto& size : ppd.sizes) PpdPageSize(&ppd, size.name.c_str());
  for (auto& attr : ppd.attrs)
    if (PpdFindAttr(&ppd, attr->name.c_str(), attr->spec.c_str()))
      PpdFindNextAttr(&ppd, attr->name.c_str(), attr->spec.c_str());
  for (auto& custom : ppd.custom_options) {
    PpdCustomOption* found = PpdFindCustomOption(&ppd, custom->keyword.c_str());
    for (PpdCustomParam* p = PpdFirstCustomParam(found); p; p = PpdNextCustomParam(found))
      PpdFindCustomParam(found, p->name.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = InputFd();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) abort();

  for (int conformance : {lumivex::kPpdConformRelaxed, lumivex::kPpdConformStrict}) {
    lumivex::PpdSetConformance(conformance);
    int copy = dup(fd);
    if (copy < 0 || lseek(copy, 0, SEEK_SET) != 0) abort();
    lumivex::PpdFilePtr ppd = lumivex::PpdOpenFd(copy);  // closes the copy
    int line = 0;
    int status = lumivex::PpdLastError(&line);
    if (ppd ? status != lumivex::kPpdOk
            : status <= lumivex::kPpdOk || status > lumivex::kPpdBadCustomParam) {
      fprintf(stderr, "result and status %d disagree\n", status);
      abort();
    }
    if (ppd) Exercise(*ppd);
    lumivex::PpdClose(std::move(ppd));
  }
  lumivex::PpdSetConformance(lumivex::kPpdConformRelaxed);
  return 0;
}
