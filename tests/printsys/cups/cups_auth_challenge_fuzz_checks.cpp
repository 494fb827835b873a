#include "cups_auth_challenge_fuzz_checks.h"

#include "printsys/cups/cups_auth_challenge.h"

namespace challenge_fuzz {

std::string Exercise(const std::string& input) {
  for (const char* scheme : {"Digest", "Basic", "Local", "Negotiate", ""})
    for (const char* name : {"realm", "nonce", "trc", ""}) {
      auto value = lumivex::ChallengeParameter(input, scheme, name);
      if (value && value->size() > input.size())
        return std::string("a value longer than the field for ") + scheme + " " + name;
    }

  std::string escaped;
  for (char c : input) {
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  std::string field = "Basic realm=\"b\", Digest nonce=\"n\", realm=\"" + escaped + "\", x=y";
  if (lumivex::ChallengeParameter(field, "Digest", "realm") != input)
    return "a quoted realm does not read back";
  if (lumivex::ChallengeParameter(field, "Digest", "nonce") != "n")
    return "the parameter before a quoted realm is lost";
  if (lumivex::ChallengeParameter(field, "Basic", "realm") != "b")
    return "an earlier challenge's parameter is lost";

  // Whatever a quoted value holds, it offers no scheme of its own.
  for (const char* scheme : {"Digest", "Basic", "Local", "PeerCred", "Negotiate"})
    lumivex::ChallengeOffers(input, scheme);
  const std::string quoted = "Basic realm=\"" + escaped + "\"";
  if (lumivex::ChallengeOffers(quoted, "Local") || lumivex::ChallengeOffers(quoted, "PeerCred"))
    return "a quoted realm offers a scheme";
  if (!lumivex::ChallengeOffers(quoted + ", Local trc=\"y\"", "Local"))
    return "the scheme after a quoted realm is lost";
  return "";
}

}  // namespace challenge_fuzz
