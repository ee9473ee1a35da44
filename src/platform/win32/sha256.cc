/*
 * Computes SHA-256 digests, each object holding one algorithm provider and one running hash.
 * update feeds the hash piece by piece, and finish takes the digest and starts a new hash, so the
 * same object can go on to another message. A failure in opening, feeding or finishing aborts the
 * process.
 */
#include "platform/sha256.h"

// The digests come from the system's own cryptography (CNG).
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

namespace hewcut::platform {

namespace {

struct Context {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Context* context(void* p) { return static_cast<Context*>(p); }

// The system fails only when it is broken: nothing a run could go on from.
void start(Context* c) {
  if (!BCRYPT_SUCCESS(::BCryptCreateHash(c->algorithm, &c->hash, nullptr, 0, nullptr, 0, 0))) std::abort();
}

}  // namespace

Sha256::Sha256() : context_(new Context) {
  Context* c = context(context_);
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&c->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    std::abort();
  }
  start(c);
}

Sha256::~Sha256() {
  Context* c = context(context_);
  if (c->hash) ::BCryptDestroyHash(c->hash);
  if (c->algorithm) ::BCryptCloseAlgorithmProvider(c->algorithm, 0);
  delete c;
}

void Sha256::update(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // CNG takes a 32-bit length, so larger input goes in parts of at most 1 GiB: 2.5 GiB becomes
    // 1, 1 and 0.5.
    const ULONG part = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(::BCryptHashData(context(context_)->hash, const_cast<PUCHAR>(p), part, 0))) std::abort();
    p += part;
    size -= part;
  }
}

Digest Sha256::finish() {
  Context* c = context(context_);
  Digest digest{};
  if (!BCRYPT_SUCCESS(::BCryptFinishHash(c->hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) std::abort();
  ::BCryptDestroyHash(c->hash);
  // A finished CNG hash accepts no more data, hence the fresh one from start.
  c->hash = nullptr;
  start(c);
  return digest;
}

}  // namespace hewcut::platform
