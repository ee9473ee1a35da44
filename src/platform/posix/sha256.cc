#include "platform/sha256.h"

// The library's own SHA-256 functions, without its provider machinery: linked statically, they
// bring only the digest's code (with its processor-specific forms) into the program.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstdlib>

namespace hewcut::platform {

namespace {

SHA256_CTX* context(void* p) { return static_cast<SHA256_CTX*>(p); }

// The library fails only when it is broken: nothing a run could go on from.
void start(SHA256_CTX* ctx) {
  if (SHA256_Init(ctx) != 1) std::abort();
}

}  // namespace

Sha256::Sha256() : context_(new SHA256_CTX) { start(context(context_)); }

Sha256::~Sha256() { delete context(context_); }

void Sha256::update(const void* data, size_t size) {
  if (size > 0 && SHA256_Update(context(context_), data, size) != 1) std::abort();
}

Digest Sha256::finish() {
  Digest digest{};
  if (SHA256_Final(digest.data(), context(context_)) != 1) std::abort();
  start(context(context_));
  return digest;
}

}  // namespace hewcut::platform
