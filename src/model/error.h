#pragma once

#include <expected>
#include <string>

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

}  // namespace satchelry
