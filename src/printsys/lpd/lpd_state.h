// What one LPD driver object keeps: its settings and its queues.
#pragma once

#include <optional>
#include <string>

#include "printsys/lpd/lpd_queue.h"
#include "printsys/lpd/lpd_queue_list.h"

namespace lumivex {

struct LpdSettings {
  std::optional<std::string> server, lpc, lpr, lprm, lpq, reload, spooldir, lpuser, lpgroup;
  int hold_restart = 0;
};

struct LpdState {
  LpdSettings settings;
  // Newest first; every listed queue is bound to a printcap entry, so the
  // queue count is the list's size.
  LpdQueueList queues;
  // The name index follows names read into the entry of the queue made or
  // bound last, and edits of names made through the printcap operations.
  LpdQueue* last_bound = nullptr;
  bool reading = false;
  unsigned long indexed_name_edits = 0;
  // Seconds after which any tool is ended and its call fails (a lower
  // timeout given to call_lp wins).
  int tool_time_limit = 60;
  // Bytes of a tool's output that are collected at most; a tool that prints
  // more is ended and its call fails. lpq of 100,000 jobs prints about 10 MB.
  size_t tool_output_limit = size_t{64} << 20;
};

// A setting's text, or nullptr while unset.
const char* LpdSetting(const std::optional<std::string>& setting);

}  // namespace lumivex
