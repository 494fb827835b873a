// Value options written out: as the one choice that stands for an option in
// a choice collection, as one "%%BeginFeature" block each, and all of a PPD's.
#pragma once

#include <cups/file.h>
#include <sys/types.h>

#include <string>

#include "ppd/records.h"

namespace lumivex {

// The option's one choice (made on first use, reused later): named after the
// keyword, with the substituted code.
PpdChoice* PpdMakeValueChoice(PpdOption* option);

// Whether emit_efi_code writes anything for the option.
bool PpdValueOptionWanted(const PpdOption& option, bool secure);

// Writes one value option's block to the stream when given, else to the
// descriptor; write failures are reported with perror and the block goes on.
// The byte count of the last write (negative when it failed).
ssize_t emit_efi_code(int fd, cups_file_t* fp, PpdOption* option, bool secure);

// Hands every value option outside the JCLSetup section to emit_efi_code in
// PPD order; the count handed over. The secure flag is set when EFDestination
// is marked "SecuredPrint".
int PpdEmitEfiOptions(PpdFile* ppd, int fd, cups_file_t* fp);

// The same blocks as text, for a stream of the caller's.
std::string PpdEfiOptionsText(PpdFile* ppd);

// Visits the options of the top-level groups in order, each group's own
// options before those of its subgroups.
template <typename Visit>
void PpdForEachOption(PpdGroup& group, Visit&& visit) {
  for (PpdOption& option : group.options) visit(option);
  for (PpdGroup& subgroup : group.subgroups) PpdForEachOption(subgroup, visit);
}
template <typename Visit>
void PpdForEachOption(PpdFile& ppd, Visit&& visit) {
  for (PpdGroup& group : ppd.groups) PpdForEachOption(group, visit);
}

}  // namespace lumivex
