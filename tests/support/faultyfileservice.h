#pragma once

// A file service for tests: passes every call to another one, except that the call numbered
// `failAt` (counting from 1 over all operations) fails without touching any file, or, armed
// with CorruptAt, a read at that call returns bytes that differ from the file's.

#include <string>
#include <vector>

#include "model/fileservice.h"

namespace satchelry {

class FaultyFileService : public ForwardingFileService {
 public:
  explicit FaultyFileService(FileService& inner, int failAt = 0)
      : ForwardingFileService(inner), failAt_(failAt) {}

  void FailAt(int call) { Arm(call, false); }
  // The ReadAll numbered `call` returns the file's bytes with the last one changed (or one
  // byte, for an empty file): what a disk that loses a write gives back.
  void CorruptAt(int call) { Arm(call, true); }
  int Calls() const { return calls_; }
  // One line per call made: the operation's name and its path. Exists and SameFile only ask,
  // and Lock only waits: they are passed on, but neither logged, counted nor failed.
  const std::vector<std::string>& Log() const { return log_; }

  Result<Bytes> ReadAll(const std::string& path) override;
  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override;
  Result<void> CopyNoOverwrite(const std::string& from, const std::string& to) override;
  Result<void> Remove(const std::string& path) override;
  Result<std::uint64_t> Length(const std::string& path) override;
  // Reads a piece at a time, counted and failed as ReadAll is.
  Result<std::uint64_t> ReadPieces(
      const std::string& path,
      const std::function<void(std::span<const std::uint8_t>)>& each) override;
  // These are made of the counted calls above, as a service's own defaults make them.
  Result<void> ReplaceFileAfter(const std::string& path, const Bytes& data,
                                const std::function<Result<void>()>& ready) override {
    return FileService::ReplaceFileAfter(path, data, ready);
  }
  Result<void> CreateFile(const std::string& path, const Bytes& data) override {
    return FileService::CreateFile(path, data);
  }
  Result<FileEnds> ReadEnds(const std::string& path, std::size_t headSize,
                            std::size_t tailFrom) override {
    return FileService::ReadEnds(path, headSize, tailFrom);
  }
  Result<std::optional<std::size_t>> FirstDifference(const std::string& path,
                                                     const Bytes& data) override {
    return FileService::FirstDifference(path, data);
  }
  // The rest only ask, wait or reach folders of their own: passed on, neither counted nor
  // failed.

 private:
  void Arm(int call, bool corrupt);
  // Counts the call; true when this one is the armed one.
  bool Trip(const char* operation, const std::string& path);
  Error Injected(const std::string& path) const;

  int failAt_;
  bool corrupt_ = false;
  int calls_ = 0;
  std::vector<std::string> log_;
};

}  // namespace satchelry
