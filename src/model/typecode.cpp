/*
 * Translates item type codes between letters and the bits of a record, both ways from the one
 * table kPrefixes. Decoding looks bits up in an index made from that table at the first call;
 * encoding searches the table itself. Both put the first bit of a code in the lowest place, so
 * what EncodeTypeCode gives, once stored in that order, decodes to the same letters.
 */
#include "model/typecode.h"

#include <array>
#include <cstdint>

#include "model/recordfields.h"

namespace satchelry {
namespace {

struct Prefix {
  char character;
  const char* bits;  // first bit first
};

// The characters' codes, from the shortest.
constexpr std::array<Prefix, 38> kPrefixes = {{
    {' ', "10"},        {'s', "0010"},       {'b', "0101"},     {'w', "00000"},
    {'u', "00001"},     {'h', "00011"},      {'x', "00111"},    {'c', "01000"},
    {'t', "01100"},     {'m', "01101"},      {'9', "01110"},    {'7', "01111"},
    {'p', "11001"},     {'g', "11010"},      {'r', "11100"},    {'l', "11101"},
    {'a', "11110"},     {'8', "000100"},     {'2', "001100"},   {'n', "001101"},
    {'k', "010010"},    {'f', "010011"},     {'e', "110000"},   {'d', "110001"},
    {'y', "0001010"},   {'3', "1101101"},    {'v', "1101110"},  {'6', "1101111"},
    {'1', "1111100"},   {'i', "1111110"},    {'o', "1111111"},  {'5', "00010110"},
    {'z', "11011000"},  {'q', "11011001"},   {'4', "11111010"}, {'0', "11111011"},
    {'j', "000101110"}, {'\0', "000101111"},
}};
// Must be the length of the longest code in kPrefixes: it sizes the index and tells the decoder
// when to give up.
constexpr std::size_t kLongestPrefix = 9;
constexpr std::size_t kCharacters = 4;

// The characters' codes by their length and their bits, first bit in the lowest place: what the
// decoder compares the bits it has read with, one lookup a bit.
struct PrefixIndex {
  std::array<std::array<std::int16_t, 1 << kLongestPrefix>, kLongestPrefix + 1> character{};
  PrefixIndex() {
    // Marks places with no code by -1, because 0 is itself a character of the table. The length is
    // part of the key: value 0 is 'w' at length 5 but no code at length 4.
    for (auto& row : character) row.fill(-1);
    for (const Prefix& p : kPrefixes) {
      unsigned value = 0, length = 0;
      // For 'b', "0101", bits 1 and 3 are set, so the value is 2 + 8 = 10 at length 4.
      for (const char* b = p.bits; *b != '\0'; ++b) value |= (*b == '1' ? 1u : 0u) << length++;
      character[length][value] = static_cast<std::int16_t>(static_cast<unsigned char>(p.character));
    }
  }
};
const PrefixIndex& Prefixes() {
  static const PrefixIndex index;
  return index;
}

}  // namespace

std::optional<DecodedCode> DecodeTypeCode(std::span<const std::uint8_t> record, std::size_t bit) {
  const PrefixIndex& index = Prefixes();
  DecodedCode decoded{{}, 0};
  for (std::size_t c = 0; c < kCharacters; ++c) {
    unsigned value = 0;
    int found = -1;
    // Adds one bit at a time until length and value name a character. For a space, "10", length 1
    // with value 1 finds nothing, and length 2 with value 1 finds it. Bit 11 of the record is bit
    // 3 of byte 1.
    for (std::size_t length = 1; found < 0; ++length) {
      if (length > kLongestPrefix) return std::nullopt;
      const std::size_t at = bit + decoded.bits;
      if (at / 8 >= record.size()) return std::nullopt;
      value |= ((record[at / 8] >> (at % 8)) & 1u) << (length - 1);
      ++decoded.bits;
      found = index.character[length][value];
    }
    // The ending character's bits are already counted in decoded.bits, so the data after the code
    // begins at `bit` plus that number.
    if (found == ' ' || found == '\0') {
      decoded.end = static_cast<char>(found);
      break;
    }
    decoded.code += static_cast<char>(found);
  }
  return decoded;
}

// Three letters at most, since the space takes the fourth place. "hp1" gives 5 + 5 + 7 bits and 2
// for the space, 19 in all.
std::optional<std::vector<bool>> EncodeTypeCode(std::string_view code) {
  if (code.size() >= kCharacters) return std::nullopt;
  std::vector<bool> bits;
  const auto put = [&](char character) {
    for (const Prefix& p : kPrefixes) {
      if (p.character != character) continue;
      for (const char* b = p.bits; *b != '\0'; ++b) bits.push_back(*b == '1');
      return true;
    }
    return false;
  };
  for (const char character : code) {
    // The space and the 0 character have codes in the table, so they are refused by name: inside a
    // code they would end it early when it is read back.
    if (character == '\0' || character == ' ' || !put(character)) return std::nullopt;
  }
  put(' ');
  return bits;
}

}  // namespace satchelry
