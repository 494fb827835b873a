// How a CUPS queue record is described to people: status, location,
// description, device and kind.
#pragma once

#include <string>

#include "printsys/cups/cups_queue.h"

namespace lumivex {

// 0 for none; 1 idle, 2 processing, 3 stopped and accepting, 4 rejecting.
int CupsQueueStatus(const CupsQueue* queue);
// "<state> / <accepting>" in words, at most 99 bytes.
std::string CupsQueueStatusText(const CupsQueue* queue);
const char* CupsQueueLocation(const CupsQueue* queue);
const char* CupsQueueDescription(const CupsQueue* queue);
const char* CupsQueueDevice(const CupsQueue* queue);
int CupsIsNetworkQueue(const CupsQueue* queue);
const char* CupsQueueKindText(const CupsQueue* queue);

}  // namespace lumivex
