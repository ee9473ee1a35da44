// SHA-256 digests, computed by the system's cryptography library (libcrypto here).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hewcut::platform {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, size_t size);
  // The digest of everything given since the start (or the last finish); starts afresh.
  Digest finish();

 private:
  void* context_;  // the library's context
};

// The digest in lower-case hex, as checksum lists write it.
std::string hex(const Digest& digest);

}  // namespace hewcut::platform
