#pragma once

// The file system as the core sees it. Every operation opens the file, does its one job and
// closes it again; a failure carries the message to show, naming the file and the cause.
// Only regular files are read or replaced: a folder, FIFO, device or socket is refused
// without being opened for long enough to block, and so is a file larger than any save.

#include <cstdint>
#include <string>

#include "model/error.h"
#include "model/record.h"

namespace satchelry {

// No character or item file comes near this; a larger file is refused before it is read.
inline constexpr std::uint64_t kMaxReadSize = 64ull * 1024 * 1024;

class FileService {
 public:
  virtual ~FileService() = default;

  // The whole content of an existing regular file of at most kMaxReadSize bytes.
  [[nodiscard]] virtual Result<Bytes> ReadAll(const std::string& path) = 0;

  // Creates or replaces the file with exactly `data`, then reads it back and compares: either
  // the old or the whole new file exists afterwards, never a mix, and success means the file
  // now holds `data`. A link is followed and kept; the replaced file keeps its owner, group
  // and mode.
  [[nodiscard]] Result<void> ReplaceAtomically(const std::string& path, const Bytes& data);

  // The replace alone, without the read-back: what ReplaceAtomically builds on.
  [[nodiscard]] virtual Result<void> ReplaceFile(const std::string& path, const Bytes& data) = 0;
  // Copies `from` to `to` byte for byte; refuses when `to` exists.
  [[nodiscard]] virtual Result<void> CopyNoOverwrite(const std::string& from,
                                                     const std::string& to) = 0;
  [[nodiscard]] virtual Result<void> Remove(const std::string& path) = 0;
  [[nodiscard]] virtual Result<std::uint64_t> Length(const std::string& path) = 0;
  // True when something (a file, folder, link, ...) has that name.
  [[nodiscard]] virtual bool Exists(const std::string& path) = 0;
  // True when both paths name one existing file (through links, or two spellings of a path).
  [[nodiscard]] virtual bool SameFile(const std::string& a, const std::string& b) = 0;
};

}  // namespace satchelry
