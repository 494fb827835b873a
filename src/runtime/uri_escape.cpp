#include "runtime/uri_escape.h"

#include <charconv>

namespace lumivex {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// 0 to 15, or -1 for a character that is no hex digit.
int HexValue(char c) {
  int value = -1;
  std::from_chars(&c, &c + 1, value, 16);
  return value;
}

}  // namespace

std::string PercentEncode(std::string_view text, std::string_view allowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (Unreserved(byte) || allowed.find(c) != std::string_view::npos) {
      result += c;
    } else {
      result += '%';
      result += kHex[byte >> 4];
      result += kHex[byte & 15];
    }
  }
  return result;
}

std::string EncodeHost(std::string_view host) {
  // An IPv6 address (hex digits, ":" and "."), perhaps with a "%" zone.
  std::string_view address = host.substr(0, host.find('%'));
  if (address.find(':') == std::string_view::npos ||
      address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
    return PercentEncode(host, uri_part::kHost);
  std::string literal = "[";
  literal += address;
  literal += PercentEncode(host.substr(address.size()), uri_part::kHost);
  literal += ']';
  return literal;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexValue(text[i + 1]);
    int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    result += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return result;
}

std::optional<std::vector<UriQueryOption>> SplitUriQuery(std::string_view query) {
  std::vector<UriQueryOption> options;
  size_t position = 0;
  while (position < query.size()) {
    size_t equals = query.find('=', position);
    std::string_view key = query.substr(position, equals - position);
    std::string_view value;
    if (equals == std::string_view::npos) {
      position = query.size();
    } else {
      size_t end = query.find_first_of("&+", equals + 1);
      value = query.substr(equals + 1, end - (equals + 1));
      position = end == std::string_view::npos ? query.size() : end + 1;
    }
    auto decoded_key = PercentDecode(key);
    auto decoded_value = PercentDecode(value);
    if (!decoded_key || !decoded_value) return std::nullopt;
    options.emplace_back(std::move(*decoded_key), std::move(*decoded_value));
  }
  return options;
}

}  // namespace lumivex
