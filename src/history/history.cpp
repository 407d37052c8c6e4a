#include "history/history.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <future>
#include <limits>
#include <string_view>

#include "history/sha256.h"

namespace satchelry {
namespace {

// A version of the first kind holds its header and the bytes it replaced in one file; one of
// the second holds its header alone, and the bytes are in `.before` beside it (often the
// replaced file itself, under a second name).
constexpr std::string_view kMagicWithBytes = "Satchelry version 1";
constexpr std::string_view kMagic = "Satchelry version 2";
constexpr std::string_view kVersionSuffix = ".version";
constexpr std::string_view kBeforeSuffix = ".before";
constexpr std::string_view kAfterSuffix = ".after";
constexpr std::string_view kTemporaryPrefix = ".tmp-";
// The writes taken back, in the order they were: the last one is the next to write again.
constexpr std::string_view kRedoName = "redo";
// No header comes near this: a path, an operation and a few numbers.
constexpr std::size_t kHeaderRoom = 16384;

std::string NumberName(std::uint64_t number) {
  char name[24];
  std::snprintf(name, sizeof name, "%06llu", static_cast<unsigned long long>(number));
  return name;
}

std::string Entry(std::uint64_t number, std::string_view suffix) { return NumberName(number) + std::string(suffix); }

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The number of a version file's name, "000012.version".
std::optional<std::uint64_t> VersionNumberOf(std::string_view name) {
  if (name.size() <= kVersionSuffix.size() || !name.ends_with(kVersionSuffix)) return std::nullopt;
  return ParseNumber(name.substr(0, name.size() - kVersionSuffix.size()));
}

std::string Now() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(now - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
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

struct Header {
  Version version;
  bool bytesInside = false;  // the first kind: the bytes follow the header
  std::size_t length = 0;    // where the bytes begin, for the first kind
};

// The version a header describes; none for a damaged header.
std::optional<Header> ParseHeader(const Bytes& head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  const std::size_t end = text.find("\n\n");
  if (end == std::string_view::npos) return std::nullopt;
  Header h;
  Version& v = h.version;
  bool magic = false;
  bool number = false;
  bool before = false;
  bool after = false;
  std::size_t at = 0;
  while (at < end) {
    const std::size_t eol = text.find('\n', at);
    const std::string_view line = text.substr(at, eol - at);
    at = eol + 1;
    if (at == 1 + line.size() && (line == kMagic || line == kMagicWithBytes)) {
      magic = true;
      h.bytesInside = line == kMagicWithBytes;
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
      number = true;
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
  if (!magic || !number || !before || !after) return std::nullopt;
  h.length = end + 2;
  return h;
}

std::unexpected<Error> NotKept(const std::string& path, const Error& why) {
  return Fail(ErrorCode::kFileAccess,
              "\"" + path + "\" was not written: the version it would replace could not be kept in its "
              "history. " + why.message + " Turn the history off (Options > Configuration, or --no-history) "
              "to write without it.");
}

// A folder or entry of the history that is not the user's own: nothing is read from it or
// written through it. `undone` is what did not happen ("written", "undone").
std::unexpected<Error> NotTrusted(const Error& why, const std::string& undone) {
  const std::size_t line = why.message.find('\n');
  const std::string problem = why.message.substr(0, line);
  const std::string fix = line == std::string::npos ? "Fix it" : why.message.substr(line + 1);
  return Fail(ErrorCode::kUntrusted, "The history folder " + problem + "; nothing was " + undone + ". " + fix +
                                         (undone == "written" ? " or turn the history off." : "."));
}

std::string Quoted(const Version& v) { return "\"" + v.operation + "\""; }

std::unexpected<Error> Damaged(const std::string& path, const Version& v, const std::string& damage,
                               const std::string& undone) {
  return Fail(ErrorCode::kBadRecord, "Version " + std::to_string(v.number) + " of \"" + path + "\" is damaged (" +
                                         damage + "); nothing was " + undone + ".");
}

// The history's own failures leave the file as it was: they are never "unconfirmed", which
// says that the file itself was replaced.
std::unexpected<Error> HistoryFailure(const Error& why) { return Fail(ErrorCode::kFileAccess, why.message); }

std::string EndsAt(std::uint64_t size, std::uint64_t expected) {
  return "it ends at byte " + std::to_string(size) + " of " + std::to_string(expected);
}

// The redo stack as the folder holds it; an empty one where it has none, or where its entry
// is not a file of the user's (it is then written anew at the next undo).
std::vector<std::uint64_t> ReadRedo(PrivateFolder& folder) {
  std::vector<std::uint64_t> numbers;
  auto bytes = folder.Read(std::string(kRedoName), kHeaderRoom, false);
  if (!bytes) return numbers;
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

// A failure to note the stack is not reported: the next look sees from the file's hash where
// it stands.
void WriteRedo(PrivateFolder& folder, const std::vector<std::uint64_t>& numbers) {
  std::string text;
  for (const std::uint64_t n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
  (void)folder.Write(std::string(kRedoName), Bytes(text.begin(), text.end()));
}

// One version as its entries hold it: its header, and whether its bytes are all there.
Version ReadVersion(PrivateFolder& folder, std::uint64_t number, const std::string& resolved) {
  Version v;
  v.number = number;
  const std::string name = Entry(number, kVersionSuffix);
  auto head = folder.Read(name, kHeaderRoom, false);
  if (!head) {
    v.damage = head.error().code == ErrorCode::kUntrusted ? "it is no file of yours" : "it cannot be read";
    return v;
  }
  const auto header = ParseHeader(*head);
  if (!header) {
    v.damage = "its header cannot be read";
    return v;
  }
  if (header->version.number != number) {
    v.damage = "its header names version " + std::to_string(header->version.number);
    return v;
  }
  v = header->version;
  if (v.path != resolved) {
    v.damage = "it is a version of another file, \"" + v.path + "\"";
    return v;
  }
  auto status = folder.Status(header->bytesInside ? name : Entry(number, kBeforeSuffix));
  if (!status || !*status || !(*status)->regular) {
    v.damage = "its bytes are missing";
  } else {
    const std::uint64_t size = (*status)->size - (header->bytesInside ? header->length : 0);
    if (size != v.beforeSize) v.damage = EndsAt(size, v.beforeSize);
  }
  return v;
}

// The newest version that is neither undone nor a write that never happened.
Version* NewestDone(std::vector<Version>& oldestFirst) {
  for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) {
    if (!it->undone && !it->notWritten) return &*it;
  }
  return nullptr;
}

// The hash the file holds where it is as this program last left it; none before the first
// version, or where the newest is damaged.
std::optional<std::string> Expected(std::vector<Version>& oldestFirst) {
  if (Version* done = NewestDone(oldestFirst)) {
    if (!done->damage.empty() && done->afterHash.empty()) return std::nullopt;
    return done->afterHash;
  }
  for (const Version& v : oldestFirst) {
    if (!v.notWritten && !v.beforeHash.empty()) return v.beforeHash;
  }
  return std::nullopt;
}

// The version Redo writes again: the last one taken back, while no write has come after it.
Version* RedoOf(History::Listing& listing) {
  if (listing.redo.empty()) return nullptr;
  const Version* done = NewestDone(listing.versions);
  const std::uint64_t last = listing.redo.back();
  if (done != nullptr && done->number > last) return nullptr;
  for (Version& v : listing.versions) {
    if (v.number == last && v.undone) return &v;
  }
  return nullptr;
}

// Where the notes and the file disagree, the file's hash tells what happened last: a write
// that was refused, failed or killed after its version was kept left the bytes it would have
// replaced; an undo or a redo whose note was lost left what it wrote.
void Settle(History::Listing& listing, const std::string& now, const std::vector<std::string>& names) {
  const std::optional<std::string> expected = Expected(listing.versions);
  if (!expected || *expected == now) return;
  if (Version* done = NewestDone(listing.versions); done != nullptr && done->damage.empty() &&
                                                    done->beforeHash == now) {
    if (std::find(names.begin(), names.end(), Entry(done->number, kAfterSuffix)) != names.end()) {
      // an undo that could not note itself
      done->undone = true;
      listing.redo.push_back(done->number);
    } else {
      done->notWritten = true;
    }
    return;
  }
  if (Version* next = RedoOf(listing); next != nullptr && next->afterHash == now) {  // a redo, unnoted
    next->undone = false;
    listing.redo.pop_back();
  }
}

}  // namespace

std::string VersionState(const Version& v) {
  if (!v.damage.empty()) return "damaged (" + v.damage + ")";
  if (v.notWritten) return "not written";
  return v.undone ? "undone" : "done";
}

Digest DigestOf(std::span<const std::uint8_t> bytes) { return Digest{bytes.size(), Sha256Hex(bytes)}; }

std::string DefaultHistoryFolder(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return std::string(xdgStateHome) + "/satchelry/history";
  if (home != nullptr && home[0] == '/') {
    const std::string_view root(home);
    return std::string(root.ends_with('/') ? root.substr(0, root.size() - 1) : root) + "/.local/state/satchelry/history";
  }
  return "";
}

History::History(FileService& files, HistorySettings settings) : files_(files), settings_(std::move(settings)) {}

Result<std::unique_ptr<PrivateFolder>> History::FolderOf(const std::string& resolved, bool create,
                                                          const char* undone) {
  if (settings_.folder.empty()) {
    return Fail(ErrorCode::kRefused, std::string("The history has no folder: neither XDG_STATE_HOME nor HOME is "
                                                    "an absolute path; nothing was ") +
                                            undone + ". Set HOME, or turn the history off.");
  }
  auto root = files_.OpenPrivateFolder(settings_.folder, create);
  if (!root) {
    if (root.error().code == ErrorCode::kUntrusted) return NotTrusted(root.error(), undone);
    return HistoryFailure(root.error());
  }
  if (!*root) return std::unique_ptr<PrivateFolder>();
  const std::string key =
      Sha256Hex({reinterpret_cast<const std::uint8_t*>(resolved.data()), resolved.size()}).substr(0, 32);
  auto folder = (*root)->Folder(key, create);
  if (!folder) {
    if (folder.error().code == ErrorCode::kUntrusted) return NotTrusted(folder.error(), undone);
    return HistoryFailure(folder.error());
  }
  return std::move(*folder);
}

namespace {

History::Listing ReadListing(PrivateFolder& folder, const std::vector<std::string>& names,
                             const std::string& resolved) {
  History::Listing listing;
  listing.redo = ReadRedo(folder);
  for (const std::string& name : names) {
    const auto number = VersionNumberOf(name);
    if (!number) continue;
    Version v = ReadVersion(folder, *number, resolved);
    v.undone = std::find(listing.redo.begin(), listing.redo.end(), *number) != listing.redo.end();
    listing.versions.push_back(std::move(v));
  }
  std::sort(listing.versions.begin(), listing.versions.end(),
            [](const Version& a, const Version& b) { return a.number < b.number; });
  // A stack that names what is not there is the rest of a damaged note.
  std::erase_if(listing.redo, [&](std::uint64_t n) {
    return std::none_of(listing.versions.begin(), listing.versions.end(), [&](const Version& v) { return v.number == n; });
  });
  return listing;
}

// The digest of the file as it is now; none where it is missing.
Result<std::optional<Digest>> DigestOfFile(FileService& files, const std::string& path) {
  auto exists = files.Probe(path);
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) return std::optional<Digest>();
  Sha256 hash;
  auto size = files.ReadPieces(path, [&](std::span<const std::uint8_t> piece) { hash.Add(piece); });
  if (!size) return std::unexpected(size.error());
  return std::optional<Digest>(Digest{*size, hash.Hex()});
}

}  // namespace

Result<Version> History::Keep(const std::string& path, const Digest& before, const Digest& after,
                              const std::string& operation) {
  const std::string resolved = files_.ResolvedPath(path);
  auto opened = FolderOf(resolved, true, "written");
  if (!opened) {
    const ErrorCode code = opened.error().code;
    if (code == ErrorCode::kUntrusted || code == ErrorCode::kRefused) return std::unexpected(opened.error());
    return NotKept(path, opened.error());
  }
  PrivateFolder& folder = **opened;
  auto names = folder.Names();
  if (!names) return NotKept(path, names.error());
  std::vector<std::uint64_t> numbers;
  for (const std::string& name : *names) {
    if (const auto n = VersionNumberOf(name)) numbers.push_back(*n);
    // What a killed write of the history left; the file's lock keeps every other writer of
    // this folder out.
    if (name.starts_with(kTemporaryPrefix)) {
      if (auto status = folder.Status(name); status && *status && (*status)->regular && (*status)->own) {
        (void)folder.Remove(name);
      }
    }
  }
  std::sort(numbers.begin(), numbers.end());
  const std::uint64_t highest = numbers.empty() ? 0 : numbers.back();
  if (highest == std::numeric_limits<std::uint64_t>::max()) {
    return NotKept(path, Error{ErrorCode::kRefused, "Its versions have reached the highest number there is."});
  }
  // The newest version, kept for a write that never reached the file: the file still holds
  // what that write would have replaced, and this version keeps it again.
  if (!numbers.empty()) {
    const std::uint64_t newest = numbers.back();
    const Version v = ReadVersion(folder, newest, resolved);
    const auto redo = ReadRedo(folder);
    if (v.damage.empty() && std::find(redo.begin(), redo.end(), newest) == redo.end() &&
        v.afterHash != before.hash && v.beforeHash == before.hash && v.beforeSize == before.size) {
      for (const auto suffix : {kVersionSuffix, kBeforeSuffix, kAfterSuffix}) (void)folder.Remove(Entry(newest, suffix));
      numbers.pop_back();
    }
  }

  Version v;
  v.number = highest + 1;  // a dropped version's number is not given again
  v.time = Now();
  v.path = resolved;
  v.operation = operation;
  v.beforeSize = before.size;
  v.beforeHash = before.hash;
  v.afterSize = after.size;
  v.afterHash = after.hash;
  // The bytes: the replaced file itself where it can be linked, else a copy checked against
  // what the caller read.
  auto linked = files_.LinkInto(path, folder, Entry(v.number, kBeforeSuffix));
  if (!linked) return NotKept(path, linked.error());
  if (!*linked) {
    auto bytes = files_.ReadAll(path);
    if (!bytes) return NotKept(path, bytes.error());
    if (DigestOf(*bytes) != before) {
      return Fail(ErrorCode::kChangedOnDisk, "\"" + path + "\" changed while this editor wrote it; nothing was written.");
    }
    if (auto copied = folder.Write(Entry(v.number, kBeforeSuffix), *bytes); !copied) return NotKept(path, copied.error());
  }
  // The header last: a version is whole once it is there, and its folder is synced with it.
  if (auto kept = folder.Create(Entry(v.number, kVersionSuffix), HeaderBytes(v)); !kept) {
    if (kept.error().code != ErrorCode::kDestinationExists) (void)folder.Remove(Entry(v.number, kVersionSuffix));
    (void)folder.Remove(Entry(v.number, kBeforeSuffix));
    return NotKept(path, kept.error());
  }
  // The oldest go once the new one is safe; one that cannot be removed stays, and is tried
  // again at the next write.
  const std::size_t keep = std::max<std::size_t>(settings_.keep, 1);
  for (std::size_t i = 0; numbers.size() - i + 1 > keep && i < numbers.size(); ++i) {
    for (const auto suffix : {kAfterSuffix, kBeforeSuffix, kVersionSuffix}) (void)folder.Remove(Entry(numbers[i], suffix));
  }
  return v;
}

Result<History::Listing> History::Look(const std::string& path) {
  const std::string resolved = files_.ResolvedPath(path);
  auto folder = FolderOf(resolved, false, "read");
  if (!folder) return std::unexpected(folder.error());
  if (!*folder) return Listing{};
  auto names = (*folder)->Names();
  if (!names) return HistoryFailure(names.error());
  Listing listing = ReadListing(**folder, *names, resolved);
  auto now = DigestOfFile(files_, path);
  if (!now) return std::unexpected(now.error());
  if (*now) Settle(listing, (*now)->hash, *names);
  return listing;
}

Result<std::vector<Version>> History::Versions(const std::string& path) {
  auto listing = Look(path);
  if (!listing) return std::unexpected(listing.error());
  std::reverse(listing->versions.begin(), listing->versions.end());
  return std::move(listing->versions);
}

Result<History::Next> History::NextWrites(const std::string& path) {
  auto listing = Look(path);
  if (!listing) return std::unexpected(listing.error());
  Next next;
  if (const Version* done = NewestDone(listing->versions)) next.undo = *done;
  if (const Version* redo = RedoOf(*listing)) next.redo = *redo;
  return next;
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

// The bytes a version replaced, checked against the size and hash it was kept with.
Result<Bytes> BytesBefore(PrivateFolder& folder, const std::string& path, const Version& v, const std::string& undone) {
  const std::string name = Entry(v.number, kVersionSuffix);
  auto head = folder.Read(name, kHeaderRoom, false);
  if (!head) return Damaged(path, v, "it cannot be read: " + head.error().message, undone);
  const auto header = ParseHeader(*head);
  if (!header) return Damaged(path, v, "its header cannot be read", undone);
  Bytes bytes;
  if (header->bytesInside) {
    auto all = folder.Read(name, kMaxReadSize + kHeaderRoom, false);
    if (!all) return Damaged(path, v, "it cannot be read: " + all.error().message, undone);
    bytes.assign(all->begin() + static_cast<std::ptrdiff_t>(std::min(header->length, all->size())), all->end());
  } else {
    // The replaced file itself keeps its owner: its hash, not its owner, says it is whole.
    auto all = folder.Read(Entry(v.number, kBeforeSuffix), kMaxReadSize + 1, true);
    if (!all) return Damaged(path, v, "its bytes cannot be read", undone);
    bytes = std::move(*all);
  }
  if (bytes.size() != v.beforeSize) return Damaged(path, v, EndsAt(bytes.size(), v.beforeSize), undone);
  if (Sha256Hex(bytes) != v.beforeHash) return Damaged(path, v, "its bytes are not those it was kept with", undone);
  return bytes;
}

}  // namespace

Result<History::Held> History::Hold(const std::string& path, const char* undone) {
  auto lock = files_.Lock(path);
  if (!lock) return std::unexpected(lock.error());
  const std::string resolved = files_.ResolvedPath(path);
  auto folder = FolderOf(resolved, false, undone);
  if (!folder) return std::unexpected(folder.error());
  auto now = files_.ReadAll(path);
  if (!now) return std::unexpected(now.error());
  Listing listing;
  if (*folder) {
    auto names = (*folder)->Names();
    if (!names) return HistoryFailure(names.error());
    listing = ReadListing(**folder, *names, resolved);
    Settle(listing, Sha256Hex(*now), *names);
  }
  return Held{std::move(*lock), std::move(*folder), std::move(listing), std::move(*now)};
}

Result<Version> History::Undo(const std::string& path) {
  auto held = Hold(path, "undone");
  if (!held) return std::unexpected(held.error());
  auto& [lock, folder, listing, now] = *held;
  Version* done = NewestDone(listing.versions);
  if (done == nullptr) return Fail(ErrorCode::kRefused, "There is nothing to undo in \"" + path + "\".");
  const Version v = *done;
  if (!v.damage.empty()) return Damaged(path, v, v.damage, "undone");
  if (Sha256Hex(now) != v.afterHash) {
    return Fail(ErrorCode::kChangedOnDisk, "\"" + path + "\" changed since this editor wrote it (the game may have "
                                           "saved it); nothing was undone.");
  }
  auto before = BytesBefore(*folder, path, v, "undone");
  if (!before) return std::unexpected(before.error());
  // What the write left is kept first, so that the write can be redone: the file itself, when
  // it can be linked.
  const std::string afterName = Entry(v.number, kAfterSuffix);
  auto linked = files_.LinkInto(path, *folder, afterName);
  if (!linked) return HistoryFailure(linked.error());
  if (auto kept = *linked ? folder->Sync() : folder->Write(afterName, now); !kept) return HistoryFailure(kept.error());
  if (auto written = files_.ReplaceAtomically(path, *before); !written) return std::unexpected(written.error());
  listing.redo.push_back(v.number);
  WriteRedo(*folder, listing.redo);
  Changed(path);
  return v;
}

Result<Version> History::Redo(const std::string& path) {
  auto held = Hold(path, "redone");
  if (!held) return std::unexpected(held.error());
  auto& [lock, folder, listing, now] = *held;
  Version* found = RedoOf(listing);
  if (found == nullptr) return Fail(ErrorCode::kRefused, "There is nothing to redo in \"" + path + "\".");
  const Version next = *found;
  if (!next.damage.empty()) return Damaged(path, next, next.damage, "redone");
  if (Sha256Hex(now) != next.beforeHash) {
    return Fail(ErrorCode::kChangedOnDisk, "\"" + path + "\" changed since this editor took back " + Quoted(next) +
                                               " (the game may have saved it); nothing was redone.");
  }
  auto after = folder->Read(Entry(next.number, kAfterSuffix), kMaxReadSize + 1, true);
  if (!after) return Damaged(path, next, "what it wrote cannot be read", "redone");
  if (after->size() != next.afterSize) return Damaged(path, next, "what it wrote " + EndsAt(after->size(), next.afterSize).substr(3), "redone");
  if (Sha256Hex(*after) != next.afterHash) return Damaged(path, next, "what it wrote is not what it was kept as", "redone");
  if (auto written = files_.ReplaceAtomically(path, *after); !written) return std::unexpected(written.error());
  listing.redo.pop_back();
  WriteRedo(*folder, listing.redo);
  Changed(path);
  return next;
}

Result<Version> History::Restore(const std::string& path, std::uint64_t number) {
  auto held = Hold(path, "restored");
  if (!held) return std::unexpected(held.error());
  auto& [lock, folder, listing, now] = *held;
  const auto chosen = std::find_if(listing.versions.begin(), listing.versions.end(),
                                   [&](const Version& v) { return v.number == number; });
  if (chosen == listing.versions.end()) {
    return Fail(ErrorCode::kRefused, "The history of \"" + path + "\" holds no version " + std::to_string(number) + ".");
  }
  if (!chosen->damage.empty()) return Damaged(path, *chosen, chosen->damage, "restored");
  if (Sha256Hex(now) != Expected(listing.versions)) {
    return Fail(ErrorCode::kChangedOnDisk, "\"" + path + "\" changed since this editor wrote it (the game may have "
                                           "saved it); nothing was restored.");
  }
  auto before = BytesBefore(*folder, path, *chosen, "restored");
  if (!before) return std::unexpected(before.error());
  const std::string operation = "Restore version " + std::to_string(number) + ", from before " + Quoted(*chosen);
  auto kept = settings_.enabled ? Keep(path, DigestOf(now), DigestOf(*before), operation) : Result<Version>(Version{});
  if (!kept) return std::unexpected(kept.error());
  if (now != *before) {
    auto written = files_.ReplaceAtomically(path, *before);
    Changed(path);
    if (!written) return std::unexpected(written.error());
  }
  return *kept;
}

Result<Bytes> HistoryFileService::ReadAll(const std::string& path) {
  auto bytes = inner_.ReadAll(path);
  // What is read under a lock of this service is what the write that follows replaces.
  if (const auto held = locked_.find(path); bytes && held != locked_.end() && history_.Settings().enabled) {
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
  if (history_.Settings().enabled) {
    auto exists = inner_.Probe(path);
    if (!exists) return std::unexpected(exists.error());
    if (*exists) {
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
        auto size = inner_.ReadPieces(path, [&](std::span<const std::uint8_t> piece) { hash.Add(piece); });
        if (!size) {
          if (afterLater.valid()) afterLater.wait();
          return std::unexpected(size.error());
        }
        before = Digest{*size, hash.Hex()};
      }
      if (!after) after = afterLater.get();
      if (*before == *after) return inner_.ReplaceFile(path, data);  // nothing to take back
      if (auto kept = history_.Keep(path, *before, *after, operation_); !kept) return std::unexpected(kept.error());
      auto written = inner_.ReplaceFile(path, data);
      history_.Changed(path);
      // The next write under this lock replaces what this one left, or, unsure, reads it.
      if (const auto held = locked_.find(path); held != locked_.end()) {
        held->second.read = written ? std::optional<Digest>(*after) : std::nullopt;
      }
      return written;
    }
  }
  return inner_.ReplaceFile(path, data);
}

}  // namespace satchelry
