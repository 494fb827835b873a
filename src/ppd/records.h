// In-memory records of a parsed PPD file.
//
// Collections use stable storage (std::deque, std::list or unique_ptr), so a
// reference to a group, option, choice, size or attribute stays valid while
// more records are added; nothing but PpdFile's destructor frees a record.
#pragma once

#include <iconv.h>

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ppd/fixed_text.h"

namespace lumivex {

constexpr size_t kPpdMaxName = 40;       // keywords, names, choices, constraint parts
constexpr size_t kPpdMaxText = 80;       // display texts
constexpr size_t kPpdMaxGroupText = 39;  // group display texts
constexpr size_t kPpdMaxValue = 512;     // text option values

using PpdName = FixedText<kPpdMaxName>;
using PpdText = FixedText<kPpdMaxText>;
using PpdGroupText = FixedText<kPpdMaxGroupText>;
using PpdValueText = FixedText<kPpdMaxValue>;

// An owned text that may be absent ("none"); it keeps its length, so bytes
// after an embedded NUL survive.
using PpdOwnedText = std::optional<std::string>;

enum PpdUiKind : int {
  kPpdUiBoolean = 0,
  kPpdUiPickOne = 1,
  kPpdUiPickMany = 2,
  kPpdUiInteger = 3,
  kPpdUiReal = 4,
  kPpdUiText = 5,
};

enum PpdSection : int {
  kPpdOrderAny = 0,
  kPpdOrderDocument = 1,
  kPpdOrderExit = 2,
  kPpdOrderJcl = 3,
  kPpdOrderPage = 4,
  kPpdOrderProlog = 5,
};

enum PpdColorSpace : int {
  kPpdCsCmyk = -4,
  kPpdCsCmy = -3,
  kPpdCsGray = 1,
  kPpdCsRgb = 3,
  kPpdCsRgbk = 4,
  kPpdCsN = 5,
};

// Flag bits of a text option (kept in its minimum).
enum PpdTextFlags : int {
  kPpdTextNumeric = 0x1,
  kPpdTextPassword = 0x2,
  kPpdTextSecPrint = 0x4,
  kPpdTextAlpha = 0x8,
  kPpdTextHidden = 0x10,
};

// State bits of an option.
enum PpdOptionState : uint8_t {
  kPpdStateUserSet = 0x1,
  kPpdStateChanged = 0x2,
};

enum PpdCustomType : int {
  kPpdCustomCurve = 0,
  kPpdCustomInt = 1,
  kPpdCustomInvCurve = 2,
  kPpdCustomPasscode = 3,
  kPpdCustomPassword = 4,
  kPpdCustomPoints = 5,
  kPpdCustomReal = 6,
  kPpdCustomString = 7,
};

// One 32-bit number slot of a value option or custom parameter; the kind or
// type says which member is meaningful. Kept as two members, never punned.
struct PpdNumber {
  int32_t integer = 0;
  float real = 0.0f;
};

struct PpdOption;

struct PpdChoice {
  uint8_t marked = 0;
  PpdName choice;
  PpdText text;
  PpdOwnedText code;
  PpdOption* option = nullptr;  // set for every choice when parsing ends
};

struct PpdOption {
  uint8_t conflicted = 0;
  PpdName keyword;
  PpdName defchoice;
  PpdText text;
  int ui = kPpdUiBoolean;
  int section = kPpdOrderAny;
  float order = 0.0f;
  std::deque<PpdChoice> choices;
  // Kinds 3 and 4: current value, range and the stored third range number.
  // Kind 5: value.integer is the longest accepted text, minimum.integer the
  // PpdTextFlags.
  PpdNumber value;
  PpdNumber minimum;
  PpdNumber maximum;
  PpdNumber third;
  PpdValueText text_value;
  PpdOwnedText code_template;
  uint8_t state = 0;
};

struct PpdGroup {
  PpdGroupText text;
  PpdName name;
  std::deque<PpdOption> options;
  std::list<PpdGroup> subgroups;  // the parser makes none; walkers still visit them
};

struct PpdSize {
  int marked = 0;
  PpdName name;
  float width = 0.0f;
  float length = 0.0f;
  float left = 0.0f;
  float bottom = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  int gdi_band = 0;
};

// An empty choice stands for any choice of that option.
struct PpdConstraint {
  PpdName option1;
  PpdName choice1;
  PpdName option2;
  PpdName choice2;
};

struct PpdAttribute {
  PpdName name;
  PpdName spec;
  PpdText text;
  PpdOwnedText value;
};

struct PpdEmulation {
  PpdName name;
  PpdOwnedText start;
  PpdOwnedText stop;
};

struct PpdProfile {
  PpdName resolution;
  PpdName media_type;
  float density = 0.0f;
  float gamma = 0.0f;
  float matrix[3][3] = {};
};

struct PpdCustomParam {
  PpdName name;
  PpdText text;
  int order = 0;
  int type = kPpdCustomCurve;
  PpdNumber minimum;  // lengths for passcode, password and string
  PpdNumber maximum;
  PpdNumber current;
  PpdOwnedText current_text;  // passcode, password and string
};

struct PpdCustomOption {
  PpdName keyword;              // without the "Custom" prefix
  PpdOption* option = nullptr;  // set when parsing ends
  int marked = 0;
  // Ordered by name without regard to case.
  std::vector<std::unique_ptr<PpdCustomParam>> params;
  size_t param_cursor = 0;  // position of PpdFirstCustomParam/PpdNextCustomParam
};

struct PpdTranslation {
  std::string first;
  std::string second;
  int number = 0;
};

// The options of the top-level groups ordered by keyword without regard to
// case, with a 512-bucket hash that remembers where a keyword was found.
struct PpdOptionIndex {
  static constexpr size_t kBuckets = 512;
  std::vector<PpdOption*> sorted;
  std::array<int32_t, kBuckets> hint{};  // index into sorted + 1; 0: none
  size_t cursor = 0;                     // PpdFirstOption/PpdNextOption
};

struct PpdFile {
  PpdFile() = default;
  PpdFile(const PpdFile&) = delete;
  PpdFile& operator=(const PpdFile&) = delete;
  ~PpdFile();

  int language_level = 2;
  int color_device = 0;
  int variable_sizes = 0;
  int accurate_screens = 0;
  int contone_only = 0;
  int landscape = -90;
  int model_number = 0;
  int manual_copies = 0;
  int throughput = 0;
  int colorspace = kPpdCsGray;
  PpdOwnedText patches;
  std::vector<PpdEmulation> emulations;
  PpdOwnedText jcl_begin;
  PpdOwnedText jcl_ps;
  PpdOwnedText jcl_end;
  PpdOwnedText lang_encoding;  // "UTF-8" once the file names an encoding
  PpdOwnedText lang_version;
  PpdOwnedText modelname;
  PpdOwnedText ttrasterizer;
  PpdOwnedText manufacturer;
  PpdOwnedText product;
  PpdOwnedText nickname;  // UTF-8
  PpdOwnedText shortnickname;
  std::deque<PpdGroup> groups;
  std::deque<PpdSize> sizes;
  float custom_min[2] = {};      // width, height
  float custom_max[2] = {};      // width, height
  float custom_margins[4] = {};  // left, bottom, right, top
  std::vector<PpdConstraint> constraints;
  std::vector<std::string> fonts;
  std::vector<PpdProfile> profiles;
  std::vector<std::string> filters;
  int flip_duplex = 0;
  PpdOwnedText protocols;
  PpdOwnedText pcfilename;
  // Every attribute in file order, and the same ordered by name and spec.
  std::vector<std::unique_ptr<PpdAttribute>> attrs;
  std::vector<PpdAttribute*> sorted_attrs;
  // Current position of PpdFindAttr/PpdFindNextAttr in sorted_attrs; none
  // before a lookup, sorted_attrs.size() once moved past the last.
  std::optional<size_t> attr_cursor;
  // Where PpdAddAttr put the last attribute in sorted_attrs.
  size_t last_added_attr = 0;
  // Built when parsing ends; absent before.
  std::optional<PpdOptionIndex> options;
  // Ordered by keyword without regard to case.
  std::vector<std::unique_ptr<PpdCustomOption>> custom_options;
  // The marked choice of each option, ordered by PpdCompareChoices; empty
  // after parsing, kept by option marking.
  std::vector<PpdChoice*> marked;
  size_t marked_cursor = 0;

  // The suite's fields.
  int no_separate_jobs = 0;
  int efi_version = 0;
  PpdOwnedText identify;
  PpdOwnedText printer_language;
  PpdOwnedText ipp;
  PpdOwnedText admin_url;
  PpdOwnedText mib;
  PpdOwnedText mib_model_name;
  PpdOwnedText url;
  int priority = 0;
  // Opened on first use by the value conversions; (iconv_t)-1 after a failed
  // open, nullptr before any.
  iconv_t converter = nullptr;
  std::vector<PpdTranslation> translations;  // newest first
};

// Record operations. "None" is nullptr.
PpdAttribute* PpdAddAttr(PpdFile* ppd, const char* name, const char* spec, const char* text,
                         PpdOwnedText value);
PpdChoice* PpdAddChoice(PpdOption* option, std::string_view name);
PpdSize* PpdAddSize(PpdFile* ppd, std::string_view name);
// Sets the PPD status (18 in strict conformance for a display text of 40 or
// more bytes) and gives none when the group cannot be made. `encoding` is the
// character-set code of `text`.
PpdGroup* PpdFindOrAddGroup(PpdFile* ppd, std::string_view name, std::string_view text,
                            int encoding);
PpdOption* PpdFindOrAddOption(PpdGroup* group, std::string_view keyword);
PpdCustomOption* PpdFindOrAddCustomOption(PpdFile* ppd, std::string_view keyword);
PpdCustomParam* PpdFindOrAddCustomParam(PpdCustomOption* option, std::string_view name,
                                        std::string_view text);

// Orderings of the sorted collections: negative, 0 or positive.
int PpdCompareAttrs(const PpdAttribute& a, const PpdAttribute& b);
int PpdCompareOptions(const PpdOption& a, const PpdOption& b);
int PpdCompareCustomOptions(const PpdCustomOption& a, const PpdCustomOption& b);
int PpdCompareCustomParams(const PpdCustomParam& a, const PpdCustomParam& b);
int PpdCompareChoices(const PpdChoice& a, const PpdChoice& b);
int PpdCompareConstraints(const PpdConstraint& a, const PpdConstraint& b);

// Bucket 0..511 of an option keyword in the options index.
int PpdHashOption(const PpdOption& option);
int PpdHashKeyword(std::string_view keyword);

}  // namespace lumivex
