// Percent escapes of URIs (device URIs, queue URIs): which characters each part may
// hold as they are, and the decoding that refuses what cannot be a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivex {

// Characters that a part may hold besides the unreserved ones
// (letters, digits, "-", ".", "_", "~").
namespace uri_part {
inline constexpr std::string_view kUser = "!$&'()*+,;=";
inline constexpr std::string_view kPassword = "!$&'()*+,;=:";
inline constexpr std::string_view kHost = "!$&'()*+,;=";
inline constexpr std::string_view kPath = "!$&'()*+,;=:@/";
inline constexpr std::string_view kSegment = "!$&'()*+,;=:@";  // a path part without "/"
// A query value ends at "&" or "+".
inline constexpr std::string_view kQueryValue = "!$'()*,;=:@/?";
}  // namespace uri_part

// Every byte that is neither unreserved nor in `allowed` as "%XX".
std::string PercentEncode(std::string_view text, std::string_view allowed);
// A host as a URI writes it: an IPv6 address in brackets, any other ":"
// escaped.
std::string EncodeHost(std::string_view host);
// Decodes "%XX"; nullopt for a malformed escape or an escaped NUL.
std::optional<std::string> PercentDecode(std::string_view text);

// The options of a URI query, decoded, in their order. From the start, while
// characters remain: the key runs to the next "=" or the end; after an "="
// the value runs to the next "&" or "+" (skipped) or the end, else it is
// empty. nullopt when a key or value does not decode.
using UriQueryOption = std::pair<std::string, std::string>;
std::optional<std::vector<UriQueryOption>> SplitUriQuery(std::string_view query);

}  // namespace lumivex
