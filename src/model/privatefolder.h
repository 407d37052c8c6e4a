#pragma once

// A folder that only the user running the program can change, opened once and checked: its
// owner is that user, neither its group nor others may write in it, and it is no link. Every
// entry is reached through the one open folder, never through a link, and is written whole
// or not at all (a new file under an unguessable name, synced, then renamed into place).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/record.h"

namespace satchelry {

// What an entry is, without following a link.
struct EntryStatus {
  bool regular = false;  // a regular file (not a link, folder, FIFO, ...)
  bool own = false;      // owned by the user running the program
  std::uint64_t size = 0;
};

class PrivateFolder {
 public:
  virtual ~PrivateFolder() = default;

  // The folder's path, for messages.
  [[nodiscard]] virtual const std::string& Path() const = 0;
  // The folder `name` in this one, checked as this one was; made (mode 0700) where it is
  // missing and `create` is set, none where it is missing otherwise.
  [[nodiscard]] virtual Result<std::unique_ptr<PrivateFolder>> Folder(const std::string& name,
                                                                      bool create) = 0;

  // Checks again that the folder opened is still this user's alone; false where it has been
  // removed since.
  [[nodiscard]] virtual Result<bool> StillTrusted() = 0;
  // The names of the entries, without "." and "..".
  [[nodiscard]] virtual Result<std::vector<std::string>> Names() = 0;
  // None where no entry has that name.
  [[nodiscard]] virtual Result<std::optional<EntryStatus>> Status(const std::string& name) = 0;
  // The bytes of a regular file of this user's (of anyone's with `anyOwner`), at most `limit`
  // of them; a link or any other kind of entry is refused.
  [[nodiscard]] virtual Result<Bytes> Read(const std::string& name, std::uint64_t limit,
                                           bool anyOwner) = 0;
  // Reads such a file a piece at a time, in order, holding no copy of the whole.
  [[nodiscard]] virtual Result<std::uint64_t> ReadPieces(
      const std::string& name, bool anyOwner,
      const std::function<void(std::span<const std::uint8_t>)>& each) = 0;

  // Creates or replaces the entry with exactly `data`, never writing through what the name
  // held before; with `synced`, the entry and the folder are synced, else the caller syncs the
  // folder (Sync) and the entry's bytes may be lost in a power cut.
  [[nodiscard]] virtual Result<void> Write(const std::string& name, const Bytes& data,
                                           bool synced) = 0;
  // As Write, where no entry of that name exists; an existing one is kDestinationExists.
  [[nodiscard]] virtual Result<void> Create(const std::string& name, const Bytes& data,
                                            bool synced) = 0;
  // Gives the entry `existing` the second name `name`, where no entry has that name; the
  // caller syncs the folder.
  [[nodiscard]] virtual Result<void> Link(const std::string& existing, const std::string& name) = 0;
  // Removes the entry, which may be missing.
  [[nodiscard]] virtual Result<void> Remove(const std::string& name) = 0;
  // Makes the folder's entries, as they stand, durable.
  [[nodiscard]] virtual Result<void> Sync() = 0;
};

}  // namespace satchelry
