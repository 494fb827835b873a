#include "ppd/page_sizes.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include "ppd/attributes.h"
#include "ppd/numbers.h"
#include "ppd/text_compare.h"

namespace lumivex {

using namespace std::string_view_literals;

namespace {

float PointsPerUnit(std::string_view unit) {
  if (EqualsIgnoreCase(unit, "in")) return 72.0f;
  if (EqualsIgnoreCase(unit, "ft")) return 864.0f;
  if (EqualsIgnoreCase(unit, "mm")) return 72.0f / 25.4f;
  if (EqualsIgnoreCase(unit, "cm")) return 72.0f / 2.54f;
  if (EqualsIgnoreCase(unit, "m")) return 72.0f / 0.0254f;
  return 1.0f;
}

void SetPoints(PpdCustomParam* param, float points) {
  if (!param) return;
  param->current.real = points;
  if (std::isfinite(points) && std::fabs(points) < static_cast<float>(INT_MAX)) {
    param->current.integer = static_cast<int32_t>(std::lround(points));
  }
}

// "Custom.WxL[unit]" into the "Custom" size.
PpdSize* SetCustomSize(PpdFile* ppd, std::string_view spec) {
  PpdSize* custom = nullptr;
  for (PpdSize& size : ppd->sizes) {
    if (size.name.view() == "Custom") {
      custom = &size;
      break;
    }
  }
  if (!custom) return nullptr;
  size_t used = 0;
  double width = ReadReal(spec, &used);
  spec.remove_prefix(used);
  if (spec.empty() || spec.front() != 'x') return nullptr;
  spec.remove_prefix(1);
  double length = ReadReal(spec, &used);
  spec.remove_prefix(used);
  float factor = PointsPerUnit(spec);
  float w = ToFloat(width) * factor;
  float l = ToFloat(length) * factor;
  custom->width = w;
  custom->length = l;
  custom->left = ppd->custom_margins[0];
  custom->bottom = ppd->custom_margins[1];
  custom->right = w - ppd->custom_margins[2];
  custom->top = l - ppd->custom_margins[3];
  if (PpdCustomOption* option = PpdFindCustomOption(ppd, "PageSize")) {
    SetPoints(PpdFindCustomParam(option, "Width"), w);
    SetPoints(PpdFindCustomParam(option, "Height"), l);
  }
  return custom;
}

}  // namespace

PpdSize* PpdPageSize(PpdFile* ppd, const char* name) {
  if (!ppd) return nullptr;
  if (!name) {
    for (PpdSize& size : ppd->sizes) {
      if (size.marked) return &size;
    }
    return nullptr;
  }
  std::string_view text(name);
  if (text.starts_with("Custom."sv) && ppd->variable_sizes) {
    return SetCustomSize(ppd, text.substr(std::strlen("Custom.")));
  }
  for (PpdSize& size : ppd->sizes) {
    if (size.name.view() == text) return &size;
  }
  return nullptr;
}

float PpdPageWidth(PpdFile* ppd, const char* name) {
  PpdSize* size = PpdPageSize(ppd, name);
  return size ? size->width : 0.0f;
}

float PpdPageLength(PpdFile* ppd, const char* name) {
  PpdSize* size = PpdPageSize(ppd, name);
  return size ? size->length : 0.0f;
}

PpdSize* PpdBestPageSize(PpdFile* ppd, float x1, float y1, float x2, float y2) {
  if (!ppd) return nullptr;
  PpdSize* best = nullptr;
  float best_width = 0.0f;
  float best_height = 0.0f;
  for (PpdSize& size : ppd->sizes) {
    if (x1 < size.left || y1 < size.bottom || x2 > size.right || y2 > size.top) continue;
    float spare_width = (size.right - size.left) - (x2 - x1);
    float spare_height = (size.top - size.bottom) - (y2 - y1);
    if (!best || (spare_width < best_width && spare_height < best_height)) {
      best = &size;
      best_width = spare_width;
      best_height = spare_height;
    }
  }
  return best;
}

}  // namespace lumivex
