#pragma once

// SHA-256 (FIPS 180-4): how the history tells one version of a file from another.

#include <cstdint>
#include <span>
#include <string>

namespace satchelry {

// The digest of `data` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> data);

}  // namespace satchelry
