#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/fileservice.h"

struct stat;

namespace satchelry {

// The real file system. On POSIX systems it uses the system calls themselves, so that a file
// name is the system's bytes, a FIFO cannot block an open, the owner and every mode bit are
// kept, and each write, sync and rename is checked; elsewhere it uses QFile and QSaveFile.
class SystemFileService : public FileService {
 public:
  SystemFileService();
  ~SystemFileService() override;
  SystemFileService(const SystemFileService&) = delete;
  SystemFileService& operator=(const SystemFileService&) = delete;

  Result<Bytes> ReadAll(const std::string& path) override;
  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override;
#if defined(__unix__) || defined(__APPLE__)
  // Calls `ready` once the new file is synced, before it is named and renamed into place.
  Result<void> ReplaceFileAfter(const std::string& path, const Bytes& data,
                                const std::function<Result<void>()>& ready) override;
  // Creates the file only where none of that name is, in the same step that names it.
  Result<void> CreateFile(const std::string& path, const Bytes& data) override;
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
#if defined(__unix__) || defined(__APPLE__)
  Result<bool> Probe(const std::string& path) override;
  Result<std::uint64_t> ReadPieces(
      const std::string& path,
      const std::function<void(std::span<const std::uint8_t>)>& each) override;
  Result<std::unique_ptr<PrivateFolder>> OpenPrivateFolder(const std::string& path,
                                                           bool create) override;
  // A second name of the file this service holds locked, made where the lock was taken and
  // checked to be the file locked; the folder is not synced.
  Result<bool> LinkInto(const std::string& path, PrivateFolder& folder,
                        const std::string& name) override;
#endif
  bool SameFile(const std::string& a, const std::string& b) override;
  std::string ResolvedPath(const std::string& path) override;
  Result<void> CreateFolders(const std::string& path) override;
  Result<std::vector<std::string>> ListFolder(const std::string& path) override;

  // What Lock tells while another program holds the file: `waiting` at once and then about
  // every 50 ms (false stops the wait), and `over` once the wait has ended either way.
  struct LockWaiting {
    std::function<bool(const std::string& path)> waiting;
    std::function<void()> over;
  };
  // How long Lock waits for another program that holds the file: 10 seconds unless set.
  void SetLockWait(std::chrono::milliseconds limit, LockWaiting whileWaiting = {});

 private:
  struct Held;
#if defined(__unix__) || defined(__APPLE__)
  Result<int> OpenForReading(const std::string& path, struct stat& st);
  Result<void> Write(const std::string& path, const Bytes& data, bool onlyNew,
                     const std::function<Result<void>()>& ready = {});
#endif
  // Each file this service holds locked, by the path as given: where the lock was taken (its
  // folder's descriptor and name), the file the name must lead to, and the descriptors whose
  // locks go with it.
  std::map<std::string, std::unique_ptr<Held>> held_;
  std::chrono::milliseconds lockWait_{10000};
  LockWaiting whileWaiting_;
};

// A file-size limit (SIGXFSZ) and a closed pipe (SIGPIPE) end a program by default, in the
// middle of a write; ignored, they come back as failed calls that are reported. Both programs
// call this first.
void IgnoreSignalsThatEndAWrite();

}  // namespace satchelry
