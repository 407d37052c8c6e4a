#pragma once

// Synthetic character files: a header of filler bytes, the item list marker, the count
// byte, the untouched byte, then 27-byte records. Tests build exactly what they need.

#include <filesystem>
#include <string>

#include "model/itemtable.h"
#include "model/record.h"

namespace satchelry::test {

// The field values of a record; every bit no field covers comes from `filler`.
struct RecordValues {
  bool identified = true;
  bool socketed = false;
  std::uint8_t location = 0x00;     // the location byte, bits 48 to 55
  std::uint16_t typeWord = 0x0270;  // bits 64 to 79: index 39, "Dagger"
  std::uint8_t quality = 2;         // "Normal"
  std::uint8_t currentDurability = 20;
  std::uint8_t maxDurability = 30;
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  std::uint8_t container = 0;  // the container code: 0 Inventory, 4 Stash, 3 cube
  std::uint8_t filler = 0;     // seed for the other bits, so records differ
};

// A 27-byte record beginning with "JM".
Bytes MakeRecord(const RecordValues& wanted);

// The bytes with one bit field of the record at `base` set to `value`.
Bytes WithBits(Bytes bytes, BitField field, std::uint64_t value, std::size_t base = 0);

// `header` filler bytes (none of them "JM"), the marker, count byte, the byte 0xEE, records,
// then `tail`.
Bytes MakeCharacter(std::size_t header, std::uint8_t count, const std::vector<Bytes>& records,
                    const Bytes& tail = {});

// A save of version 87 or later: the signature, the version, the status byte (expansion or
// not), the stats section `stats` (after "gf") at `statsAt`, the skills, then `lists` (the
// item list and what follows it; by default an empty list, no corpse and, from 92 on, "jf"
// and "kf" 0), with its size and checksum set where the version holds them.
Bytes LaterSaveImage(std::uint32_t version, std::size_t statsAt, const Bytes& stats, bool expansion,
                     const Bytes& lists = {});
// The stats stream of 96 and later: strength 30, level 1, the end (44 bits, 6 bytes).
Bytes StatsStream();
// The stats of 87 to 92: the mask 0x1FCF and its eleven values; 87 and 89 keep one more byte.
Bytes MaskedStats(bool extraByte);

// A save as the game writes it (version 71): the signature, the name "Hero", the stats and
// skills sections that lead to the item list marker at offset 641, the count, the records,
// then `tail`: by default the corpse and mercenary sections of a character with neither.
inline constexpr std::size_t kGameListOffset = 643;  // just past the marker
inline constexpr std::size_t kGameFirstRecord = 645;
Bytes GameSave(const std::vector<Bytes>& records,
               const Bytes& tail = {0x4A, 0x4D, 0x00, 0x00, 0x4A, 0x4D, 0, 0, 0, 0, 0, 0});

// A row's ID caption and its seven sub-item texts, as the list view shows them.
std::vector<std::string> Texts(const ItemRow& row);
std::vector<std::vector<std::string>> Texts(const std::vector<ItemRow>& rows);

// A fresh directory removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const;
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// A child process that holds an exclusive advisory lock (flock) on a file, as another writer
// would, from construction until Release or the object goes.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path);
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  void Release();

 private:
  int child_ = -1;
};

// The name of a file's folder in the history: the first 32 hex digits of the SHA-256 of its
// resolved path.
std::string HistoryKey(const std::string& path);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

}  // namespace satchelry::test
