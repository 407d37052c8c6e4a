/*
 * Converts item names between UTF-8 and single Windows-1252 bytes. Both directions share one table
 * for 0x80 to 0x9F; outside it a byte equals its code point. Encoding gives up on the whole text
 * at the first character it cannot place, while decoding accepts any byte. An undefined byte
 * therefore decodes to a control character that does not encode back.
 */
#include "items/windows1252.h"

#include <array>

namespace satchelry {
namespace {

// Code points of the bytes 0x80 to 0x9F; 0 marks the five undefined bytes.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Decodes one UTF-8 sequence at `at`; none for a malformed one.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  // Checked for the whole sequence here, so the loop below can read without testing the end again.
  if (more < 0 || at + static_cast<std::size_t>(more) > text.size()) return std::nullopt;
  // Keeps the lead byte's payload bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
  char32_t cp = lead & (0x3F >> more);
  while (more-- > 0) {
    const auto next = static_cast<unsigned char>(text[at++]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  return cp;
}

// Three bytes are enough, as the largest code point passed in is the table's 0x2122.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::optional<Bytes> ToWindows1252(std::string_view utf8) {
  Bytes out;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto cp = NextCodePoint(utf8, at);
    if (!cp || *cp == 0) return std::nullopt;
    if (*cp < 0x80 || (*cp >= 0xA0 && *cp <= 0xFF)) {
      out.push_back(static_cast<std::uint8_t>(*cp));
      continue;
    }
    bool found = false;
    for (std::size_t i = 0; i < kHighControls.size() && !found; ++i) {
      if (kHighControls[i] == *cp) {
        // The index gives the byte: 0x20AC at 0 becomes 0x80, 0x0178 at 31 becomes 0x9F.
        out.push_back(static_cast<std::uint8_t>(0x80 + i));
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  return out;
}

std::string FromWindows1252(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    // Byte 0x93 gives 0x201C; 0x81 has a 0 in the table and stays 0x81.
    const char32_t cp = (b >= 0x80 && b < 0xA0 && kHighControls[b - 0x80] != 0)
                            ? kHighControls[b - 0x80]
                            : static_cast<char32_t>(b);
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace satchelry
