#include "support/fixtures.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace satchelry::test {

Bytes MakeRecord(const RecordSpec& wanted) {
  Bytes r(record::kRecordSize);
  for (std::size_t i = 0; i < r.size(); ++i) {
    r[i] = static_cast<std::uint8_t>(0x30 + ((i * 7 + wanted.filler * 13) % 0x40));
  }
  r[0] = record::kMarker[0];
  r[1] = record::kMarker[1];
  r[record::kIdentified.offset] = wanted.identified;
  r[record::kSocketed.offset] = wanted.socketed;
  r[record::kLocation.offset] = wanted.location;
  r[record::kTypeWord.offset] = static_cast<std::uint8_t>(wanted.typeWord & 0xFF);
  r[record::kTypeWord.offset + 1] = static_cast<std::uint8_t>(wanted.typeWord >> 8);
  r[record::kQuality.offset] = wanted.quality;
  r[record::kCurrentDurability.offset] = wanted.currentDurability;
  r[record::kMaxDurability.offset] = wanted.maxDurability;
  r[record::kPosition.offset] = wanted.position;
  r[record::kContainerWord.offset] = static_cast<std::uint8_t>(wanted.containerWord & 0xFF);
  r[record::kContainerWord.offset + 1] = static_cast<std::uint8_t>(wanted.containerWord >> 8);
  return r;
}

Bytes MakeCharacter(std::size_t header, std::uint8_t count, const std::vector<Bytes>& records,
                    const Bytes& tail) {
  Bytes file;
  for (std::size_t i = 0; i < header; ++i) file.push_back(static_cast<std::uint8_t>(0x01 + i % 7));
  file.push_back(record::kMarker[0]);
  file.push_back(record::kMarker[1]);
  file.push_back(count);
  file.push_back(0xEE);
  for (const Bytes& r : records) file.insert(file.end(), r.begin(), r.end());
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

TempDir::TempDir() {
  std::random_device seed;
  root_ = std::filesystem::temp_directory_path() /
          ("satchelry-test-" + std::to_string(seed()) + std::to_string(seed()));
  std::filesystem::create_directories(root_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::Path(const std::string& name) const { return (root_ / name).string(); }

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + path);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace satchelry::test
