#include "platform/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace hewcut::platform {

namespace {

EVP_MD_CTX* context(void* p) { return static_cast<EVP_MD_CTX*>(p); }

// The library fails only when it cannot allocate or is broken: nothing a run could go on from.
void start(EVP_MD_CTX* ctx) {
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) std::abort();
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr) std::abort();
  start(context(context_));
}

Sha256::~Sha256() { EVP_MD_CTX_free(context(context_)); }

void Sha256::update(const void* data, size_t size) {
  if (size > 0 && EVP_DigestUpdate(context(context_), data, size) != 1) std::abort();
}

Digest Sha256::finish() {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context(context_), digest.data(), &length) != 1 || length != digest.size()) std::abort();
  start(context(context_));
  return digest;
}

std::string hex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace hewcut::platform
