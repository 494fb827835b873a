// The rules that turn IPP-style job options into PPD markings, shared by the
// job's option array and the queue's options. Each returns true when one of
// its markings gave a conflict or set a value option.
#pragma once

#include <functional>

#include "ppd/records.h"

namespace lumivex {

// The value already chosen for a PPD option, or nullptr when it is free.
using ChosenValue = std::function<const char*(const char* option)>;

bool MarkMediaRule(PpdFile* ppd, const char* value, const ChosenValue& chosen);
bool MarkSidesRule(PpdFile* ppd, const char* value, const ChosenValue& chosen);
bool MarkResolutionRule(PpdFile* ppd, const char* value);
bool MarkOutputBinRule(PpdFile* ppd, const char* value, const ChosenValue& chosen);
bool MarkDocumentHandlingRule(PpdFile* ppd, const char* value, const ChosenValue& chosen);
// A number without a cupsIPPFinishings attribute is skipped, or ends the list
// when end_at_missing is set.
bool MarkFinishingsRule(PpdFile* ppd, const char* value, bool end_at_missing);
bool MarkMirrorRule(PpdFile* ppd, const char* value);

}  // namespace lumivex
