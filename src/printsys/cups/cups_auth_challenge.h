// Reading a WWW-Authenticate field: which scheme it offers first and the
// parameters of one scheme's challenge. The text comes from the server, so
// nothing in it is trusted: any bytes, any length.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivex {

// The value of parameter name (case-insensitive) of the first challenge
// whose scheme is scheme (case-insensitive), unquoted; nullopt when there
// is no such challenge or parameter. Fields such as
//   Basic realm="CUPS", Local trc="y"
//   Digest realm="x", nonce="a\"b", qop="auth"
// hold several challenges, each a scheme followed by comma-separated
// name=value pairs, values either tokens or quoted strings with "\" escapes.
std::optional<std::string> ChallengeParameter(std::string_view field, std::string_view scheme,
                                              std::string_view name);

// Whether the field offers a challenge of this scheme (case-insensitive);
// a parameter's name or value that reads like the scheme does not count.
bool ChallengeOffers(std::string_view field, std::string_view scheme);

}  // namespace lumivex
