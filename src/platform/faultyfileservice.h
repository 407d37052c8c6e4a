#pragma once

// A file service for tests: passes every call to another one, except that the call numbered
// `failAt` (counting from 1 over all operations) fails without touching any file.

#include <string>
#include <vector>

#include "platform/fileservice.h"

namespace satchelry {

class FaultyFileService : public FileService {
 public:
  explicit FaultyFileService(FileService& inner, int failAt = 0) : inner_(inner), failAt_(failAt) {}

  void FailAt(int call) { failAt_ = call; calls_ = 0; log_.clear(); }
  int Calls() const { return calls_; }
  // One line per call made: the operation's name and its path.
  const std::vector<std::string>& Log() const { return log_; }

  Result<Bytes> ReadAll(const std::string& path) override;
  Result<Bytes> ReadRange(const std::string& path, std::uint64_t offset,
                          std::size_t count) override;
  Result<void> WriteAt(const std::string& path, std::uint64_t offset, const Bytes& data) override;
  Result<void> ReplaceAtomically(const std::string& path, const Bytes& data) override;
  Result<void> CopyNoOverwrite(const std::string& from, const std::string& to) override;
  Result<void> Remove(const std::string& path) override;
  Result<std::uint64_t> Length(const std::string& path) override;

 private:
  // Counts the call; true when this one is to fail.
  bool Trip(const char* operation, const std::string& path);
  Error Injected(const std::string& path) const;

  FileService& inner_;
  int failAt_;
  int calls_ = 0;
  std::vector<std::string> log_;
};

}  // namespace satchelry
