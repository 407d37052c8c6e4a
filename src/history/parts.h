#pragma once

// What the history's files share and the program does not see: how versions are named and
// read on disk, the folder's index, and the messages of the history.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history.h"

namespace satchelry::parts {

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
std::string NumberName(std::uint64_t number);
std::string Entry(std::uint64_t number, std::string_view suffix);
std::optional<std::uint64_t> ParseNumber(std::string_view text);
// The number of a version file's name, "000012.version".
std::optional<std::uint64_t> VersionNumberOf(std::string_view name);
// "2026-12-17 18:04:05 UTC".
std::string TimeText(std::chrono::system_clock::time_point when);
// A header holds one value a line: a line break or another control character in a path or
// an operation is shown as "?".
std::string OneLine(std::string text);
// "2026-12-17 04:05:06 UTC" as "20261217T040506Z", and back.
std::string CompactTime(const std::string& time);
std::optional<std::string> DisplayTime(std::string_view compact);
// The operation in a name: "%" and "/" escaped, cut where the name would be too long, between
// two characters and never inside an escape, with "...".
std::string EscapedWords(const std::string& operation, std::size_t room);
std::string UnescapedWords(std::string_view text);
std::string WordsName(const Version& v);
struct Words {
  std::uint64_t number = 0;
  std::string time, operation;
};

std::optional<Words> ParseWordsName(std::string_view name);
bool IsHash(std::string_view text);
std::string FactsName(const Version& v);
// The version a facts name describes, its words aside; none for another name.
std::optional<Version> ParseFactsName(std::string_view name);
struct Header {
  Version version;
  bool bytesInside = false;  // the first kind: the hashes are in the header and the bytes follow it
  std::size_t length = 0;    // where the bytes begin, for the first kind
};

// The version a header describes; none for a damaged header.
std::optional<Header> ParseHeader(const Bytes& head);
std::unexpected<Error> NotKept(const std::string& path, const Error& why);
// A folder or entry of the history that is not the user's own: nothing is read from it or
// written through it. `undone` is what did not happen ("written", "undone").
std::unexpected<Error> NotTrusted(const Error& why, const std::string& undone);
std::string Quoted(const Version& v);
std::unexpected<Error> Damaged(const std::string& path, const Version& v, const std::string& damage,
                               const std::string& undone);
// The history's own failures leave the file as it was: they are never "unconfirmed", which
// says that the file itself was replaced.
std::unexpected<Error> HistoryFailure(const Error& why);
std::string EndsAt(std::uint64_t size, std::uint64_t expected);

// The redo stack as the folder holds it; an empty one where it has none, or where its entry
// is not a file of the user's (it is then written anew at the next undo).
std::vector<std::uint64_t> ReadRedo(PrivateFolder& folder);
// A failure to note the stack is not reported: the next look sees from the file's hash where
// it stands.
void WriteRedo(PrivateFolder& folder, const std::vector<std::uint64_t>& numbers);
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
Index IndexOf(const std::vector<std::string>& names);
// One version as its entries hold it: its facts, its words, and whether its bytes are all
// there.
Version ReadVersion(PrivateFolder& folder, std::uint64_t number, const Entries& entries,
                    const std::string& resolved);
// Removes every entry of a version, its facts first: a removal cut short leaves names that
// are no version.
void RemoveVersion(PrivateFolder& folder, std::uint64_t number, const Entries& entries);
// The newest version that is neither undone nor a write that never happened.
Version* NewestDone(std::vector<Version>& oldestFirst);
// The hash the file holds where it is as this program last left it; none before the first
// version, or where the newest is damaged.
std::optional<std::string> Expected(std::vector<Version>& oldestFirst);
// The version Redo writes again: the last one taken back, while no write has come after it.
Version* RedoOf(History::Listing& listing);
// Where the notes and the file disagree, the file's hash tells what happened last: a write
// that was refused, failed or killed after its version was kept left the bytes it would have
// replaced; an undo or a redo whose note was lost left what it wrote.
void Settle(History::Listing& listing, const std::string& now,
            const std::vector<std::string>& names);

History::Listing ReadListing(PrivateFolder& folder, const Index& index,
                             const std::string& resolved);
// The digest of the file as it is now; none where it is missing.
Result<std::optional<Digest>> DigestOfFile(FileService& files, const std::string& path);

// The bytes a version replaced, checked against the size and hash it was kept with.
Result<Bytes> BytesBefore(PrivateFolder& folder, const std::string& path, const Version& v,
                          const std::string& undone);

}  // namespace satchelry::parts
