// The file service that keeps a version before each replace.

#include "history/historyfileservice.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <future>
#include <limits>
#include <string_view>

#include "history/history.h"
#include "history/parts.h"
#include "history/sha256.h"

namespace satchelry {
using namespace parts;

Result<Bytes> HistoryFileService::ReadAll(const std::string& path) {
  auto bytes = inner_.ReadAll(path);
  // What is read under a lock of this service is what the write that follows replaces.
  if (const auto held = locked_.find(path);
      bytes && held != locked_.end() && history_.Settings().enabled) {
    held->second.read = DigestOf(*bytes);
  }
  return bytes;
}

Result<FileLock> HistoryFileService::Lock(const std::string& path) {
  auto lock = inner_.Lock(path);
  if (!lock) return lock;
  ++locked_[path].held;
  auto inner = std::make_shared<FileLock>(std::move(*lock));
  return FileLock([this, path, inner]() mutable {
    if (--locked_[path].held == 0) locked_.erase(path);
    inner.reset();
  });
}

Result<void> HistoryFileService::ReplaceFile(const std::string& path, const Bytes& data) {
  return ReplaceKeeping(path, data, {}, kUnnamedWrite);
}

Result<void> HistoryFileService::ReplaceFileAfter(const std::string& path, const Bytes& data,
                                                  const std::function<Result<void>()>& ready) {
  return ReplaceKeeping(path, data, ready, kUnnamedWrite);
}

Result<void> HistoryFileService::ReplaceKeeping(const std::string& path, const Bytes& data,
                                                const std::function<Result<void>()>& ready,
                                                const std::string& words) {
  if (!history_.Settings().enabled) return inner_.ReplaceFileAfter(path, data, ready);
  auto exists = inner_.Probe(path);
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) return inner_.ReplaceFileAfter(path, data, ready);
  // The hash of a large result is made beside the read of what it replaces.
  constexpr std::size_t kLarge = 1024 * 1024;
  std::future<Digest> afterLater;
  std::optional<Digest> after;
  if (data.size() >= kLarge) {
    afterLater = std::async(std::launch::async, [&data] { return DigestOf(data); });
  } else {
    after = DigestOf(data);
  }
  std::optional<Digest> before;
  if (const auto held = locked_.find(path); held != locked_.end()) before = held->second.read;
  if (!before) {
    Sha256 hash;
    auto size =
        inner_.ReadPieces(path, [&](std::span<const std::uint8_t> piece) { hash.Add(piece); });
    if (!size) {
      if (afterLater.valid()) afterLater.wait();
      return std::unexpected(size.error());
    }
    before = Digest{*size, hash.Hex()};
  }
  if (!after) after = afterLater.get();
  if (*before == *after) return inner_.ReplaceFileAfter(path, data, ready);  // nothing to take back
  auto kept = history_.Keep(path, *before, *after, words);
  if (!kept) return std::unexpected(kept.error());
  // The version is made durable once the new file is, just before it takes the old one's
  // place: one journal commit can carry both.
  auto written = inner_.ReplaceFileAfter(path, data, [&]() -> Result<void> {
    if (auto synced = kept->Sync(path); !synced) return synced;
    return ready ? ready() : Result<void>{};
  });
  if (!written) history_.Forget();
  history_.Changed(path);
  // The next write under this lock replaces what this one left, or, unsure, reads it.
  if (const auto held = locked_.find(path); held != locked_.end()) {
    held->second.read = written ? std::optional<Digest>(*after) : std::nullopt;
  }
  return written;
}

}  // namespace satchelry
