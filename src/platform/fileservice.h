#pragma once

// The file system as the core sees it. Every operation opens the file, does its one job and
// closes it again; a failure carries the message to show, naming the file and the cause.

#include <cstdint>
#include <string>

#include "model/error.h"
#include "model/record.h"

namespace satchelry {

class FileService {
 public:
  virtual ~FileService() = default;

  // The whole content of an existing file.
  [[nodiscard]] virtual Result<Bytes> ReadAll(const std::string& path) = 0;
  // Up to `count` bytes from `offset`; fewer where the file ends first.
  [[nodiscard]] virtual Result<Bytes> ReadRange(const std::string& path, std::uint64_t offset,
                                                std::size_t count) = 0;
  // Writes `data` at `offset` of an existing file, in place, in one open.
  [[nodiscard]] virtual Result<void> WriteAt(const std::string& path, std::uint64_t offset,
                                             const Bytes& data) = 0;
  // Creates or replaces the file with exactly `data`: either the old or the whole new file
  // exists afterwards, never a mix. An existing file keeps its permissions.
  [[nodiscard]] virtual Result<void> ReplaceAtomically(const std::string& path,
                                                       const Bytes& data) = 0;
  // Copies `from` to `to` byte for byte; refuses when `to` exists.
  [[nodiscard]] virtual Result<void> CopyNoOverwrite(const std::string& from,
                                                     const std::string& to) = 0;
  [[nodiscard]] virtual Result<void> Remove(const std::string& path) = 0;
  [[nodiscard]] virtual Result<std::uint64_t> Length(const std::string& path) = 0;
};

}  // namespace satchelry
