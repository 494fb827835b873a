// The client library's own message catalogues: "cups_<lang>.po" files under
// the locale directory of CupsGlobals. libcups offers no public lookup of an
// arbitrary message, so these files are read here.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// A catalogue file larger than this is refused unread.
inline constexpr size_t kCupsCatalogueMaxBytes = 16 * 1024 * 1024;

// The msgid/msgstr pairs of one catalogue file. Entries without a
// translation, the header (empty msgid) and entries with a context are left
// out; a malformed line drops the entry it belongs to and nothing else.
class CupsCatalogue {
 public:
  static CupsCatalogue Parse(std::string_view text);

  // The translation of `message`, none when the catalogue has no entry.
  const std::string* Find(std::string_view message) const;
  size_t size() const { return entries_.size(); }
  const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }

 private:
  std::map<std::string, std::string, std::less<>> entries_;
};

// The catalogue in a file; none when it cannot be opened, is no regular
// file or is larger than kCupsCatalogueMaxBytes.
std::optional<CupsCatalogue> ReadCupsCatalogue(const std::string& path);

// The files tried, in order, for a language of the client library ("de_DE",
// "pt_BR"): its own, its language part's, then the "C" one; only the "C"
// one for a language that is no plain name, none without a locale directory.
std::vector<std::string> CupsCataloguePaths(const std::string& localedir,
                                            const std::string& language);

// The client library's translation of one of its messages, for its default
// language (taken once, on the first call) from the first of
// CupsCataloguePaths that can be read (read once); the message itself when
// that has no translation. The text stays valid for the process.
const char* CupsCatalogueText(const char* message);

// Makes the next lookup take the language and the catalogue anew; texts
// returned before are no longer valid.
void ForgetCupsCatalogueForTesting();

}  // namespace lumivex
