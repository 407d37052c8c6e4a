// How a version is kept on disk: its names, its first-release header, and the words and facts they
// hold.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <future>
#include <limits>
#include <string_view>

#include "history/history.h"
#include "history/parts.h"
#include "history/sha256.h"

namespace satchelry {

namespace parts {

// Pads to at least six digits, so 7 gives "000007"; a larger number simply grows, and 24 bytes
// hold the 20 digits of the largest 64-bit value with its terminator.
std::string NumberName(std::uint64_t number) {
  char name[24];
  std::snprintf(name, sizeof name, "%06llu", static_cast<unsigned long long>(number));
  return name;
}

std::string Entry(std::uint64_t number, std::string_view suffix) {
  return NumberName(number) + std::string(suffix);
}

// Succeeds when the whole text is a number that fits 64 bits. For an unsigned type std::from_chars
// takes no sign or blank and reports overflow, and the check on `end` turns away a tail, as in
// "12a". Leading zeros pass, so what NumberName pads reads back: "000007" gives 7.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> VersionNumberOf(std::string_view name) {
  // The `<=` also turns away a name that is the suffix alone, with no number in front of it.
  if (name.size() <= kVersionSuffix.size() || !name.ends_with(kVersionSuffix)) return std::nullopt;
  return ParseNumber(name.substr(0, name.size() - kVersionSuffix.size()));
}

// Rounds down to the second and then to the day, so the time of day is not negative even for a
// moment before 1970. CompactTime relies on this layout: date and time fill the first 19
// characters.
std::string TimeText(std::chrono::system_clock::time_point when) {
  const auto now = std::chrono::floor<std::chrono::seconds>(when);
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(now - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return text;
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    // Without the cast, a UTF-8 byte of 0x80 or more would be negative where char is signed and be
    // replaced as if it were a control character.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// Keeps the digits and turns the space into 'T': "2024-03-05 07:08:09 UTC" gives
// "20240305T070809Z". Text that does not yield 15 characters gives the zero time, so the result is
// 16 long either way, the width ParseWordsName cuts by.
std::string CompactTime(const std::string& time) {
  std::string out;
  for (const char c : time.substr(0, 19)) {
    if (c >= '0' && c <= '9') out += c;
    if (c == ' ') out += 'T';
  }
  return out.size() == 15 ? out + "Z" : "00000000T000000Z";
}

// Reverses CompactTime by position. The length and the two letters are checked but not the digits,
// and the zero time comes back as "0000-00-00 00:00:00 UTC".
std::optional<std::string> DisplayTime(std::string_view compact) {
  if (compact.size() != 16 || compact[8] != 'T' || compact[15] != 'Z') return std::nullopt;
  const std::string c(compact);
  return c.substr(0, 4) + "-" + c.substr(4, 2) + "-" + c.substr(6, 2) + " " + c.substr(9, 2) + ":" +
         c.substr(11, 2) + ":" + c.substr(13, 2) + " UTC";
}

std::string EscapedWords(const std::string& operation, std::size_t room) {
  // The pieces that are never cut: an escape, or one character of UTF-8 with its continuation
  // bytes.
  std::vector<std::string> pieces;
  std::size_t length = 0;
  for (const char c : operation) {
    const auto byte = static_cast<unsigned char>(c);
    // A continuation byte joins the piece before it; one at the very start has none to join and
    // becomes a piece itself.
    if ((byte & 0xC0) == 0x80 && !pieces.empty()) {
      pieces.back() += c;
    } else {
      // '%' is escaped as well as '/', so that words already holding "%2F" survive the round trip:
      // they become "%252F" and UnescapedWords gives "%2F" again.
      pieces.push_back(c == '%' ? "%25" : c == '/' ? "%2F" : std::string(1, c));
    }
  }
  for (const std::string& piece : pieces) length += piece.size();
  std::string out;
  // Words that are too long leave three bytes for the dots: with a room of 10, twelve plain
  // letters are cut to seven and "...". std::min keeps the unsigned subtraction from wrapping when
  // the room is below 3.
  const std::size_t fits = length <= room ? room : room - std::min<std::size_t>(room, 3);
  for (const std::string& piece : pieces) {
    if (out.size() + piece.size() > fits) return out + "...";
    out += piece;
  }
  return out;
}

std::string UnescapedWords(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // One pass from left to right, with the loop's own step taking the third character of an
    // escape. A '%' that starts neither escape is copied as it stands.
    if (text.substr(i, 3) == "%25") {
      out += '%';
      i += 2;
    } else if (text.substr(i, 3) == "%2F") {
      out += '/';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string WordsName(const Version& v) {
  const std::string start =
      NumberName(v.number) + std::string(kWordsSuffix) + "." + CompactTime(v.time) + ".";
  // Control characters are replaced before the escaping, and the words get whatever length the
  // number, suffix and time leave. A cut operation keeps its dots, so ParseWordsName cannot give
  // back the full text.
  return start + EscapedWords(OneLine(v.operation), kLongestName - start.size());
}

std::optional<Words> ParseWordsName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos ||
      !name.substr(dot).starts_with(std::string(kWordsSuffix) + ".")) {
    return std::nullopt;
  }
  const auto number = ParseNumber(name.substr(0, dot));
  // After the suffix and its dot come 16 characters of time, a dot, and the words. Cutting at
  // fixed offsets instead of at dots lets the words hold dots themselves; they may also be empty.
  const std::string_view rest = name.substr(dot + kWordsSuffix.size() + 1);
  const auto time = DisplayTime(rest.substr(0, 16));
  if (!number || !time || rest.size() < 17 || rest[16] != '.') return std::nullopt;
  return Words{*number, *time, UnescapedWords(rest.substr(17))};
}

// Capital hex digits are refused, so a hash has one spelling and can be compared as text.
bool IsHash(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string FactsName(const Version& v) {
  return NumberName(v.number) + std::string(kFactsSuffix) + "." + std::to_string(v.beforeSize) +
         "." + v.beforeHash + "." + std::to_string(v.afterSize) + "." + v.afterHash;
}

std::optional<Version> ParseFactsName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos ||
      !name.substr(dot).starts_with(std::string(kFactsSuffix) + ".")) {
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  // `at` may equal the size, so a trailing dot adds an empty part; the count is then five and the
  // name is refused.
  for (std::size_t at = dot + kFactsSuffix.size() + 1; at <= name.size();) {
    std::size_t end = name.find('.', at);
    if (end == std::string_view::npos) end = name.size();
    parts.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  const auto number = ParseNumber(name.substr(0, dot));
  if (!number || parts.size() != 4 || !IsHash(parts[1]) || !IsHash(parts[3])) return std::nullopt;
  const auto before = ParseNumber(parts[0]), after = ParseNumber(parts[2]);
  if (!before || !after) return std::nullopt;
  // The name carries no time, path or operation, so those members keep their defaults.
  Version v;
  v.number = *number;
  v.beforeSize = *before;
  v.beforeHash = parts[1];
  v.afterSize = *after;
  v.afterHash = parts[3];
  return v;
}

// Reads lines of a key, a space and a value up to the first blank line. A head that stops before
// the blank line gives nothing, as does a line without a space, while an unknown key is passed
// over. When a key repeats, the later line wins.
std::optional<Header> ParseHeader(const Bytes& head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  const std::size_t end = text.find("\n\n");
  if (end == std::string_view::npos) return std::nullopt;
  Header h;
  Version& v = h.version;
  bool magic = false;
  bool number = false;
  bool before = false;
  bool after = false;
  std::size_t at = 0;
  while (at < end) {
    const std::size_t eol = text.find('\n', at);
    const std::string_view line = text.substr(at, eol - at);
    at = eol + 1;
    // `at` already points past this line, so it equals the line's length plus one on the first
    // line alone; the magic counts nowhere else.
    if (at == 1 + line.size() && line == kMagicWithBytes) {
      magic = true;
      h.bytesInside = true;
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, space);
    const std::string_view value = line.substr(space + 1);
    // Splits "size hash" at the first space. The digits must fill everything before it; of the
    // hash, the length of 64 is checked here, not its characters.
    const auto sizeAndHash = [&](std::uint64_t& size, std::string& hash) {
      const std::size_t gap = value.find(' ');
      if (gap == std::string_view::npos) return false;
      const auto [stop, error] = std::from_chars(value.data(), value.data() + gap, size);
      hash = std::string(value.substr(gap + 1));
      return error == std::errc() && stop == value.data() + gap && hash.size() == 64;
    };
    if (key == "number") {
      const auto n = ParseNumber(value);
      if (!n) return std::nullopt;
      v.number = *n;
      number = true;
    } else if (key == "time") {
      v.time = value;
    } else if (key == "path") {
      v.path = value;
    } else if (key == "operation") {
      v.operation = value;
    } else if (key == "before") {
      before = sizeAndHash(v.beforeSize, v.beforeHash);
    } else if (key == "after") {
      after = sizeAndHash(v.afterSize, v.afterHash);
    }
  }
  if (!magic || !number || (h.bytesInside && (!before || !after))) return std::nullopt;
  // Counts both newlines of the blank line, so it is the offset of the first byte after the
  // header.
  h.length = end + 2;
  return h;
}

std::unexpected<Error> NotKept(const std::string& path, const Error& why) {
  return Fail(ErrorCode::kFileAccess,
              "\"" + path +
                  "\" was not written: the version it would replace could not be kept in its "
                  "history. " +
                  why.message +
                  " Turn the history off (Options > Configuration, or --no-history) "
                  "to write without it.");
}

// Expects the problem on the first line of the message and the remedy on the rest, without a final
// period, since one is added here. `undone` is a past participle that completes "nothing was"; the
// word "written" also brings the advice to turn the history off.
std::unexpected<Error> NotTrusted(const Error& why, const std::string& undone) {
  const std::size_t line = why.message.find('\n');
  const std::string problem = why.message.substr(0, line);
  const std::string fix = line == std::string::npos ? "Fix it" : why.message.substr(line + 1);
  return Fail(ErrorCode::kUntrusted, "The history folder " + problem + "; nothing was " + undone +
                                         ". " + fix +
                                         (undone == "written" ? " or turn the history off." : "."));
}

std::string Quoted(const Version& v) { return "\"" + v.operation + "\""; }

std::unexpected<Error> Damaged(const std::string& path, const Version& v, const std::string& damage,
                               const std::string& undone) {
  return Fail(ErrorCode::kBadRecord, "Version " + std::to_string(v.number) + " of \"" + path +
                                         "\" is damaged (" + damage + "); nothing was " + undone +
                                         ".");
}

// Keeps the message but replaces the code, so callers see a file access error whatever the cause
// was.
std::unexpected<Error> HistoryFailure(const Error& why) {
  return Fail(ErrorCode::kFileAccess, why.message);
}

std::string EndsAt(std::uint64_t size, std::uint64_t expected) {
  return "it ends at byte " + std::to_string(size) + " of " + std::to_string(expected);
}

}  // namespace parts
}  // namespace satchelry
