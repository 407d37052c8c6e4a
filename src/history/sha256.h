#pragma once

// SHA-256: how the history tells one version of a file from another. OpenSSL's libcrypto
// computes it, with the processor's SHA instructions where it has them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace satchelry {

// A digest computed a piece at a time.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(std::span<const std::uint8_t> data);
  // The digest of everything added, as 64 lower-case hexadecimal digits; ends the digest.
  std::string Hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The digest of `data` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> data);

}  // namespace satchelry
