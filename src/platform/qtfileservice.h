/*
 * Declares file operations over Qt's file classes, from whole and partial reads to replacement,
 * copying and removal. The class adds no data members, so every call names its file by path and
 * hands back any failure in its Result.
 */
#pragma once

#include "platform/fileservice.h"

namespace satchelry {

// The real file system, through QFile and QSaveFile.
class QtFileService : public FileService {
 public:
  Result<Bytes> ReadAll(const std::string& path) override;
  Result<Bytes> ReadRange(const std::string& path, std::uint64_t offset,
                          std::size_t count) override;
  Result<void> WriteAt(const std::string& path, std::uint64_t offset, const Bytes& data) override;
  Result<void> ReplaceAtomically(const std::string& path, const Bytes& data) override;
  Result<void> CopyNoOverwrite(const std::string& from, const std::string& to) override;
  Result<void> Remove(const std::string& path) override;
  Result<std::uint64_t> Length(const std::string& path) override;
};

}  // namespace satchelry
