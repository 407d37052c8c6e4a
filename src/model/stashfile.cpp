/*
 * Recognises a stash file by its first bytes, walks it into a frame of pages and records, and
 * writes a new file from such a frame. WalkStash hands the image to the walker for its kind; the
 * walkers stop at the first thing that does not read and leave the reason in the file's fault, and
 * they share WalkPageList for the records themselves. BuildStash goes the other way and needs the
 * very bytes the frame was walked from, since it copies headers and kept pages out of them by
 * offset.
 */
#include "model/stashfile.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "model/gamesave.h"
#include "model/latersave.h"

namespace satchelry {
namespace {

// The remaster's page: a 64-byte header, then "JM", the count and the records.
namespace shared {
// Offsets counted from the start of a page, not of the file.
constexpr std::size_t kVersionAt = 8, kGoldAt = 12, kLengthAt = 16, kTypeAt = 20;
// An empty page is its 64-byte header and the 4 bytes of "JM" and a count of 0, so 68.
constexpr std::size_t kHeaderSize = 64, kListAt = 64, kEmptyPage = 68;
constexpr std::uint32_t kItemTab = 0, kMaterialsTab = 1, kChronicle = 2;
}  // namespace shared

// PlugY's files: the kind's four bytes, two digits of version, then for the shared stash of
// "02" its gold; then the number of pages.
namespace plugy {
// Gold and the players' setting share offset 6: the first is read in a shared stash of "02", the
// second lies there in a personal one.
constexpr std::size_t kVersionAt = 4, kGoldAt = 6, kPlayersAt = 6;
// The walk takes no record version from these files; every page is read with this one.
constexpr std::uint32_t kRecordVersion = 96;
}  // namespace plugy

// ATMA/GoMule: "D2X", the count, the records' version, the checksum, then the records; in 105
// a variant before the checksum.
namespace atma {
constexpr std::size_t kCountAt = 3, kVersionAt = 5, kChecksumAt = 7, kHeaderSize = 11;
// The variant takes two bytes at 7, which moves the checksum from 7 to 9 and the first record from
// 11 to 13.
constexpr std::size_t kChecksumAt105 = 9, kHeaderSize105 = 13;
}  // namespace atma

constexpr std::array<std::uint8_t, 4> kSignature = {0x55, 0xAA, 0x55, 0xAA};

// Reads the low byte first, so 44 00 00 00 is 68. There is no bounds check: the caller must know
// that four bytes lie at the offset.
std::uint32_t U32(std::span<const std::uint8_t> image, std::size_t at) {
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 |
         static_cast<std::uint32_t>(image[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> image, std::size_t at) {
  return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}
// Overwrites four bytes that must already exist, where AppendU32 makes the buffer longer.
void PutU32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void AppendU32(Bytes& out, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Keeps the low 16 bits only. BuildStash refuses larger counts before it gets here; 300 is written
// as 2C 01.
void AppendU16(Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// False when the text would run past the end, so it may be asked at or beyond the end of the
// image. The cast is needed because a char may be signed and would then not equal a byte of 0x80
// or more.
bool Begins(std::span<const std::uint8_t> image, std::size_t at, std::string_view text) {
  return image.size() >= at + text.size() &&
         std::equal(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Versions are matched one by one, so a number lying between two known ones is refused as well.
bool ItemVersion(std::uint32_t version) {
  return version == 96 || version == kVersionRemaster || version == kVersion98 ||
         version == kVersion99 || version == kVersion105;
}

// The index counts from 0, the words from 1: index 0 is "Page 1".
std::string PageWords(std::size_t index) { return "Page " + std::to_string(index + 1); }

// A page's list, walked into its records; the end, or the fault with the page named.
bool WalkPageList(std::span<const std::uint8_t> image, std::size_t at, StashPage& page,
                  std::size_t index, StashFile& file, std::optional<std::size_t> count = {}) {
  // Given a count, the records begin right at the offset; without one, "JM" and a 16-bit count
  // come first and take 4 bytes.
  page.recordsAt = count ? at : at + 4;
  auto end = WalkLaterList(image, at, page.version, page.records, "The list of items", 0, count);
  if (!end) {
    file.fault = PageWords(index) + ": " + end.error().message;
    return false;
  }
  // On success this replaces any end the caller had set; on a fault the caller's value stays.
  page.end = *end;
  return true;
}

// The file holds no number of pages: they lie back to back, and the walk is complete when a page
// ends exactly at the end of the image.
void WalkSharedStash(std::span<const std::uint8_t> image, StashFile& file) {
  for (std::size_t at = 0; at < image.size();) {
    const std::size_t index = file.pages.size();
    const std::string page = PageWords(index) + " (at byte " + std::to_string(at) + ")";
    // With 68 bytes known to be there, the header fields below, the last of which ends at 24, can
    // be read without further checks.
    if (image.size() - at < shared::kEmptyPage) {
      file.fault = page + " holds " + std::to_string(image.size() - at) +
                   " bytes, fewer than the " + std::to_string(shared::kEmptyPage) +
                   " of an empty page";
      return;
    }
    if (!std::equal(kSignature.begin(), kSignature.end(),
                    image.begin() + static_cast<std::ptrdiff_t>(at))) {
      file.fault = page + " does not begin with 55 AA 55 AA";
      return;
    }
    StashPage p;
    p.offset = at;
    p.version = U32(image, at + shared::kVersionAt);
    p.gold = U32(image, at + shared::kGoldAt);
    p.type = U32(image, at + shared::kTypeAt);
    const std::uint32_t length = U32(image, at + shared::kLengthAt);
    // ItemVersion also accepts 96, which other kinds of stash use, so the lower bound is tested
    // separately.
    if (p.version < kVersionRemaster || !ItemVersion(p.version)) {
      file.fault = page + " holds records of version " + std::to_string(p.version) +
                   ", which this editor does not read";
      return;
    }
    // The lower bound makes each turn of the loop move forward; the upper one keeps the page
    // inside the image. For a page at byte 100 of a 200-byte file, a length of 120 is refused
    // because only 100 bytes are left.
    if (length < shared::kEmptyPage || length > image.size() - at) {
      file.fault =
          page + " says it is " + std::to_string(length) + " bytes long, but " +
          (length < shared::kEmptyPage ? "a page is at least " + std::to_string(shared::kEmptyPage)
                                       : "the file ends " + std::to_string(image.size() - at) +
                                             " bytes after "
                                             "its start");
      return;
    }
    p.end = at + length;
    // The same type numbers in a page of an earlier version are not kept but end the walk as
    // unknown.
    const bool kept = p.version >= kVersion105 &&
                      (p.type == shared::kMaterialsTab || p.type == shared::kChronicle);
    if (kept) {
      p.items = false;
    } else if (p.type != shared::kItemTab) {
      file.fault =
          page + " is of the type " + std::to_string(p.type) + ", which this editor does not know";
      return;
    } else {
      if (!file.pages.empty() && p.version != file.version) {
        file.fault = page + " holds records of version " + std::to_string(p.version) +
                     ", the pages before it of " + std::to_string(file.version);
        return;
      }
      file.version = p.version;
      // WalkPageList sets p.end to where the records really end, so the end given by the length is
      // put aside for the comparison.
      const std::size_t said = p.end;
      // The image is cut at the page's end, so its records cannot be read on into the next page.
      if (!WalkPageList(image.first(p.end), at + shared::kListAt, p, index, file)) {
        file.pages.push_back(std::move(p));
        return;
      }
      if (p.end != said) {
        file.fault = page + ": its records end at byte " + std::to_string(p.end) +
                     ", but its length says it ends at byte " + std::to_string(said);
        // The page gets its full extent back before it is stored with the fault.
        p.end = said;
        file.pages.push_back(std::move(p));
        return;
      }
    }
    // Still 0 only when no item tab has been met yet, so a file that begins with a kept page takes
    // that page's version.
    if (file.version == 0) file.version = p.version;
    file.pages.push_back(std::move(p));
    at = file.pages.back().end;
  }
}

void WalkPlugy(std::span<const std::uint8_t> image, StashFile& file) {
  const bool sharedFile = file.kind == StashKind::kPlugyShared;
  file.version = plugy::kRecordVersion;
  // Ten bytes reach past the four at offset 6, so the gold can be read below without another
  // check.
  if (image.size() < 10) {
    file.fault = "The file holds " + std::to_string(image.size()) +
                 " bytes, fewer than the header of " + StashKindName(file.kind);
    return;
  }
  const bool two = Begins(image, plugy::kVersionAt, "02");
  if (!(Begins(image, plugy::kVersionAt, "01") || (sharedFile && two))) {
    file.fault = std::string("The header's version \"") +
                 Printable(std::string_view(reinterpret_cast<const char*>(image.data()) + 4, 2)) +
                 "\" is none that PlugY reads (" + (sharedFile ? "\"01\" or \"02\"" : "\"01\"") +
                 ")";
    return;
  }
  // In a shared stash of "01" the number of pages is at 6 and the first page at 10. The four bytes
  // of gold or of the players' setting move these to 10 and 14.
  std::size_t at = plugy::kGoldAt;
  if (sharedFile && two) {
    file.sharedGold = U32(image, plugy::kGoldAt);
    at += 4;
  } else if (!sharedFile) {
    at += 4;  // the players' setting, kept
  }
  if (image.size() < at + 4) {
    file.fault = "The file ends before its number of pages";
    return;
  }
  const std::uint32_t count = U32(image, at);
  at += 4;
  file.headerSize = at;
  // The count only bounds the loop. One that is too large does no harm, since the walk ends at the
  // first place where "ST" is missing.
  for (std::uint32_t n = 0; n < count; ++n) {
    const std::string page = PageWords(n) + " (at byte " + std::to_string(at) + ")";
    if (!Begins(image, at, "ST")) {
      file.fault = page + (at >= image.size()
                               ? " is missing: the file ends there, after " + std::to_string(n) +
                                     " of its " + std::to_string(count) + " pages"
                               : " does not begin with \"ST\"");
      return;
    }
    StashPage p;
    p.offset = at;
    p.version = plugy::kRecordVersion;
    // PlugY's own rule: no flags when the first zero byte after "ST" is followed by "JM".
    const auto zero = std::find(image.begin() + static_cast<std::ptrdiff_t>(at + 2), image.end(),
                                std::uint8_t{0});
    const auto z = static_cast<std::size_t>(zero - image.begin());
    std::size_t name = at + 2;
    // After "ST", the bytes 'a' 'b' 0 "JM" are the name "ab" without flags. With 1 0 0 0 'a' 0
    // "JM" the first zero is followed by another, so the first four bytes are flags of 1 and the
    // name is "a".
    if (!(zero != image.end() && Begins(image, z + 1, "JM"))) {
      if (image.size() < at + 6) {
        file.fault = page + " ends inside its flags";
        return;
      }
      p.flags = U32(image, at + 2);
      name = at + 6;
    }
    const auto nameEnd =
        std::find(image.begin() + static_cast<std::ptrdiff_t>(name), image.end(), std::uint8_t{0});
    if (nameEnd == image.end()) {
      file.fault = page + ": its name runs to the end of the file";
      return;
    }
    p.name.assign(image.begin() + static_cast<std::ptrdiff_t>(name), nameEnd);
    // The list begins after the zero that ends the name. An empty name is allowed: that zero is
    // then its first byte.
    const std::size_t list = static_cast<std::size_t>(nameEnd - image.begin()) + 1;
    if (!WalkPageList(image, list, p, n, file)) {
      // The page is stored despite the fault, so the records read up to it can still be shown.
      file.pages.push_back(std::move(p));
      return;
    }
    at = p.end;
    file.pages.push_back(std::move(p));
  }
  // Bytes after the last page are a fault too, because BuildStash writes nothing after the pages
  // and would drop them.
  if (at != image.size()) {
    file.fault = "The file goes on after its last page, which ends at byte " + std::to_string(at) +
                 " of " + std::to_string(image.size());
  }
}

// The whole list becomes one page at offset 0. It has no "JM" of its own, so the count comes from
// the file's header.
void WalkAtma(std::span<const std::uint8_t> image, StashFile& file) {
  if (image.size() < atma::kHeaderSize) {
    file.fault = "The file holds " + std::to_string(image.size()) +
                 " bytes, fewer than the 11 of its header";
    return;
  }
  file.version = U16(image, atma::kVersionAt);
  const bool of105 = file.version == kVersion105;
  file.headerSize = of105 ? atma::kHeaderSize105 : atma::kHeaderSize;
  const std::size_t sumAt = of105 ? atma::kChecksumAt105 : atma::kChecksumAt;
  if (!ItemVersion(file.version) || image.size() < file.headerSize) {
    file.fault = "The header says its records are of version " + std::to_string(file.version) +
                 ", which this editor does not read";
    return;
  }
  StashPage p;
  p.offset = 0;
  p.version = file.version;
  const bool walked = WalkPageList(image, file.headerSize, p, 0, file, U16(image, atma::kCountAt));
  file.pages.push_back(std::move(p));
  if (!walked) {
    // Takes off the "Page 1: " that WalkPageList puts in front, as this kind has no pages to name.
    // The first ": " is the one in that prefix, so the message after it stays whole.
    file.fault = file.fault.substr(file.fault.find(": ") + 2);
    return;
  }
  // The checksum is looked at only once the records account for all the bytes, so a wrong length
  // is told first.
  if (file.pages.back().end != image.size()) {
    file.fault = "The file goes on after its last item, which ends at byte " +
                 std::to_string(file.pages.back().end) + " of " + std::to_string(image.size());
  } else if (ChecksumSkipping(image, sumAt) != U32(image, sumAt)) {
    file.fault = "Its checksum (at byte " + std::to_string(sumAt) + ") does not match its bytes";
  }
}

}  // namespace

// Saves begin with the same four bytes as the shared stash, so the two numbers after them decide.
// Twelve bytes are needed to read both; a shorter image can still match one of the other kinds.
StashKind StashKindOf(std::span<const std::uint8_t> image) {
  // A save has its version at 4; a page of the shared stash a small number there, and the
  // version of its records at 8.
  if (image.size() >= 12 && std::equal(kSignature.begin(), kSignature.end(), image.begin()) &&
      U32(image, 4) < kReadVersion && U32(image, shared::kVersionAt) >= kVersionRemaster &&
      U32(image, shared::kVersionAt) <= 0xFFFF) {
    return StashKind::kSharedStash;
  }
  // The length is given because the zero belongs to the mark; without it the text would end at
  // "SSS".
  if (Begins(image, 0, std::string_view("SSS\0", 4))) return StashKind::kPlugyShared;
  if (Begins(image, 0, "CSTM")) return StashKind::kPlugyPersonal;
  if (Begins(image, 0, "D2X")) return StashKind::kAtma;
  return StashKind::kNone;
}

// The words are made to stand inside a sentence, as in WalkPlugy's message about a short header.
const char* StashKindName(StashKind kind) {
  switch (kind) {
    case StashKind::kSharedStash:
      return "the remaster's shared stash";
    case StashKind::kPlugyShared:
      return "PlugY's shared stash";
    case StashKind::kPlugyPersonal:
      return "PlugY's personal stash";
    case StashKind::kAtma:
      return "an ATMA/GoMule stash";
    case StashKind::kNone:
      break;
  }
  return "no stash";
}

// A result without an error only means that the kind was recognised. Callers must look at the
// fault before they rely on the pages being complete.
Result<StashFile> WalkStash(std::span<const std::uint8_t> image) {
  StashFile file;
  file.kind = StashKindOf(image);
  switch (file.kind) {
    case StashKind::kNone:
      return Fail(ErrorCode::kNoItemList, "The file is no stash file this editor knows");
    case StashKind::kSharedStash:
      WalkSharedStash(image, file);
      break;
    case StashKind::kPlugyShared:
    case StashKind::kPlugyPersonal:
      WalkPlugy(image, file);
      break;
    case StashKind::kAtma:
      WalkAtma(image, file);
      break;
  }
  return file;
}

// pages is indexed by the frame's page numbers. A kept page's entry is not read, but it must be
// there so that later pages find their own: after a tab and a kept page, the next tab takes
// pages[2].
Result<BuiltStash> BuildStash(const StashFile& frame, std::span<const std::uint8_t> old,
                              const std::vector<PageRecords>& pages) {
  BuiltStash out;
  Bytes& image = out.image;
  const auto refused = [](const std::string& why) { return Fail(ErrorCode::kRefused, why); };
  // Counts are checked before any byte is written, because each format stores them in 16 bits.
  for (const PageRecords& page : pages) {
    if (page.count > 0xFFFF)
      return refused("A page holds " + std::to_string(page.count) + " items; at most 65535 fit.");
  }
  switch (frame.kind) {
    case StashKind::kNone:
      return refused("The file is no stash file this editor knows.");
    case StashKind::kSharedStash:
      for (std::size_t p = 0; p < frame.pages.size(); ++p) {
        const StashPage& page = frame.pages[p];
        const auto from = old.begin() + static_cast<std::ptrdiff_t>(page.offset);
        if (!page.items) {
          // A kept page gets an entry as well, its own start, so that recordsAt has the same
          // indexes as the frame's pages.
          out.recordsAt.push_back(image.size());
          image.insert(image.end(), from, old.begin() + static_cast<std::ptrdiff_t>(page.end));
          continue;
        }
        const std::size_t start = image.size();
        // The header is copied whole and then only gold and length are replaced, so the version,
        // the type and the bytes with no name here stay as they were.
        image.insert(image.end(), from, from + shared::kHeaderSize);
        PutU32(image, start + shared::kGoldAt, page.gold);
        // The length counts the header and the list's 4 bytes: 60 bytes of records give 128. The
        // walk compares it with where the records end.
        PutU32(image, start + shared::kLengthAt,
               static_cast<std::uint32_t>(shared::kEmptyPage + pages[p].bytes.size()));
        image.insert(image.end(), {'J', 'M'});
        AppendU16(image, pages[p].count);
        out.recordsAt.push_back(image.size());
        image.insert(image.end(), pages[p].bytes.begin(), pages[p].bytes.end());
      }
      break;
    case StashKind::kPlugyShared:
    case StashKind::kPlugyPersonal: {
      if (frame.kind == StashKind::kPlugyShared) {
        // This header is written from the frame alone. Giving gold to the frame of a "01" file
        // therefore turns it into a "02" file with four more bytes.
        image = {'S', 'S', 'S', 0};
        // "02" holds the shared gold, "01" none; PlugY reads both.
        image.insert(image.end(), {'0', frame.sharedGold ? std::uint8_t{'2'} : std::uint8_t{'1'}});
        if (frame.sharedGold) AppendU32(image, *frame.sharedGold);
      } else {
        // The first 10 bytes, up to the end of the players' setting, are taken over unchanged.
        image.assign(old.begin(), old.begin() + plugy::kPlayersAt + 4);
      }
      AppendU32(image, static_cast<std::uint32_t>(frame.pages.size()));
      for (std::size_t p = 0; p < frame.pages.size(); ++p) {
        const StashPage& page = frame.pages[p];
        // A zero byte ends the name: one inside it would cut the page.
        if (page.name.find('\0') != std::string::npos)
          return refused("The name of " + PageWords(p) + " holds a zero byte.");
        image.insert(image.end(), {'S', 'T'});
        // A page without flags stays without them: its first zero is then the one ending the name,
        // with "JM" right after it, which is how WalkPlugy tells the two forms apart.
        if (page.flags) AppendU32(image, *page.flags);
        image.insert(image.end(), page.name.begin(), page.name.end());
        image.insert(image.end(), {0, 'J', 'M'});
        AppendU16(image, pages[p].count);
        out.recordsAt.push_back(image.size());
        image.insert(image.end(), pages[p].bytes.begin(), pages[p].bytes.end());
      }
      break;
    }
    case StashKind::kAtma: {
      // The copied header still has the old count and checksum; both are overwritten below.
      image.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(frame.headerSize));
      // Only the first entry is used, as the list is one page; with no entry the file is written
      // as an empty list.
      const std::size_t count = pages.empty() ? 0 : pages.front().count;
      image[atma::kCountAt] = static_cast<std::uint8_t>(count);
      image[atma::kCountAt + 1] = static_cast<std::uint8_t>(count >> 8);
      out.recordsAt.push_back(image.size());
      if (!pages.empty()) image.insert(image.end(), pages[0].bytes.begin(), pages[0].bytes.end());
      const std::size_t sumAt =
          frame.headerSize == atma::kHeaderSize105 ? atma::kChecksumAt105 : atma::kChecksumAt;
      // Has to come last, since the sum is taken over the image with its new count and records.
      // WalkAtma checks it with the same function and offset.
      PutU32(image, sumAt, ChecksumSkipping(image, sumAt));
      break;
    }
  }
  return out;
}

}  // namespace satchelry
