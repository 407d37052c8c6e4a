#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace satchelry {

// What kind of failure a core operation met; the message is what the player is shown.
enum class ErrorCode {
  kFileAccess,         // a file could not be opened, read or written
  kNoItemList,         // no item list marker where one must be
  kReadOnlyCharacter,  // the character's item list cannot be rewritten safely
  kBadRecord,          // a record reaches past the end of its file
  kBadRow,             // a row's record is no longer where this editor read it
  kTooManyRows,        // more rows than the count byte can hold
  kNoSelection,        // the command needs a selected row
  kRefused,            // the command's own rule refuses the request
  kChangedOnDisk,      // the file is not what this editor last read or wrote
  kDestinationExists,  // the file to write exists, and replacing it was not asked for
  kUnconfirmed,        // the new file is in place, but could not be confirmed on the disk
  kUntrusted,          // a folder or entry that must be the user's own is not; the message is
                       // the quoted path and what is wrong, then a line that says what fixes it
  kRealmData,          // an item's realm data has no counterpart where it goes; without it, it
                       // can go
};

struct Error {
  ErrorCode code;
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(ErrorCode code, std::string message) {
  return std::unexpected<Error>(Error{code, std::move(message)});
}

// Bytes of a file quoted in a message, as plain text: a byte outside printable ASCII (and the
// backslash) is written as \xNN, so that every message is UTF-8 whatever the file holds.
inline std::string Printable(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      text += c;
    } else {
      text += "\\x";
      text += kDigits[b >> 4];
      text += kDigits[b & 0xF];
    }
  }
  return text;
}

}  // namespace satchelry
