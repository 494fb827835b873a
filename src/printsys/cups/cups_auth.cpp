#include "printsys/cups/cups_auth.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "printsys/cups/cups_auth_challenge.h"
#include "printsys/cups/cups_deadline.h"
#include "printsys/print_system.h"
#include "runtime/cups_catalogue.h"
#include "runtime/cups_globals.h"
#include "runtime/handles.h"

namespace lumivex {

namespace {

// The full user name: libcups keeps only a prefix of a long one.
std::string UserName() {
  const std::string& user = GetCupsGlobals().user;
  return user.empty() ? cupsUser() : user;
}

constexpr int kLocalTries = 3;
constexpr size_t kCertificateLength = 32;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string Authorization(const char* scheme, const std::string& data) {
  return data.empty() ? scheme : std::string(scheme) + " " + data;
}

std::string HostName(http_t* http) {
  char host[1024] = "";
  if (!httpGetHostname(http, host, sizeof(host))) return "";
  return host;
}

// A translated format comes from a catalogue file: it is used only when it
// takes exactly the two texts the original does.
const char* TwoTextFormat(const char* translated, const char* original) {
  int texts = 0;
  for (const char* p = translated; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
    } else if (p[1] == 's') {
      ++texts;
      ++p;
    } else {
      return original;
    }
  }
  return texts == 2 ? translated : original;
}

std::string Format(const char* format, const char* a, const char* b) {
  int length = snprintf(nullptr, 0, format, a, b);
  if (length < 0) return "";
  std::vector<char> text(static_cast<size_t>(length) + 1);
  snprintf(text.data(), text.size(), format, a, b);
  return text.data();
}

// The first line of a certificate file, at most 32 characters. Only a
// regular file is read (a FIFO planted there would block); a control byte
// ends the text, so nothing can break out of the header line.
std::optional<std::string> ReadCertificate(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  char buffer[kCertificateLength];
  ssize_t length = read(fd.get(), buffer, sizeof(buffer));
  std::string text;
  for (ssize_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(buffer[i]);
    if (c < 0x20 || c == 0x7f) break;
    text.push_back(buffer[i]);
  }
  return text;
}

std::string Md5Hex(const std::string& data) {
  unsigned char hash[16];
  char hex[33];
  ssize_t size = cupsHashData("md5", data.data(), data.size(), hash, sizeof(hash));
  if (size != static_cast<ssize_t>(sizeof(hash))) return "";
  return cupsHashString(hash, sizeof(hash), hex, sizeof(hex));
}

// A value for a quoted-string of our own header; nullopt for a control byte,
// which would let the text end the header line.
std::optional<std::string> Quote(std::string_view text) {
  std::string quoted;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::nullopt;
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted;
}

// RFC 2617 without qop.
std::optional<std::string> DigestAuthorization(const HttpAuthState& state, const char* method,
                                               const char* resource) {
  std::string realm = ChallengeParameter(state.challenge, "Digest", "realm").value_or("");
  std::string nonce = ChallengeParameter(state.challenge, "Digest", "nonce").value_or("");
  std::string user = UserName();
  size_t colon = state.user_password.find(':');
  std::string password =
      colon == std::string::npos ? std::string() : state.user_password.substr(colon + 1);
  std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
  std::string ha2 = Md5Hex(std::string(method) + ":" + resource);
  std::string response = Md5Hex(ha1 + ":" + nonce + ":" + ha2);
  auto q_user = Quote(user), q_realm = Quote(realm), q_nonce = Quote(nonce),
       q_uri = Quote(resource);
  if (!q_user || !q_realm || !q_nonce || !q_uri || response.empty()) return std::nullopt;
  return "Digest username=\"" + *q_user + "\", realm=\"" + *q_realm + "\", nonce=\"" + *q_nonce +
         "\", uri=\"" + *q_uri + "\", response=\"" + response + "\"";
}

std::optional<std::string> BasicAuthorization(const std::string& user_password) {
  // httpEncode64_2 counts in int; 4 output bytes per 3 input bytes and a NUL.
  if (user_password.size() > static_cast<size_t>(INT_MAX / 4 * 3 - 3)) return std::nullopt;
  std::vector<char> encoded((user_password.size() + 2) / 3 * 4 + 1);
  if (!httpEncode64_2(encoded.data(), static_cast<int>(encoded.size()), user_password.data(),
                      static_cast<int>(user_password.size())))
    return std::nullopt;
  return Authorization("Basic", encoded.data());
}

struct ConfiguredServer {
  std::string host;
  int port = 0;
  bool encrypt = false;
  std::optional<CupsAddresses> addresses;  // none until looked up
};

// The credential check's own lookup, when no call has noted the addresses.
constexpr int kLookupTimeoutMs = 30000;

ConfiguredServer& Configured() {
  static ConfiguredServer& server = *new ConfiguredServer;
  return server;
}

}  // namespace

void NoteConfiguredServer(const char* host, int port, bool encrypt) {
  Configured() = {host ? host : "", port, encrypt, std::nullopt};
}

void NoteConfiguredAddresses(CupsAddresses addresses) {
  Configured().addresses = std::move(addresses);
}

bool IsConfiguredServer(http_t* http) {
  ConfiguredServer& server = Configured();
  http_addr_t* peer = http ? httpGetAddress(http) : nullptr;
  if (!peer || server.host.empty() || server.port < 0 || server.port > 65535) return false;
  if (server.encrypt && !httpIsEncrypted(http)) return false;
  // Addresses, not names: "localhost" in an answer may be another server
  // on ::1 beside ours on 127.0.0.1.
  if (!server.addresses) {
    CupsDeadline* deadline = CupsDeadline::Current();
    CupsLookup lookup =
        CupsLookUp(server.host, server.port,
                   deadline ? deadline->RemainingMs(kLookupTimeoutMs) : kLookupTimeoutMs);
    if (lookup.status == CupsLookup::Status::kTimedOut) return false;
    server.addresses = std::move(lookup.addresses);
  }
  return server.addresses->Holds(*peer);
}

std::string LocalCertificateDir() {
  PrintSystem* system = CurrentPrintSystem();
  if (system && system->id() == kPrintSystemCups) {
    const char* certs = system->GetOption("certs");
    if (certs && *certs) return certs;
    const char* conf = system->GetOption("cupsconf");
    return std::string(conf && *conf ? conf : "/etc/cups") + "/certs";
  }
  const char* state = getenv("CUPS_STATEDIR");
  return std::string(state && *state ? state : "/run/cups") + "/certs";
}

int HttpLocalAuth(http_t* http, HttpAuthState& state) {
  // Root's certificate lets anyone who holds it administer the server: only
  // our own server on this machine, and only when it asks for it.
  http_addr_t* address = httpGetAddress(http);
  if (!address || !httpAddrLocalhost(address) || !IsConfiguredServer(http)) return 1;

  if (ChallengeOffers(state.challenge, "Local")) {
    std::string dir = LocalCertificateDir();
    pid_t pid = getpid();
    std::optional<std::string> certificate = ReadCertificate(dir + "/" + std::to_string(pid));
    if (!certificate && pid > 0) certificate = ReadCertificate(dir + "/0");
    if (certificate) {
      state.authorization = Authorization("Local", *certificate);
      return 0;
    }
  }

  std::string user = UserName();
  if (httpAddrFamily(address) == AF_LOCAL && ChallengeOffers(state.challenge, "PeerCred") &&
      !getenv("GATEWAY_INTERFACE")) {
    struct passwd* entry = getpwnam(user.c_str());
    if (entry && entry->pw_uid == getuid()) {
      if (Quote(user)) {  // no control byte
        state.authorization = Authorization("PeerCred", user);
        return 0;
      }
    }
  }
  return 1;
}

int HttpAuthenticate(http_t* http, HttpAuthState& state, const char* method, const char* resource) {
  state.authorization.clear();
  if (state.tries < kLocalTries && HttpLocalAuth(http, state) == 0) {
    if (state.status == HTTP_STATUS_UNAUTHORIZED) ++state.tries;
    return 0;
  }

  // Another server named in an answer gets neither a password nor an
  // answer made with one.
  if (!IsConfiguredServer(http)) return -1;

  bool negotiate = StartsWith(state.challenge, "Negotiate");
  if ((state.tries > 1 || state.user_password.empty()) && !negotiate) {
    std::string host = HostName(http);
    if (StartsWith(host, "/")) host = "localhost";
    std::string user = UserName();
    const char* original = "Password for %s on %s? ";
    std::string prompt =
        Format(TwoTextFormat(CupsCatalogueText(original), original), user.c_str(), host.c_str());
    state.tries = StartsWithIgnoringCase(state.challenge, "Diges") ? 0 : 1;
    state.user_password.clear();
    const char* password = cupsGetPassword2(prompt.c_str(), http, method, resource);
    if (!password || !*password) return -1;
    state.user_password = user + ":" + password;
  } else if (state.status == HTTP_STATUS_UNAUTHORIZED) {
    ++state.tries;
  }

  // No password ever answers Negotiate.
  if (negotiate) return 0;
  std::optional<std::string> authorization = StartsWith(state.challenge, "Digest")
                                                 ? DigestAuthorization(state, method, resource)
                                                 : BasicAuthorization(state.user_password);
  if (!authorization) return -1;
  state.authorization = std::move(*authorization);
  return 0;
}

}  // namespace lumivex
