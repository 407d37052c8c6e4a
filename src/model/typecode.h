#pragma once

// The type code of a record of the remaster (save versions 97 to 99 and 105): four characters, each
// a prefix code of 2 to 9 bits read one bit at a time from the record, first bit first. The fourth
// character is a space; a 0 character ends a shorter code.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace satchelry {

struct DecodedCode {
  std::string code;  // its letters, the space or 0 character that ends them left out
  std::size_t bits;  // how many bits its characters take
  char end = 0;      // the character that ended it: a space, a 0, or none after four letters
};

// The code whose first bit is `bit` of the record; none where the bits run past the record. The
// characters' codes leave no string of bits unread, so a walk out of step shows only later.
std::optional<DecodedCode> DecodeTypeCode(std::span<const std::uint8_t> record, std::size_t bit);

// The bits of a code's characters and the space after them, first bit first; none for a code
// with a character that has no prefix code (capital letters, punctuation) or of more than three.
std::optional<std::vector<bool>> EncodeTypeCode(std::string_view code);

}  // namespace satchelry
