#include "config/uri_escape.h"

namespace lumivex {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
  if (host.find(':') == std::string_view::npos) return PercentEncode(host, uri_part::kHost);
  std::string allowed(uri_part::kHost);
  allowed += ':';
  return "[" + PercentEncode(host, allowed) + "]";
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
