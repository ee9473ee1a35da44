/*
 * Spells a digest as 64 hex digits, the high half of each byte first: 0x0a gives "0a".
 */
#include <string>

#include "platform/sha256.h"

namespace hewcut::platform {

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
