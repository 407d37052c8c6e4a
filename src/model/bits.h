#pragma once

// A reader and a writer of bit strings that mirror each other: fields follow one another
// without gaps, each little-endian from the lowest bit of the byte it starts in (bit i is bit
// i mod 8 of byte i / 8). What one writes the other reads back, field by field.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/record.h"

namespace satchelry {

// Bits kept as they are, for fields no rule gives a meaning to (realm data): `width` bits, the
// first in the lowest bit of `bytes[0]`.
struct RawBits {
  std::size_t width = 0;
  Bytes bytes;

  bool operator==(const RawBits&) const = default;
};

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes, std::size_t bit = 0)
      : bytes_(bytes), bit_(bit) {}

  std::size_t Bit() const { return bit_; }
  std::size_t Size() const { return 8 * bytes_.size(); }
  // The next field of `width` bits (0 to 32); none past the bytes, and then nothing is taken.
  std::optional<std::uint32_t> Read(std::size_t width, BitField* where = nullptr) {
    if (width > 32 || bit_ + width > Size()) return std::nullopt;
    std::uint32_t value = 0;
    if (width != 0) {
      // The bytes the field touches (at most five), then shifted down and masked.
      std::uint64_t word = 0;
      for (std::size_t i = (bit_ + width - 1) / 8 + 1; i-- > bit_ / 8;)
        word = word << 8 | bytes_[i];
      value = static_cast<std::uint32_t>((word >> (bit_ % 8)) & ((std::uint64_t{1} << width) - 1));
    }
    if (where != nullptr) *where = {bit_, width};
    bit_ += width;
    return value;
  }
  std::optional<RawBits> ReadRaw(std::size_t width) {
    if (bit_ + width > Size()) return std::nullopt;
    RawBits raw{width, Bytes((width + 7) / 8, 0)};
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t b = bit_ + k;
      if ((bytes_[b / 8] >> (b % 8)) & 1u)
        raw.bytes[k / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
    }
    bit_ += width;
    return raw;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t bit_;
};

class BitWriter {
 public:
  std::size_t Bit() const { return bit_; }
  // Appends the low `width` bits of `value` (0 to 32 bits).
  void Write(std::uint32_t value, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) Put(((value >> k) & 1u) != 0);
  }
  void WriteRaw(const RawBits& raw) {
    for (std::size_t k = 0; k < raw.width; ++k) Put(((raw.bytes[k / 8] >> (k % 8)) & 1u) != 0);
  }
  void Put(bool bit) {
    if (bit_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<std::uint8_t>(1u << (bit_ % 8));
    ++bit_;
  }
  // The bits written, the last byte's unused high bits set from `padding`.
  Bytes Finish(std::uint8_t padding = 0) {
    if (bit_ % 8 != 0) bytes_.back() |= static_cast<std::uint8_t>(padding << (bit_ % 8));
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
  std::size_t bit_ = 0;
};

}  // namespace satchelry
