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

// A version kept by the first release is one file: a header with its words and hashes, then
// the bytes it replaced ("000012.version"). One kept now is one file under three names, and
// nothing more: the bytes it replaced, often the replaced file itself ("000012.before"), a name
// that holds their sizes and hashes ("000012.facts.873.<sha256>.873.<sha256>"), made last, so
// that a version is there once it has its facts, and one that holds the time and the
// operation ("000012.words.20261217T040506Z.Move item 3 ..."). Names are made durable with the
// folder, so that keeping a version costs no file and no sync of its own.
constexpr std::string_view kMagicWithBytes = "Satchelry version 1";
constexpr std::string_view kWordsSuffix = ".words";
constexpr std::string_view kFactsSuffix = ".facts";
constexpr std::string_view kWordsLost = "(the words of this write were lost)";
// The longest name a file system gives a file.
constexpr std::size_t kLongestName = 255;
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

std::string Entry(std::uint64_t number, std::string_view suffix) {
  return NumberName(number) + std::string(suffix);
}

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

// "2026-12-17 18:04:05 UTC".
std::string TimeText(std::chrono::system_clock::time_point when) {
  const auto now = std::chrono::floor<std::chrono::seconds>(when);
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(now - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()),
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

// "2026-12-17 04:05:06 UTC" as "20261217T040506Z", and back.
std::string CompactTime(const std::string& time) {
  std::string out;
  for (const char c : time.substr(0, 19)) {
    if (c >= '0' && c <= '9') out += c;
    if (c == ' ') out += 'T';
  }
  return out.size() == 15 ? out + "Z" : "00000000T000000Z";
}

std::optional<std::string> DisplayTime(std::string_view compact) {
  if (compact.size() != 16 || compact[8] != 'T' || compact[15] != 'Z') return std::nullopt;
  const std::string c(compact);
  return c.substr(0, 4) + "-" + c.substr(4, 2) + "-" + c.substr(6, 2) + " " + c.substr(9, 2) + ":" +
         c.substr(11, 2) + ":" + c.substr(13, 2) + " UTC";
}

// The operation in a name: "%" and "/" escaped, cut where the name would be too long, between
// two characters and never inside an escape, with "...".
std::string EscapedWords(const std::string& operation, std::size_t room) {
  // The pieces that are never cut: an escape, or one character of UTF-8 with its continuation
  // bytes.
  std::vector<std::string> pieces;
  std::size_t length = 0;
  for (const char c : operation) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80 && !pieces.empty()) {
      pieces.back() += c;
    } else {
      pieces.push_back(c == '%' ? "%25" : c == '/' ? "%2F" : std::string(1, c));
    }
  }
  for (const std::string& piece : pieces) length += piece.size();
  std::string out;
  const std::size_t fits = length <= room ? room : room - std::min<std::size_t>(room, 3);
  for (const std::string& piece : pieces) {
    if (out.size() + piece.size() > fits) return out + "...";
    out += piece;
  }
  return out;
}

std::string UnescapedWords(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "%25") {
      out += '%';
      i += 2;
    } else if (text.substr(i, 3) == "%2F") {
      out += '/';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string WordsName(const Version& v) {
  const std::string start =
      NumberName(v.number) + std::string(kWordsSuffix) + "." + CompactTime(v.time) + ".";
  return start + EscapedWords(OneLine(v.operation), kLongestName - start.size());
}

struct Words {
  std::uint64_t number = 0;
  std::string time, operation;
};

std::optional<Words> ParseWordsName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos ||
      !name.substr(dot).starts_with(std::string(kWordsSuffix) + ".")) {
    return std::nullopt;
  }
  const auto number = ParseNumber(name.substr(0, dot));
  const std::string_view rest = name.substr(dot + kWordsSuffix.size() + 1);
  const auto time = DisplayTime(rest.substr(0, 16));
  if (!number || !time || rest.size() < 17 || rest[16] != '.') return std::nullopt;
  return Words{*number, *time, UnescapedWords(rest.substr(17))};
}

bool IsHash(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string FactsName(const Version& v) {
  return NumberName(v.number) + std::string(kFactsSuffix) + "." + std::to_string(v.beforeSize) +
         "." + v.beforeHash + "." + std::to_string(v.afterSize) + "." + v.afterHash;
}

// The version a facts name describes, its words aside; none for another name.
std::optional<Version> ParseFactsName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos ||
      !name.substr(dot).starts_with(std::string(kFactsSuffix) + ".")) {
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  for (std::size_t at = dot + kFactsSuffix.size() + 1; at <= name.size();) {
    std::size_t end = name.find('.', at);
    if (end == std::string_view::npos) end = name.size();
    parts.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  const auto number = ParseNumber(name.substr(0, dot));
  if (!number || parts.size() != 4 || !IsHash(parts[1]) || !IsHash(parts[3])) return std::nullopt;
  const auto before = ParseNumber(parts[0]), after = ParseNumber(parts[2]);
  if (!before || !after) return std::nullopt;
  Version v;
  v.number = *number;
  v.beforeSize = *before;
  v.beforeHash = parts[1];
  v.afterSize = *after;
  v.afterHash = parts[3];
  return v;
}

struct Header {
  Version version;
  bool bytesInside = false;  // the first kind: the hashes are in the header and the bytes follow it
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
    if (at == 1 + line.size() && line == kMagicWithBytes) {
      magic = true;
      h.bytesInside = true;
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
  if (!magic || !number || (h.bytesInside && (!before || !after))) return std::nullopt;
  h.length = end + 2;
  return h;
}

std::unexpected<Error> NotKept(const std::string& path, const Error& why) {
  return Fail(ErrorCode::kFileAccess,
              "\"" + path +
                  "\" was not written: the version it would replace could not be kept in its "
                  "history. " +
                  why.message +
                  " Turn the history off (Options > Configuration, or --no-history) "
                  "to write without it.");
}

// A folder or entry of the history that is not the user's own: nothing is read from it or
// written through it. `undone` is what did not happen ("written", "undone").
std::unexpected<Error> NotTrusted(const Error& why, const std::string& undone) {
  const std::size_t line = why.message.find('\n');
  const std::string problem = why.message.substr(0, line);
  const std::string fix = line == std::string::npos ? "Fix it" : why.message.substr(line + 1);
  return Fail(ErrorCode::kUntrusted, "The history folder " + problem + "; nothing was " + undone +
                                         ". " + fix +
                                         (undone == "written" ? " or turn the history off." : "."));
}

std::string Quoted(const Version& v) { return "\"" + v.operation + "\""; }

std::unexpected<Error> Damaged(const std::string& path, const Version& v, const std::string& damage,
                               const std::string& undone) {
  return Fail(ErrorCode::kBadRecord, "Version " + std::to_string(v.number) + " of \"" + path +
                                         "\" is damaged (" + damage + "); nothing was " + undone +
                                         ".");
}

// The history's own failures leave the file as it was: they are never "unconfirmed", which
// says that the file itself was replaced.
std::unexpected<Error> HistoryFailure(const Error& why) {
  return Fail(ErrorCode::kFileAccess, why.message);
}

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
  (void)folder.Write(std::string(kRedoName), Bytes(text.begin(), text.end()), true);
}

// A history folder's entries by version number.
struct Entries {
  bool header = false;               // "000012.version", of the first release
  bool bytes = false;                // "000012.before"
  std::optional<std::string> facts;  // "000012.facts.<sizes and hashes>"
  std::optional<std::string> words;  // "000012.words.<time>.<operation>"
  // A version is there once it has its facts (or, of the first release, its header); names
  // without them are what a killed write left.
  bool Whole() const { return facts || header; }
};
using Index = std::map<std::uint64_t, Entries>;

Index IndexOf(const std::vector<std::string>& names) {
  Index index;
  for (const std::string& name : names) {
    if (const auto n = VersionNumberOf(name)) index[*n].header = true;
    if (name.ends_with(kBeforeSuffix)) {
      if (const auto n =
              ParseNumber(std::string_view(name).substr(0, name.size() - kBeforeSuffix.size()))) {
        index[*n].bytes = true;
      }
    }
    if (const auto v = ParseFactsName(name)) index[v->number].facts = name;
    if (const auto w = ParseWordsName(name)) index[w->number].words = name;
  }
  return index;
}

// One version as its entries hold it: its facts, its words, and whether its bytes are all
// there.
Version ReadVersion(PrivateFolder& folder, std::uint64_t number, const Entries& entries,
                    const std::string& resolved) {
  Version v;
  v.number = number;
  if (entries.facts) {
    v = *ParseFactsName(*entries.facts);
    v.path = resolved;
    v.operation = std::string(kWordsLost);
    if (entries.words) {
      const Words words = *ParseWordsName(*entries.words);
      v.time = words.time;
      v.operation = words.operation;
    }
    auto status = folder.Status(Entry(number, kBeforeSuffix));
    if (status && !*status) {
      v.damage = "its bytes are missing";
    } else if (!status || !(*status)->regular) {
      v.damage = "its bytes are no file";
    } else if ((*status)->size != v.beforeSize) {
      v.damage = EndsAt((*status)->size, v.beforeSize);
    }
    return v;
  }
  if (!entries.header) {
    v.damage = "its bytes are missing";
    return v;
  }
  // A version of the first release: its header, its hashes and its bytes in one file.
  auto head = folder.Read(Entry(number, kVersionSuffix), kHeaderRoom, false);
  if (!head) {
    v.damage =
        head.error().code == ErrorCode::kUntrusted ? "it is no file of yours" : "it cannot be read";
    return v;
  }
  const auto header = ParseHeader(*head);
  if (!header || !header->bytesInside) {
    v.damage = "its header cannot be read";
    return v;
  }
  if (header->version.number != number) {
    v.damage = "its header names version " + std::to_string(header->version.number);
    return v;
  }
  if (header->version.path != resolved) {
    v.damage = "it is a version of another file, \"" + header->version.path + "\"";
    return v;
  }
  v = header->version;
  v.legacy = true;
  auto status = folder.Status(Entry(number, kVersionSuffix));
  if (!status || !*status || (*status)->size < header->length) {
    v.damage = "it cannot be read";
  } else if ((*status)->size - header->length != v.beforeSize) {
    v.damage = EndsAt((*status)->size - header->length, v.beforeSize);
  }
  return v;
}

// Removes every entry of a version, its facts first: a removal cut short leaves names that
// are no version.
void RemoveVersion(PrivateFolder& folder, std::uint64_t number, const Entries& entries) {
  if (entries.facts) (void)folder.Remove(*entries.facts);
  if (entries.header) (void)folder.Remove(Entry(number, kVersionSuffix));
  if (entries.words) (void)folder.Remove(*entries.words);
  if (entries.bytes) (void)folder.Remove(Entry(number, kBeforeSuffix));
  (void)folder.Remove(Entry(number, kAfterSuffix));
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
void Settle(History::Listing& listing, const std::string& now,
            const std::vector<std::string>& names) {
  const std::optional<std::string> expected = Expected(listing.versions);
  if (!expected || *expected == now) return;
  if (Version* done = NewestDone(listing.versions);
      done != nullptr && done->damage.empty() && done->beforeHash == now) {
    if (std::find(names.begin(), names.end(), Entry(done->number, kAfterSuffix)) != names.end()) {
      // an undo that could not note itself
      done->undone = true;
      listing.redo.push_back(done->number);
    } else {
      done->notWritten = true;
    }
    return;
  }
  if (Version* next = RedoOf(listing);
      next != nullptr && next->afterHash == now) {  // a redo, unnoted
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

Digest DigestOf(std::span<const std::uint8_t> bytes) {
  return Digest{bytes.size(), Sha256Hex(bytes)};
}

std::string DefaultHistoryFolder(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
    return std::string(xdgStateHome) + "/satchelry/history";
  if (home != nullptr && home[0] == '/') {
    const std::string_view root(home);
    return std::string(root.ends_with('/') ? root.substr(0, root.size() - 1) : root) +
           "/.local/state/satchelry/history";
  }
  return "";
}

History::History(FileService& files, HistorySettings settings)
    : files_(files), settings_(std::move(settings)) {}

Result<std::unique_ptr<PrivateFolder>> History::FolderOf(const std::string& resolved, bool create,
                                                         const char* undone) {
  if (settings_.folder.empty()) {
    return Fail(ErrorCode::kRefused,
                std::string("The history has no folder: neither XDG_STATE_HOME nor HOME is "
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
      Sha256Hex({reinterpret_cast<const std::uint8_t*>(resolved.data()), resolved.size()})
          .substr(0, 32);
  auto folder = (*root)->Folder(key, create);
  if (!folder) {
    if (folder.error().code == ErrorCode::kUntrusted) return NotTrusted(folder.error(), undone);
    return HistoryFailure(folder.error());
  }
  return std::move(*folder);
}

namespace {

History::Listing ReadListing(PrivateFolder& folder, const Index& index,
                             const std::string& resolved) {
  History::Listing listing;
  listing.redo = ReadRedo(folder);
  for (const auto& [number, entries] : index) {
    if (!entries.Whole()) continue;
    Version v = ReadVersion(folder, number, entries, resolved);
    v.undone = std::find(listing.redo.begin(), listing.redo.end(), number) != listing.redo.end();
    listing.versions.push_back(std::move(v));
  }
  // A stack that names what is not there is the rest of a damaged note.
  std::erase_if(listing.redo, [&](std::uint64_t n) {
    return std::none_of(listing.versions.begin(), listing.versions.end(),
                        [&](const Version& v) { return v.number == n; });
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

// The folder of the file written last and its versions: the next write of that file needs no
// walk of the path and no listing while nothing has been added since (by another process).
struct History::Written {
  std::string resolved;
  std::shared_ptr<PrivateFolder> folder;
  Index index;
};

Result<History::Kept> History::Keep(const std::string& path, const Digest& before,
                                    const Digest& after, const std::string& operation) {
  const std::string resolved = files_.ResolvedPath(path);
  std::shared_ptr<PrivateFolder> folder;
  Index index;
  if (written_ && written_->resolved == resolved) {
    // Still the user's alone and in its place, and no version after the newest this one knows.
    auto again = written_->folder->StillTrusted();
    const std::uint64_t newest = written_->index.empty() ? 0 : written_->index.rbegin()->first;
    const auto next = written_->folder->Status(Entry(newest + 1, kBeforeSuffix));
    if (!again && again.error().code == ErrorCode::kUntrusted) {
      written_.reset();
      return NotTrusted(again.error(), "written");
    }
    if (again && *again && next && !*next) {
      folder = written_->folder;
      index = std::move(written_->index);
    }
  }
  written_.reset();
  if (!folder) {
    auto opened = FolderOf(resolved, true, "written");
    if (!opened) {
      const ErrorCode code = opened.error().code;
      if (code == ErrorCode::kUntrusted || code == ErrorCode::kRefused)
        return std::unexpected(opened.error());
      return NotKept(path, opened.error());
    }
    folder = std::move(*opened);
    auto names = folder->Names();
    if (!names) return NotKept(path, names.error());
    for (const std::string& name : *names) {
      // What a killed write of the history left; the file's lock keeps every other writer of
      // this folder out.
      if (name.starts_with(kTemporaryPrefix)) {
        if (auto status = folder->Status(name);
            status && *status && (*status)->regular && (*status)->own) {
          (void)folder->Remove(name);
        }
      }
    }
    index = IndexOf(*names);
  }
  const std::uint64_t highest = index.empty() ? 0 : index.rbegin()->first;
  if (highest == std::numeric_limits<std::uint64_t>::max()) {
    return NotKept(
        path, Error{ErrorCode::kRefused, "Its versions have reached the highest number there is."});
  }
  // Names a killed write left without facts are no version.
  for (auto it = index.begin(); it != index.end();) {
    if (it->second.Whole()) {
      ++it;
      continue;
    }
    RemoveVersion(*folder, it->first, it->second);
    it = index.erase(it);
  }
  // The newest version, kept for a write that never reached the file: the file still holds
  // what that write would have replaced, and this version keeps it again.
  if (!index.empty()) {
    const auto& [number, entries] = *index.rbegin();
    const auto facts = entries.facts ? ParseFactsName(*entries.facts) : std::nullopt;
    if (facts && facts->afterHash != before.hash && facts->beforeHash == before.hash &&
        facts->beforeSize == before.size) {
      const Version v = ReadVersion(*folder, number, entries, resolved);
      const auto redo = ReadRedo(*folder);
      if (v.damage.empty() && std::find(redo.begin(), redo.end(), number) == redo.end()) {
        RemoveVersion(*folder, number, entries);
        index.erase(number);
      }
    }
  }

  Version v;
  v.number = highest + 1;  // a dropped version's number is not given again
  v.time = TimeText(clock_());
  v.path = resolved;
  v.operation = operation;
  v.beforeSize = before.size;
  v.beforeHash = before.hash;
  v.afterSize = after.size;
  v.afterHash = after.hash;
  // The bytes: the replaced file itself where it can be linked, else a copy, synced, checked
  // against what the caller read. Then its words and, last, its facts: second names of it.
  const std::string bytesName = Entry(v.number, kBeforeSuffix);
  auto linked = files_.LinkInto(path, *folder, bytesName);
  if (!linked) return NotKept(path, linked.error());
  if (!*linked) {
    auto bytes = files_.ReadAll(path);
    if (!bytes) return NotKept(path, bytes.error());
    if (DigestOf(*bytes) != before) {
      return Fail(ErrorCode::kChangedOnDisk,
                  "\"" + path + "\" changed while this editor wrote it; nothing was written.");
    }
    if (auto copied = folder->Write(bytesName, *bytes, true); !copied)
      return NotKept(path, copied.error());
  }
  for (const std::string& name : {WordsName(v), FactsName(v)}) {
    if (auto named = folder->Link(bytesName, name); !named) {
      (void)folder->Remove(WordsName(v));
      (void)folder->Remove(bytesName);
      return NotKept(path, named.error());
    }
  }
  // The oldest go with the new one; one that cannot be removed stays, and is tried again at
  // the next write.
  const std::size_t keep = std::max<std::size_t>(settings_.keep, 1);
  while (!index.empty() && index.size() + 1 > keep) {
    RemoveVersion(*folder, index.begin()->first, index.begin()->second);
    index.erase(index.begin());
  }
  index[v.number] = Entries{false, true, FactsName(v), WordsName(v)};
  written_ = std::make_shared<Written>(Written{resolved, folder, std::move(index)});
  return Kept{std::move(v), std::move(folder)};
}

Result<void> History::Kept::Sync(const std::string& path) const {
  if (auto synced = folder->Sync(); !synced) {
    // Not durable, so not kept: the write it would take back does not happen.
    for (const std::string& name :
         {FactsName(version), WordsName(version), Entry(version.number, kBeforeSuffix)}) {
      (void)folder->Remove(name);
    }
    return NotKept(path, synced.error());
  }
  return {};
}

Result<History::Listing> History::Look(const std::string& path) {
  const std::string resolved = files_.ResolvedPath(path);
  auto folder = FolderOf(resolved, false, "read");
  if (!folder) return std::unexpected(folder.error());
  if (!*folder) return Listing{};
  auto names = (*folder)->Names();
  if (!names) return HistoryFailure(names.error());
  Listing listing = ReadListing(**folder, IndexOf(*names), resolved);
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
Result<Bytes> BytesBefore(PrivateFolder& folder, const std::string& path, const Version& v,
                          const std::string& undone) {
  Bytes bytes;
  if (v.legacy) {
    const std::string name = Entry(v.number, kVersionSuffix);
    auto all = folder.Read(name, kMaxReadSize + kHeaderRoom, false);
    if (!all) return Damaged(path, v, "it cannot be read", undone);
    const auto header = ParseHeader(*all);
    if (!header) return Damaged(path, v, "its header cannot be read", undone);
    bytes.assign(all->begin() + static_cast<std::ptrdiff_t>(std::min(header->length, all->size())),
                 all->end());
  } else {
    // The replaced file itself keeps its owner: its hash, not its owner, says it is whole.
    auto all = folder.Read(Entry(v.number, kBeforeSuffix), kMaxReadSize + 1, true);
    if (!all) return Damaged(path, v, "its bytes cannot be read", undone);
    bytes = std::move(*all);
  }
  if (bytes.size() != v.beforeSize)
    return Damaged(path, v, EndsAt(bytes.size(), v.beforeSize), undone);
  if (Sha256Hex(bytes) != v.beforeHash)
    return Damaged(path, v, "its bytes are not those it was kept with", undone);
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
    const Index index = IndexOf(*names);
    listing = ReadListing(**folder, index, resolved);
    Settle(listing, Sha256Hex(*now), *names);
    // A version of a write that never happened goes, under the file's lock, before anything is
    // taken back or written again past it.
    for (const Version& v : listing.versions) {
      if (v.notWritten) {
        RemoveVersion(**folder, v.number, index.at(v.number));
        Forget();
      }
    }
    std::erase_if(listing.versions, [](const Version& v) { return v.notWritten; });
  }
  return Held{std::move(*lock), std::move(*folder), std::move(listing), std::move(*now)};
}

Result<Version> History::Undo(const std::string& path) {
  auto held = Hold(path, "undone");
  if (!held) return std::unexpected(held.error());
  auto& [lock, folder, listing, now] = *held;
  Version* done = NewestDone(listing.versions);
  if (done == nullptr)
    return Fail(ErrorCode::kRefused, "There is nothing to undo in \"" + path + "\".");
  const Version v = *done;
  if (!v.damage.empty()) return Damaged(path, v, v.damage, "undone");
  if (Sha256Hex(now) != v.afterHash) {
    return Fail(ErrorCode::kChangedOnDisk,
                "\"" + path +
                    "\" changed since this editor wrote it (the game may have "
                    "saved it); nothing was undone.");
  }
  auto before = BytesBefore(*folder, path, v, "undone");
  if (!before) return std::unexpected(before.error());
  // What the write left is kept first, so that the write can be redone: the file itself, when
  // it can be linked.
  const std::string afterName = Entry(v.number, kAfterSuffix);
  auto linked = files_.LinkInto(path, *folder, afterName);
  if (!linked) return HistoryFailure(linked.error());
  if (!*linked) {
    if (auto kept = folder->Write(afterName, now, true); !kept) return HistoryFailure(kept.error());
  }
  // Its name is made durable with the folder, just before the file is replaced.
  const auto noted = [&]() -> Result<void> {
    if (auto synced = folder->Sync(); !synced) return HistoryFailure(synced.error());
    return {};
  };
  if (auto written = files_.ReplaceAtomicallyAfter(path, *before, noted); !written) {
    return std::unexpected(written.error());
  }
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
  if (found == nullptr)
    return Fail(ErrorCode::kRefused, "There is nothing to redo in \"" + path + "\".");
  const Version next = *found;
  if (!next.damage.empty()) return Damaged(path, next, next.damage, "redone");
  if (Sha256Hex(now) != next.beforeHash) {
    return Fail(ErrorCode::kChangedOnDisk,
                "\"" + path + "\" changed since this editor took back " + Quoted(next) +
                    " (the game may have saved it); nothing was redone.");
  }
  auto after = folder->Read(Entry(next.number, kAfterSuffix), kMaxReadSize + 1, true);
  if (!after) return Damaged(path, next, "what it wrote cannot be read", "redone");
  if (after->size() != next.afterSize)
    return Damaged(path, next, "what it wrote " + EndsAt(after->size(), next.afterSize).substr(3),
                   "redone");
  if (Sha256Hex(*after) != next.afterHash)
    return Damaged(path, next, "what it wrote is not what it was kept as", "redone");
  if (auto written = files_.ReplaceAtomically(path, *after); !written)
    return std::unexpected(written.error());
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
    return Fail(ErrorCode::kRefused,
                "The history of \"" + path + "\" holds no version " + std::to_string(number) + ".");
  }
  if (!chosen->damage.empty()) return Damaged(path, *chosen, chosen->damage, "restored");
  if (Sha256Hex(now) != Expected(listing.versions)) {
    return Fail(ErrorCode::kChangedOnDisk,
                "\"" + path +
                    "\" changed since this editor wrote it (the game may have "
                    "saved it); nothing was restored.");
  }
  auto before = BytesBefore(*folder, path, *chosen, "restored");
  if (!before) return std::unexpected(before.error());
  const std::string operation =
      "Restore version " + std::to_string(number) + ", from before " + Quoted(*chosen);
  std::optional<Kept> kept;
  if (settings_.enabled) {
    auto keeping = Keep(path, DigestOf(now), DigestOf(*before), operation);
    if (!keeping) return std::unexpected(keeping.error());
    kept = std::move(*keeping);
  }
  if (now != *before) {
    auto written = files_.ReplaceAtomicallyAfter(
        path, *before, [&]() -> Result<void> { return kept ? kept->Sync(path) : Result<void>{}; });
    Changed(path);
    if (!written) {
      Forget();
      return std::unexpected(written.error());
    }
  }
  return kept ? kept->version : Version{};
}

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
