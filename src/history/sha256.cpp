/*
 * Wraps one OpenSSL digest context: the constructor opens it, Add feeds it piece by piece, and Hex
 * closes it and spells out the result, so Hex comes last. An OpenSSL call that fails ends the
 * process.
 */
#include "history/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace satchelry {

struct Sha256::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // Only a process out of memory fails here; no digest could be trusted after it.
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
    std::abort();
}

Sha256::~Sha256() = default;

void Sha256::Add(std::span<const std::uint8_t> data) {
  if (!data.empty() && EVP_DigestUpdate(context_->md, data.data(), data.size()) != 1) std::abort();
}

std::string Sha256::Hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_->md, digest, &size) != 1) std::abort();
  std::string hex(2 * size, '0');
  // Each step also writes a terminator, which the next byte's first digit overwrites; the last one
  // falls on the string's own.
  for (unsigned int i = 0; i < size; ++i) std::snprintf(&hex[2 * i], 3, "%02x", digest[i]);
  return hex;
}

std::string Sha256Hex(std::span<const std::uint8_t> data) {
  Sha256 digest;
  digest.Add(data);
  return digest.Hex();
}

}  // namespace satchelry
