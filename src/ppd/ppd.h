// The PPD engine's public interface: the records of a parsed file, opening,
// parsing and closing with their status, lookups, page sizes, attributes and
// custom options, marking (options, defaults, the marked choices, a job's and
// a queue's IPP-style options), conflicts, and the catalogue. The line
// reader, the parser's state, number reading and text conversion stay inside
// the engine.
#pragma once

#include "ppd/attributes.h"
#include "ppd/catalog.h"
#include "ppd/conflicts.h"
#include "ppd/job_marking.h"
#include "ppd/job_marking_rules.h"
#include "ppd/lookups.h"
#include "ppd/marking.h"
#include "ppd/marking_collection.h"
#include "ppd/open_close.h"
#include "ppd/page_sizes.h"
#include "ppd/parser.h"
#include "ppd/records.h"
#include "ppd/status.h"
