#pragma once

// The file service every command writes through: before each replace of an existing file it
// keeps the version the replace is about to take away.

#include <map>
#include <optional>
#include <string>

#include "history/history.h"
#include "model/fileservice.h"

namespace satchelry {

class NamedWrites;

// What a version is kept under when its write names none.
inline constexpr const char* kUnnamedWrite = "A write";

// A file service that keeps, before each replace of an existing file, the version it is about
// to replace. The callers hold the file's lock from their read to the replace, and the version
// is kept under it: what they read of the file under the lock is the version's, so that it is
// not read again. Everything else is passed on. A write made straight through it is kept as
// "A write"; a command writes through Named, under its own words.
class HistoryFileService : public ForwardingFileService {
 public:
  HistoryFileService(FileService& inner, History& history)
      : ForwardingFileService(inner), history_(history) {}

  History& history() { return history_; }
  // This service, with every version its writes keep named `words`.
  NamedWrites Named(std::string words);

  Result<Bytes> ReadAll(const std::string& path) override;
  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override;
  Result<void> ReplaceFileAfter(const std::string& path, const Bytes& data,
                                const std::function<Result<void>()>& ready) override;
  Result<FileLock> Lock(const std::string& path) override;
  // The replace, its version kept under `words`.
  Result<void> ReplaceKeeping(const std::string& path, const Bytes& data,
                              const std::function<Result<void>()>& ready, const std::string& words);

 private:
  History& history_;
  // The files locked through this service, each with how many locks of it are held and the
  // digest of what was last read of it under them.
  struct Locked {
    int held = 0;
    std::optional<Digest> read;
  };
  std::map<std::string, Locked> locked_;
};

// The history's file service for one command: its writes' versions carry the command's words.
class NamedWrites : public ForwardingFileService {
 public:
  // Forwards to the history's service, not past it: `tracked` is named as a plain service, or
  // the copy constructor would be chosen and take the history's own inner service.
  NamedWrites(HistoryFileService& tracked, std::string words)
      : ForwardingFileService(static_cast<FileService&>(tracked)),
        tracked_(tracked),
        words_(std::move(words)) {}
  NamedWrites(const NamedWrites&) = delete;
  NamedWrites& operator=(const NamedWrites&) = delete;

  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override {
    return tracked_.ReplaceKeeping(path, data, {}, words_);
  }
  Result<void> ReplaceFileAfter(const std::string& path, const Bytes& data,
                                const std::function<Result<void>()>& ready) override {
    return tracked_.ReplaceKeeping(path, data, ready, words_);
  }

 private:
  HistoryFileService& tracked_;
  std::string words_;
};

inline NamedWrites HistoryFileService::Named(std::string words) {
  return NamedWrites(*this, std::move(words));
}

}  // namespace satchelry
