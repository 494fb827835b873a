// The PPD engine's public interface.
#pragma once

#include "ppd/attributes.h"
#include "ppd/line_reader.h"
#include "ppd/lookups.h"
#include "ppd/open_close.h"
#include "ppd/page_sizes.h"
#include "ppd/parser.h"
#include "ppd/records.h"
#include "ppd/status.h"
