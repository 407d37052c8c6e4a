#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/fileservice.h"

namespace satchelry {

// The real file system. On POSIX systems it uses the system calls themselves, so that a file
// name is the system's bytes, a FIFO cannot block an open, the owner and every mode bit are
// kept, and each write, sync and rename is checked; elsewhere it uses QFile and QSaveFile.
class SystemFileService : public FileService {
 public:
  SystemFileService() = default;
  SystemFileService(const SystemFileService&) = delete;
  SystemFileService& operator=(const SystemFileService&) = delete;

  Result<Bytes> ReadAll(const std::string& path) override;
  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override;
#if defined(__unix__) || defined(__APPLE__)
  Result<FileEnds> ReadEnds(const std::string& path, std::size_t headSize,
                            std::size_t tailFrom) override;
  // Compares as it reads, a piece at a time, holding no second copy of the file.
  Result<std::optional<std::size_t>> FirstDifference(const std::string& path,
                                                     const Bytes& data) override;
#endif
  Result<void> CopyNoOverwrite(const std::string& from, const std::string& to) override;
  Result<FileLock> Lock(const std::string& path) override;
  Result<void> Remove(const std::string& path) override;
  Result<std::uint64_t> Length(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;

 private:
  // For each file this service holds locked (by its resolved path), the descriptors whose
  // locks go with it: the file locked, and each new file put in its place while the lock is
  // held, which is locked before its rename so that no other process starts on it before this
  // one has read it back.
  std::map<std::string, std::vector<int>> held_;
};

// A file-size limit (SIGXFSZ) and a closed pipe (SIGPIPE) end a program by default, in the
// middle of a write; ignored, they come back as failed calls that are reported. Both programs
// call this first.
void IgnoreSignalsThatEndAWrite();

}  // namespace satchelry
