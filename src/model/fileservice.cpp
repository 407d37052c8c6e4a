/*
 * Builds checked file operations on top of ReplaceFile, ReadAll and Exists. The atomic writes
 * share one path: refuse data too large to read back, write it, then compare the file with what
 * was meant to be written. An error from before the write is passed on as it is, while
 * kUnconfirmed from ReadBack means the write itself had reported success. The remaining methods
 * give plain answers for files without locks, links, private folders or partial reads.
 */
#include "model/fileservice.h"

#include <algorithm>
#include <system_error>

namespace satchelry {

namespace {

std::unexpected<Error> TooLargeToCheck(const std::string& path, std::size_t size) {
  return Fail(ErrorCode::kRefused,
              "\"" + path + "\" was not written: it would hold " + std::to_string(size) +
                  " bytes, more than the " + std::to_string(kMaxReadSize / (1024 * 1024)) +
                  " MiB this editor can read back, so it could not be checked or opened again.");
}

}  // namespace

Result<void> FileService::CreateAtomically(const std::string& path, const Bytes& data) {
  // Tested before anything is written, so a refusal for size leaves the disk as it was.
  if (data.size() > kMaxReadSize) return TooLargeToCheck(path, data.size());
  if (auto created = CreateFile(path, data); !created) return created;
  return ReadBack(path, data);
}

Result<void> FileService::CreateFile(const std::string& path, const Bytes& data) {
  if (Exists(path)) return Fail(ErrorCode::kDestinationExists, "\"" + path + "\" already exists.");
  return ReplaceFile(path, data);
}

Result<void> FileService::ReplaceAtomically(const std::string& path, const Bytes& data) {
  return ReplaceAtomicallyAfter(path, data, {});
}

// `ready` runs after the size check and before the write; when it fails, its error is returned and
// the file is not replaced.
Result<void> FileService::ReplaceAtomicallyAfter(const std::string& path, const Bytes& data,
                                                 const std::function<Result<void>()>& ready) {
  if (data.size() > kMaxReadSize) return TooLargeToCheck(path, data.size());
  if (auto replaced = ReplaceFileAfter(path, data, ready); !replaced) return replaced;
  return ReadBack(path, data);
}

Result<void> FileService::ReplaceFileAfter(const std::string& path, const Bytes& data,
                                           const std::function<Result<void>()>& ready) {
  // An empty function, as ReplaceAtomically passes, means there is no step to run; calling it
  // would throw.
  if (ready) {
    if (auto done = ready(); !done) return done;
  }
  return ReplaceFile(path, data);
}

Result<void> FileService::ReplaceOrCreate(const std::string& path, const Bytes& data) {
  // CreateFile tests for the file again, so one that has appeared by then is reported as existing
  // and not replaced.
  if (!Exists(path)) return CreateAtomically(path, data);
  // Held in a local so that it lasts through both the write and the read-back.
  auto lock = Lock(path);
  if (!lock) return std::unexpected(lock.error());
  return ReplaceAtomically(path, data);
}

Result<void> FileService::ReadBack(const std::string& path, const Bytes& data) {
  // A write can be reported done and still not have reached the file; only reading it back
  // shows what a later open will find.
  auto differ = FirstDifference(path, data);
  // Three outcomes are nested here: an error when the file cannot be read, an empty optional when
  // it matches, and otherwise the offset of the first differing byte.
  if (!differ) {
    return Fail(ErrorCode::kUnconfirmed, "\"" + path +
                                             "\" was replaced but cannot be read "
                                             "back to check it. " +
                                             differ.error().message);
  }
  if (*differ) {
    return Fail(ErrorCode::kUnconfirmed,
                "\"" + path + "\" was replaced but does not read back as written (from byte " +
                    std::to_string(**differ) + " on); check the disk.");
  }
  return {};
}

Result<std::optional<std::size_t>> FileService::FirstDifference(const std::string& path,
                                                                const Bytes& data) {
  auto written = ReadAll(path);
  if (!written) return std::unexpected(written.error());
  if (*written == data) return std::nullopt;
  // Stops at the end of the shorter side, so a file cut to 10 of 12 bytes gives 10.
  const auto differ = std::mismatch(written->begin(), written->end(), data.begin(), data.end());
  return static_cast<std::size_t>(differ.first - written->begin());
}

// Succeeds for any path with a default FileLock, so the lock step of ReplaceOrCreate does not fail
// here.
Result<FileLock> FileService::Lock(const std::string&) { return FileLock{}; }

Result<bool> FileService::Probe(const std::string& path) { return Exists(path); }

// Hands over the whole file as one piece, so `each` runs once even for an empty file and not at
// all when the read fails. The span is valid only during that call.
Result<std::uint64_t> FileService::ReadPieces(
    const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& each) {
  auto all = ReadAll(path);
  if (!all) return std::unexpected(all.error());
  each(*all);
  return all->size();
}

Result<std::unique_ptr<PrivateFolder>> FileService::OpenPrivateFolder(const std::string& path,
                                                                      bool) {
  return Fail(ErrorCode::kFileAccess,
              "The folder \"" + path + "\" cannot be kept private on these files.");
}

// False without an error: nothing was linked, and the caller can tell this from a failure.
Result<bool> FileService::LinkInto(const std::string&, PrivateFolder&, const std::string&) {
  return false;
}

// Head and tail are cut independently and may overlap: of 10 bytes, a head of 8 and a tail from 6
// share bytes 6 and 7.
Result<FileEnds> FileService::ReadEnds(const std::string& path, std::size_t headSize,
                                       std::size_t tailFrom) {
  auto all = ReadAll(path);
  if (!all) return std::unexpected(all.error());
  FileEnds ends;
  ends.size = all->size();
  ends.head.assign(all->begin(),
                   all->begin() + static_cast<std::ptrdiff_t>(std::min(headSize, all->size())));
  // A tail that would start at or past the end stays empty.
  if (tailFrom < all->size()) {
    ends.tail.assign(all->begin() + static_cast<std::ptrdiff_t>(tailFrom), all->end());
  }
  return ends;
}

}  // namespace satchelry
