/*
 * Builds save files as bytes in memory, moves them to and from disk, and sets up the surroundings
 * a test needs, such as a temporary folder or a lock held by another process. WithBits is the
 * base: MakeRecord applies it field by field, and the records then go into MakeCharacter or
 * GameSave. LaterSaveImage does the same work for later versions, around a stats section that
 * StatsStream or MaskedStats can supply. Most helpers throw when a fixture cannot be made, so a
 * test does not go on with a wrong one.
 */
#include "support/fixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "history/sha256.h"
#include "model/latersave.h"
#include "model/recordfields.h"

namespace satchelry::test {

Bytes MakeRecord(const RecordValues& wanted) {
  Bytes r(record::kRecordSize);
  // Bytes fall in 0x30 to 0x6F: filler 0 gives 0x30, 0x37, 0x3E and so on, filler 1 starts at
  // 0x3D. This must run before the fields are set, or it would overwrite them.
  for (std::size_t i = 0; i < r.size(); ++i) {
    r[i] = static_cast<std::uint8_t>(0x30 + ((i * 7 + wanted.filler * 13) % 0x40));
  }
  // The low byte is stored first, so 0x4D4A reads as 0x4A 0x4D, "JM".
  r = WithBits(std::move(r), record::kListMarker, 0x4D4A);
  r = WithBits(std::move(r), record::kRecordFormat, 0);  // the 27-byte record, not an ear
  r = WithBits(std::move(r), record::kEar, 0);
  r = WithBits(std::move(r), record::kIdentified, wanted.identified ? 1 : 0);
  r = WithBits(std::move(r), record::kSocketed, wanted.socketed ? 1 : 0);
  r = WithBits(std::move(r), record::kLocationByte, wanted.location);
  r = WithBits(std::move(r), record::kTypeWord, wanted.typeWord);
  r = WithBits(std::move(r), record::kQuality, wanted.quality);
  r = WithBits(std::move(r), record::kCurrentDurability, wanted.currentDurability);
  r = WithBits(std::move(r), record::kMaxDurability, wanted.maxDurability);
  r = WithBits(std::move(r), record::kColumn, wanted.column);
  r = WithBits(std::move(r), record::kRow, wanted.row);
  return WithBits(std::move(r), record::kContainerCode, wanted.container);
}

std::vector<std::string> Texts(const ItemRow& row) {
  return {TextsOf(row).id,   TextsOf(row).base, TextsOf(row).style, TextsOf(row).location,
          TextsOf(row).dmax, TextsOf(row).dact, row.file,           TextsOf(row).sourceOffset};
}

std::vector<std::vector<std::string>> Texts(const std::vector<ItemRow>& rows) {
  std::vector<std::vector<std::string>> texts;
  for (const ItemRow& row : rows) texts.push_back(Texts(row));
  return texts;
}

// Works on its own copy of the bytes and returns it, so callers chain calls by moving the result
// back in. The field's bits are counted from byte `base`, which must not lie past the end. A value
// WriteBits refuses throws.
Bytes WithBits(Bytes bytes, BitField field, std::uint64_t value, std::size_t base) {
  if (!WriteBits(std::span<std::uint8_t>(bytes).subspan(base), field, value))
    throw std::runtime_error("fixture value does not fit");
  return bytes;
}

// The count is written as given and not compared with the number of records, so a test can make
// the two disagree. With a header of 3 the file starts 01 02 03, the marker is at 3, the count at
// 5 and the first record at 7.
Bytes MakeCharacter(std::size_t header, std::uint8_t count, const std::vector<Bytes>& records,
                    const Bytes& tail) {
  Bytes file;
  // The filler stays within 1 to 7, so the marker cannot appear before its place.
  for (std::size_t i = 0; i < header; ++i) file.push_back(static_cast<std::uint8_t>(0x01 + i % 7));
  file.push_back(record::kMarker[0]);
  file.push_back(record::kMarker[1]);
  file.push_back(count);
  file.push_back(0xEE);
  for (const Bytes& r : records) file.insert(file.end(), r.begin(), r.end());
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

// The first 641 bytes are a fixed zeroed block, which puts the marker at 641, the count at 643 and
// the first record at 645, as the header's constants say. The count is a single byte, so keep to
// at most 255 records.
Bytes GameSave(const std::vector<Bytes>& records, const Bytes& tail) {
  Bytes file(641, 0x00);
  const std::uint8_t start[] = {0x55, 0xAA, 0x55, 0xAA, 71, 0, 0, 0, 'H', 'e', 'r', 'o'};
  std::copy(std::begin(start), std::end(start), file.begin());
  // The mask 0x1FCF, low byte first, has 6 + 5 bits set. Moving "gf" or "if" breaks the layout: 30
  // bytes from 611 lead up to the marker at 641.
  file[560] = 'g', file[561] = 'f', file[562] = 0xCF, file[563] = 0x1F;  // 11 stats
  file[609] = 'i', file[610] = 'f';
  file.push_back(record::kMarker[0]);
  file.push_back(record::kMarker[1]);
  file.push_back(static_cast<std::uint8_t>(records.size()));
  file.push_back(0x00);
  for (const Bytes& r : records) file.insert(file.end(), r.begin(), r.end());
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

// Two random numbers in the name keep test processes running side by side out of each other's
// folders.
TempDir::TempDir() {
  std::random_device seed;
  root_ = std::filesystem::temp_directory_path() /
          ("satchelry-test-" + std::to_string(seed()) + std::to_string(seed()));
  std::filesystem::create_directories(root_);
}

// Gives the owner full rights back first, because a test may have taken them from the folder and
// its entries could then not be removed. Errors go into `ignored`, as a destructor must not throw.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::Path(const std::string& name) const { return (root_ / name).string(); }

// The lock sits in a child process, and the pipe makes the constructor wait until the child has
// tried to take it. The file must exist already, since the open creates nothing.
LockHolder::LockHolder(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("no pipe");
  child_ = fork();
  if (child_ == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::flock(fd, LOCK_EX);
    (void)!::write(ready[1], "x", 1);
    // The child stays here until it is killed, so it never returns into the test's code.
    for (;;) pause();
  }
  char c = 0;
  (void)!::read(ready[0], &c, 1);  // the lock is held once the child says so
  close(ready[0]);
  close(ready[1]);
}

// Killing the child closes its descriptor, which drops the lock; waiting for it means the lock is
// gone on return and no zombie is left. Setting child_ to -1 makes a second call, such as the
// destructor's, do nothing.
void LockHolder::Release() {
  if (child_ <= 0) return;
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  child_ = -1;
}

// Resolving links first gives one key for a file however its path is spelled. The file must exist,
// or canonical throws.
std::string HistoryKey(const std::string& path) {
  const std::string resolved = std::filesystem::canonical(path).string();
  return Sha256Hex({reinterpret_cast<const std::uint8_t*>(resolved.data()), resolved.size()})
      .substr(0, 32);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + path);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `statsAt` is also the size of the zeroed start, so it must be at least 25 below version 92 and
// 37 from 92 on to hold the status byte.
Bytes LaterSaveImage(std::uint32_t version, std::size_t statsAt, const Bytes& stats, bool expansion,
                     const Bytes& lists) {
  Bytes image(statsAt, 0x00);
  image[0] = image[2] = 0x55;
  image[1] = image[3] = 0xAA;
  // The version is stored low byte first: 96 becomes 60 00 00 00 at offsets 4 to 7.
  for (int k = 0; k < 4; ++k) {
    image[4 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(version >> (8 * k));
  }
  image[version < 92 ? 24 : 36] = expansion ? 0x20 : 0x00;
  image.insert(image.end(), {'g', 'f'});
  image.insert(image.end(), stats.begin(), stats.end());
  image.insert(image.end(), {'i', 'f'});
  image.insert(image.end(), 30, 0x01);
  if (lists.empty()) {
    image.insert(image.end(), {'J', 'M', 0x00, 0x00, 'J', 'M', 0x00, 0x00});
    if (version >= 92) image.insert(image.end(), {'j', 'f', 'k', 'f', 0x00});
  } else {
    image.insert(image.end(), lists.begin(), lists.end());
  }
  // Comes last, because the size and checksum depend on the bytes added above.
  return version >= 92 ? WithSizeAndChecksum(image).value() : image;
}

// The stats stream of 96 and later: strength 30 (10 bits), level 1 (7 bits), the end (511).
Bytes StatsStream() {
  Bytes stream(6, 0x00);
  // Adds up the widths: the entries start at bits 0, 9, 19, 28 and 35 and end at 44, leaving 4
  // zero bits in the 6 bytes.
  std::size_t bit = 0;
  for (const auto& [value, width] : std::initializer_list<std::pair<unsigned, std::size_t>>{
           {0, 9}, {30, 10}, {12, 9}, {1, 7}, {511, 9}}) {
    if (!WriteBits(stream, {bit, width}, value)) return {};
    bit += width;
  }
  return stream;
}

// Eleven values, as every example save of 87 to 92 holds: the mask 0x1FCF.
Bytes MaskedStats(bool extraByte) {
  Bytes stats = {0xCF, 0x1F};
  if (extraByte) stats.push_back(0x00);
  // Eleven values of 4 bytes each, so the section is 46 bytes long, or 47 with the extra byte,
  // which sits between mask and values.
  stats.insert(stats.end(), 44, 0x07);
  return stats;
}

}  // namespace satchelry::test
