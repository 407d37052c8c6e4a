#pragma once

#include "model/fileservice.h"

namespace satchelry {

// The real file system. On POSIX systems it uses the system calls themselves, so that a file
// name is the system's bytes, a FIFO cannot block an open, the owner and every mode bit are
// kept, and each write, sync and rename is checked; elsewhere it uses QFile and QSaveFile.
class SystemFileService : public FileService {
 public:
  Result<Bytes> ReadAll(const std::string& path) override;
  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override;
  Result<void> CopyNoOverwrite(const std::string& from, const std::string& to) override;
  Result<void> Remove(const std::string& path) override;
  Result<std::uint64_t> Length(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
};

}  // namespace satchelry
