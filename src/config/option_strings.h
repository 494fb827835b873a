// A job's options in the shapes the print paths need: one text for the
// conversion filters, name=value arguments for lp and lpr, IPP attributes.
// Each carries only what differs from the printer's stored settings, so the
// print system's own defaults apply to the rest. Numbers are written with "."
// whatever the locale, and values that hold blanks or quotes are quoted the
// way lp's own option parser reads them back.
#pragma once

#include <cups/ipp.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/option_words.h"

namespace lumivex {

struct Printer;
struct PpdFile;
struct Queue;

// 1 when the text equals an entry of the list (ended by nullptr); 0 for none.
int StringInList(const char* text, const char* const* list);

// The marked custom page size as "Custom.WxL" (points, two decimals).
std::string CustomPageSizeValue(PpdFile* ppd);

// " name=value name2 ..." for the conversion filters: the PPD options (mode
// 1: only installable ones, 2: only the others, 0 or 3: all) and the queue
// options, leaving out the names in `exclude` (ended by nullptr, or none)
// and passwords (text options flagged Password, and queue options the PPD
// names so), which never go on a command line.
std::string FilterOptionString(Printer* printer, const char* const* exclude, int mode);

// "name=value" arguments for lp and lpr: the PPD options, then the queue's
// options other than "lumivex-*". Values go whole, commas included, written
// as option words (runtime/option_words.h); a path that cannot carry one
// refuses the job rather than change it.
// Passwords are left out (see PasswordOptionStrings). The list
// grows as needed: nothing is dropped.
std::vector<std::string> QueueOptionArgv(Queue* queue);

// The password text options that differ, then the queue options that the
// PPD (the printer's, or the print system's for a queue no printer uses)
// names as passwords, as "name=value" (plain, quoted as above), for a path
// that is no command line: IPP, or a file only the spooler reads.
std::vector<std::string> PasswordOptionStrings(Queue* queue);

// Adds the job's options to a Print-Job request (passwords included, plain).
void EncodeJobOptions(ipp_t* request, Queue* queue);

}  // namespace lumivex
