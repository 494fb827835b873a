// Page size lookups, custom sizes and the best fit for a bounding box.
#pragma once

#include "ppd/records.h"

namespace lumivex {

// Without a name, the marked size. "Custom.WxL[unit]" sets the custom size
// when the PPD allows variable sizes.
PpdSize* PpdPageSize(PpdFile* ppd, const char* name);
float PpdPageWidth(PpdFile* ppd, const char* name);
float PpdPageLength(PpdFile* ppd, const char* name);
// The size whose imageable area best fits the box (points, lower left to
// upper right).
PpdSize* PpdBestPageSize(PpdFile* ppd, float x1, float y1, float x2, float y2);

}  // namespace lumivex
