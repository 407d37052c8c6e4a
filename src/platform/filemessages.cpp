// How the system's file services name a failure.

#include "platform/filemessages.h"

#include "model/fileservice.h"

namespace satchelry::filemessages {

// Puts the parts together as one sentence: "Cannot write", a path and "it is a folder, not a file"
// give the action, the quoted path, a colon, the reason and a full stop. So the action needs no
// space at its end and the reason no full stop.
std::unexpected<Error> FileError(const std::string& action, const std::string& path,
                                 const std::string& reason) {
  return Fail(ErrorCode::kFileAccess, action + " \"" + path + "\": " + reason + ".");
}

std::unexpected<Error> NoName() { return Fail(ErrorCode::kFileAccess, "No file name was given."); }

// Gives a reason in the form FileError takes. The limit is divided in whole numbers, so a
// kMaxReadSize that is not a whole number of MiB would be shown rounded down.
std::string TooLarge(std::uint64_t size) {
  return "it holds " + std::to_string(size) + " bytes, more than the " +
         std::to_string(kMaxReadSize / (1024 * 1024)) +
         " MiB this editor reads; it is no character or item file";
}

// Why a file system object that exists is not a regular file.
std::string KindText(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "it is a folder, not a file";
    case fs::file_type::fifo:
      return "it is a FIFO (named pipe), not a regular file";
    case fs::file_type::character:
    case fs::file_type::block:
      return "it is a device, not a regular file";
    case fs::file_type::socket:
      return "it is a socket, not a regular file";
    default:
      return "it is not a regular file";
  }
}

}  // namespace satchelry::filemessages
