#include "history/history.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string_view>

#include "history/sha256.h"

namespace satchelry {
namespace {

constexpr std::string_view kMagic = "Satchelry version 1";
constexpr std::string_view kVersionSuffix = ".version";
constexpr std::string_view kAfterSuffix = ".after";
// The writes taken back, in the order they were: the last one is the next to write again.
constexpr std::string_view kRedoName = "redo";
// No header comes near this: a path, an operation and a few numbers.
constexpr std::size_t kHeaderRoom = 16384;

std::string NumberName(unsigned number) {
  char name[16];
  std::snprintf(name, sizeof name, "%06u", number);
  return name;
}

std::optional<unsigned> ParseNumber(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The number of a version file's name, "000012.version".
std::optional<unsigned> VersionNumberOf(std::string_view name) {
  if (name.size() <= kVersionSuffix.size() || !name.ends_with(kVersionSuffix)) return std::nullopt;
  return ParseNumber(name.substr(0, name.size() - kVersionSuffix.size()));
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#if defined(_WIN32)
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

// A header holds one value a line: a line break or another control character in a path or
// an operation is shown as "?".
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

Bytes HeaderBytes(const Version& v) {
  const std::string text = std::string(kMagic) + "\nnumber " + std::to_string(v.number) + "\ntime " + v.time +
                           "\npath " + OneLine(v.path) + "\noperation " + OneLine(v.operation) + "\nbefore " +
                           std::to_string(v.beforeSize) + " " + v.beforeHash + "\nafter " +
                           std::to_string(v.afterSize) + " " + v.afterHash + "\n\n";
  return Bytes(text.begin(), text.end());
}

// The version a header describes and where its bytes begin; none for a damaged header.
std::optional<std::pair<Version, std::size_t>> ParseHeader(const Bytes& head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  const std::size_t end = text.find("\n\n");
  if (end == std::string_view::npos) return std::nullopt;
  Version v;
  bool magic = false;
  bool before = false;
  bool after = false;
  std::size_t at = 0;
  while (at < end) {
    const std::size_t eol = text.find('\n', at);
    const std::string_view line = text.substr(at, eol - at);
    at = eol + 1;
    if (line == kMagic) {
      magic = true;
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, space);
    const std::string_view value = line.substr(space + 1);
    const auto sizeAndHash = [&](std::uint64_t& size, std::string& hash) {
      const std::size_t gap = value.find(' ');
      if (gap == std::string_view::npos) return false;
      const auto [stop, error] = std::from_chars(value.data(), value.data() + gap, size);
      hash = std::string(value.substr(gap + 1));
      return error == std::errc() && stop == value.data() + gap && hash.size() == 64;
    };
    if (key == "number") {
      const auto n = ParseNumber(value);
      if (!n) return std::nullopt;
      v.number = *n;
    } else if (key == "time") {
      v.time = value;
    } else if (key == "path") {
      v.path = value;
    } else if (key == "operation") {
      v.operation = value;
    } else if (key == "before") {
      before = sizeAndHash(v.beforeSize, v.beforeHash);
    } else if (key == "after") {
      after = sizeAndHash(v.afterSize, v.afterHash);
    }
  }
  if (!magic || !before || !after) return std::nullopt;
  return std::pair{v, end + 2};
}

std::unexpected<Error> NotKept(const std::string& path, const Error& why) {
  return Fail(ErrorCode::kFileAccess,
              "\"" + path + "\" was not written: the version it would replace could not be kept in its "
              "history. " + why.message + " Turn the history off (Options > Configuration, or --no-history) "
              "to write without it.");
}

std::string Quoted(const Version& v) { return "\"" + v.operation + "\""; }

}  // namespace

std::string DefaultHistoryFolder(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return std::string(xdgStateHome) + "/satchelry/history";
  return std::string(home != nullptr ? home : "") + "/.local/state/satchelry/history";
}

History::History(FileService& files, HistorySettings settings) : files_(files), settings_(std::move(settings)) {}

std::string History::FolderOf(const std::string& resolved) {
  return settings_.folder + "/" + Sha256Hex({reinterpret_cast<const std::uint8_t*>(resolved.data()), resolved.size()})
                                      .substr(0, 32);
}

namespace {

// The redo stack as the folder holds it; an empty one where it has none.
Result<std::vector<unsigned>> ReadRedo(FileService& files, const std::string& folder) {
  const std::string path = folder + "/" + std::string(kRedoName);
  std::vector<unsigned> numbers;
  if (!files.Exists(path)) return numbers;
  auto bytes = files.ReadAll(path);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    if (const auto n = ParseNumber(text.substr(at, end - at))) numbers.push_back(*n);
    at = end + 1;
  }
  return numbers;
}

Result<void> WriteRedo(FileService& files, const std::string& folder, const std::vector<unsigned>& numbers) {
  std::string text;
  for (const unsigned n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
  return files.ReplaceAtomically(folder + "/" + std::string(kRedoName), Bytes(text.begin(), text.end()));
}

// The newest version not taken back.
const Version* NewestDone(const std::vector<Version>& oldestFirst) {
  for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) {
    if (!it->undone) return &*it;
  }
  return nullptr;
}

}  // namespace

Result<History::Listing> History::Read(const std::string& folder) {
  std::vector<Version> versions;
  if (!files_.Exists(folder)) return Listing{};
  auto names = files_.ListFolder(folder);
  if (!names) return std::unexpected(names.error());
  auto redo = ReadRedo(files_, folder);
  if (!redo) return std::unexpected(redo.error());
  for (const std::string& name : *names) {
    const auto number = VersionNumberOf(name);
    if (!number) continue;
    auto ends = files_.ReadEnds(folder + "/" + name, kHeaderRoom, std::numeric_limits<std::size_t>::max());
    if (!ends) return std::unexpected(ends.error());
    auto parsed = ParseHeader(ends->head);
    if (!parsed || parsed->first.number != *number) continue;  // not one of ours, or damaged
    parsed->first.undone = std::find(redo->begin(), redo->end(), *number) != redo->end();
    versions.push_back(std::move(parsed->first));
  }
  std::sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) { return a.number < b.number; });
  return Listing{std::move(versions), std::move(*redo)};
}

std::optional<std::string> History::Expected(const std::vector<Version>& oldestFirst) {
  if (const Version* done = NewestDone(oldestFirst)) return done->afterHash;
  if (!oldestFirst.empty()) return oldestFirst.front().beforeHash;
  return std::nullopt;
}

Result<Version> History::Keep(const std::string& path, const Bytes& before, const Bytes& after,
                              const std::string& operation) {
  const std::string resolved = files_.ResolvedPath(path);
  const std::string folder = FolderOf(resolved);
  if (auto made = files_.CreateFolders(folder); !made) return NotKept(path, made.error());
  auto names = files_.ListFolder(folder);
  if (!names) return NotKept(path, names.error());
  std::vector<unsigned> numbers;
  for (const std::string& name : *names) {
    if (const auto n = VersionNumberOf(name)) numbers.push_back(*n);
  }
  std::sort(numbers.begin(), numbers.end());

  Version v;
  v.number = numbers.empty() ? 1 : numbers.back() + 1;
  v.time = Now();
  v.path = resolved;
  v.operation = operation;
  v.beforeSize = before.size();
  v.beforeHash = Sha256Hex(before);
  v.afterSize = after.size();
  v.afterHash = Sha256Hex(after);
  Bytes entry = HeaderBytes(v);
  entry.insert(entry.end(), before.begin(), before.end());
  if (auto kept = files_.CreateAtomically(folder + "/" + NumberName(v.number) + std::string(kVersionSuffix), entry);
      !kept) {
    return NotKept(path, kept.error());
  }
  // The oldest go once the new one is safe; one that cannot be removed stays, and is tried
  // again at the next write.
  const std::size_t keep = std::max<std::size_t>(settings_.keep, 1);
  for (std::size_t i = 0; numbers.size() - i + 1 > keep && i < numbers.size(); ++i) {
    const std::string stem = folder + "/" + NumberName(numbers[i]);
    if (files_.Exists(stem + std::string(kAfterSuffix))) (void)files_.Remove(stem + std::string(kAfterSuffix));
    (void)files_.Remove(stem + std::string(kVersionSuffix));
  }
  if (changed_) changed_(path);
  return v;
}

Result<std::vector<Version>> History::Versions(const std::string& path) {
  auto listed = Read(FolderOf(files_.ResolvedPath(path)));
  if (!listed) return std::unexpected(listed.error());
  std::reverse(listed->versions.begin(), listed->versions.end());
  return std::move(listed->versions);
}

namespace {

// The version Redo writes again: the last one taken back, while no write has come after it.
std::optional<Version> RedoOf(const std::vector<Version>& oldestFirst, const std::vector<unsigned>& redo) {
  if (redo.empty()) return std::nullopt;
  const Version* done = NewestDone(oldestFirst);
  const unsigned last = redo.back();
  if (done != nullptr && done->number > last) return std::nullopt;
  for (const Version& v : oldestFirst) {
    if (v.number == last) return v;
  }
  return std::nullopt;
}

}  // namespace

Result<History::Next> History::NextWrites(const std::string& path) {
  auto listed = Read(FolderOf(files_.ResolvedPath(path)));
  if (!listed) return std::unexpected(listed.error());
  const Version* done = NewestDone(listed->versions);
  return Next{done != nullptr ? std::optional<Version>(*done) : std::nullopt, RedoOf(listed->versions, listed->redo)};
}

Result<std::optional<Version>> History::NextUndo(const std::string& path) {
  auto next = NextWrites(path);
  if (!next) return std::unexpected(next.error());
  return next->undo;
}

Result<std::optional<Version>> History::NextRedo(const std::string& path) {
  auto next = NextWrites(path);
  if (!next) return std::unexpected(next.error());
  return next->redo;
}

namespace {

// The bytes a version's file holds after its header: those its write replaced.
Result<Bytes> BytesBefore(FileService& files, const std::string& versionPath, const Version& v) {
  auto entry = files.ReadAll(versionPath);
  if (!entry) return std::unexpected(entry.error());
  const auto parsed = ParseHeader(*entry);
  if (!parsed || entry->size() - parsed->second != v.beforeSize ||
      Sha256Hex(std::span(*entry).subspan(parsed->second)) != v.beforeHash) {
    return Fail(ErrorCode::kBadRecord, "The history's copy \"" + versionPath + "\" is damaged; nothing was written.");
  }
  return Bytes(entry->begin() + static_cast<std::ptrdiff_t>(parsed->second), entry->end());
}

}  // namespace

Result<History::Held> History::Hold(const std::string& path) {
  auto lock = files_.Lock(path);
  if (!lock) return std::unexpected(lock.error());
  const std::string folder = FolderOf(files_.ResolvedPath(path));
  auto listed = Read(folder);
  if (!listed) return std::unexpected(listed.error());
  auto now = files_.ReadAll(path);
  if (!now) return std::unexpected(now.error());
  return Held{std::move(*lock), folder, std::move(listed->versions), std::move(listed->redo), std::move(*now)};
}

Result<Version> History::Undo(const std::string& path) {
  auto held = Hold(path);
  if (!held) return std::unexpected(held.error());
  const auto& [lock, folder, versions, redoStack, now] = *held;
  std::vector<unsigned> redo = redoStack;
  const Version* done = NewestDone(versions);
  if (done == nullptr) return Fail(ErrorCode::kRefused, "There is nothing to undo in \"" + path + "\".");
  const Version v = *done;
  if (Sha256Hex(now) != v.afterHash) {
    return Fail(ErrorCode::kChangedOnDisk, "\"" + path + "\" changed since this editor wrote it (the game may have "
                                           "saved it); nothing was undone.");
  }
  const std::string stem = folder + "/" + NumberName(v.number);
  auto before = BytesBefore(files_, stem + std::string(kVersionSuffix), v);
  if (!before) return std::unexpected(before.error());
  // What the write left is kept first, so that the write can be redone.
  if (auto kept = files_.ReplaceAtomically(stem + std::string(kAfterSuffix), now); !kept) {
    return std::unexpected(kept.error());
  }
  if (auto written = files_.ReplaceAtomically(path, *before); !written) return std::unexpected(written.error());
  redo.push_back(v.number);
  auto noted = WriteRedo(files_, folder, redo);
  if (changed_) changed_(path);
  if (!noted) {
    return Fail(ErrorCode::kUnconfirmed, "\"" + path + "\" is back as it was before " + Quoted(v) +
                                             ", but its history could not note it. " + noted.error().message);
  }
  return v;
}

Result<Version> History::Redo(const std::string& path) {
  auto held = Hold(path);
  if (!held) return std::unexpected(held.error());
  const auto& [lock, folder, versions, redoStack, now] = *held;
  std::vector<unsigned> redo = redoStack;
  const auto next = RedoOf(versions, redo);
  if (!next) return Fail(ErrorCode::kRefused, "There is nothing to redo in \"" + path + "\".");
  if (Sha256Hex(now) != next->beforeHash) {
    return Fail(ErrorCode::kChangedOnDisk, "\"" + path + "\" changed since this editor took back " + Quoted(*next) +
                                               " (the game may have saved it); nothing was redone.");
  }
  const std::string afterPath = folder + "/" + NumberName(next->number) + std::string(kAfterSuffix);
  auto after = files_.ReadAll(afterPath);
  if (!after) return std::unexpected(after.error());
  if (Sha256Hex(*after) != next->afterHash) {
    return Fail(ErrorCode::kBadRecord, "The history's copy \"" + afterPath + "\" is damaged; nothing was redone.");
  }
  if (auto written = files_.ReplaceAtomically(path, *after); !written) return std::unexpected(written.error());
  redo.pop_back();
  auto noted = WriteRedo(files_, folder, redo);
  if (changed_) changed_(path);
  if (!noted) {
    return Fail(ErrorCode::kUnconfirmed, "\"" + path + "\" holds " + Quoted(*next) +
                                             " again, but its history could not note it. " + noted.error().message);
  }
  return *next;
}

Result<Version> History::Restore(const std::string& path, unsigned number) {
  auto held = Hold(path);
  if (!held) return std::unexpected(held.error());
  const auto& [lock, folder, versions, redo, now] = *held;
  const auto chosen = std::find_if(versions.begin(), versions.end(), [&](const Version& v) { return v.number == number; });
  if (chosen == versions.end()) {
    return Fail(ErrorCode::kRefused, "The history of \"" + path + "\" holds no version " + std::to_string(number) + ".");
  }
  if (Sha256Hex(now) != Expected(versions)) {
    return Fail(ErrorCode::kChangedOnDisk, "\"" + path + "\" changed since this editor wrote it (the game may have "
                                           "saved it); nothing was restored.");
  }
  auto before = BytesBefore(files_, folder + "/" + NumberName(number) + std::string(kVersionSuffix), *chosen);
  if (!before) return std::unexpected(before.error());
  const std::string operation = "Restore version " + std::to_string(number) + ", from before " + Quoted(*chosen);
  auto kept = settings_.enabled ? Keep(path, now, *before, operation) : Result<Version>(Version{});
  if (!kept) return std::unexpected(kept.error());
  if (now != *before) {
    if (auto written = files_.ReplaceAtomically(path, *before); !written) return std::unexpected(written.error());
  }
  return *kept;
}

Result<void> HistoryFileService::ReplaceFile(const std::string& path, const Bytes& data) {
  if (history_.Settings().enabled && inner_.Exists(path)) {
    auto before = inner_.ReadAll(path);
    if (!before) return std::unexpected(before.error());
    if (*before == data) return inner_.ReplaceFile(path, data);  // nothing to take back
    if (auto kept = history_.Keep(path, *before, data, operation_); !kept) return std::unexpected(kept.error());
  }
  return inner_.ReplaceFile(path, data);
}

}  // namespace satchelry
