#pragma once

// The private folder on POSIX systems: one open descriptor of a checked folder, every entry
// reached relative to it without following links.

#if defined(__unix__) || defined(__APPLE__)

#include <sys/stat.h>

#include <memory>
#include <string>

#include "model/privatefolder.h"

namespace satchelry {

class PosixPrivateFolder : public PrivateFolder {
 public:
  PosixPrivateFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixPrivateFolder() override;
  PosixPrivateFolder(const PosixPrivateFolder&) = delete;
  PosixPrivateFolder& operator=(const PosixPrivateFolder&) = delete;

  // The folder's descriptor, for a service that links a file into it.
  int fd() const { return fd_; }

  const std::string& Path() const override { return path_; }
  Result<std::unique_ptr<PrivateFolder>> Folder(const std::string& name, bool create) override;
  Result<bool> StillTrusted() override;
  Result<std::vector<std::string>> Names() override;
  Result<std::optional<EntryStatus>> Status(const std::string& name) override;
  Result<Bytes> Read(const std::string& name, std::uint64_t limit, bool anyOwner) override;
  Result<std::uint64_t> ReadPieces(
      const std::string& name, bool anyOwner,
      const std::function<void(std::span<const std::uint8_t>)>& each) override;
  Result<void> Write(const std::string& name, const Bytes& data, bool synced) override;
  Result<void> Create(const std::string& name, const Bytes& data, bool synced) override;
  Result<void> Link(const std::string& existing, const std::string& name) override;
  Result<void> Remove(const std::string& name) override;
  Result<void> Sync() override;

  // Gives the entry `temporary` the name `name`: over an entry of that name, or only where
  // there is none. The folder is not synced.
  Result<void> Place(const std::string& temporary, const std::string& name, bool replace);
  // A name no other entry has, for a file about to be put into place.
  static std::string TemporaryName();

 private:
  Result<int> OpenEntry(const std::string& name, bool anyOwner, struct stat& st);
  Result<void> WriteEntry(const std::string& name, const Bytes& data, bool replace, bool synced);

  int fd_;
  std::string path_;
};

// Opens the folder at the absolute `path` and checks it: this user's own, writable by nobody
// else, no link. With `create`, what is missing of the path is made, each folder 0700 whatever
// the umask; without it a missing folder gives none.
Result<std::unique_ptr<PrivateFolder>> OpenPosixPrivateFolder(const std::string& path, bool create);

}  // namespace satchelry

#endif
