// Reversible scrambling of option values and URI passwords kept in the
// configuration files: hides a value from a casual reader, nothing more. The
// key (an option name or a user name) is stored next to the value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lumivex {

// Two letters per byte of the value; nullopt when value or key is nullptr.
std::optional<std::string> ScrambleValue(const char* value, const char* key);
// The value back from its letters; a text of odd length ends at its last full
// pair, and a byte that comes out as 0 ends the value. nullopt when text or
// key is nullptr.
std::optional<std::string> UnscrambleValue(const char* scrambled, const char* key);

// XORs the buffer in place with a fixed two-byte key.
void XorBuffer(unsigned char* buffer, size_t length);

}  // namespace lumivex
