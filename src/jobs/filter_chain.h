// A job through a chain of programs joined by pipes, like a shell pipeline:
// conversion filters of the suite, then one final program such as lpr.
#pragma once

#include <string>
#include <vector>

#include "runtime/handles.h"

namespace lumivex {

// names: the filters (a path when it starts with "/", else a program of the
// install directory's "filters" directory), then the final program, found in
// PATH. Each filter gets filter_argv with its path as entry 0; the final
// program gets final_argv, whose empty or missing entry 0 becomes its name.
// The chain reads input (none: standard input) and writes output (none:
// /dev/null); the call takes both streams over and closes them.
//
// 1 when every stage ran and exited with status 0 (or there was none), else
// 0. A stage that cannot be set up (pipe, fork) stops the chain there, so
// that the final program never takes a job cut short.
int RunFilters(const std::vector<std::string>& names, std::vector<std::string> filter_argv,
               std::vector<std::string> final_argv, StdioFile input, StdioFile output);

// Lets the LPD drivers' job submission (a layer below) type and filter
// through this pipeline. The library's start-up (CoreInit) installs it.
void InstallJobPipeline();

// 1 when the name begins with one of the options of the text, image and
// HP-GL filters (cpi, lpi, columns, page-left, ... penwidth), else 0.
int IsFilterOption(const char* name);

}  // namespace lumivex
