// The text path's byte classes: what ReadText does with each byte under the current reading
// modes, and the search for the next byte that is not stored as read. Shared by ReadText and
// the fused text loops, which must read exactly as it does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/byte_scan.h"

namespace hewcut {

struct IoState;

// What the text path does with each byte as read: a value 0..255 is stored (masked, NUL made
// the byte StoreNulAs set), the negative values act.
constexpr int16_t kIgnore = -1;
constexpr int16_t kDelimiter = -2;
constexpr int16_t kTerminator = -3;
constexpr int16_t kEndOfFile = -4;

// The bytes whose action is not "store as read": at most the NUL (unless it is kept), Ctrl-Z and
// the three pairs, and at level 7 every byte with bit 7 set (masking changes it). Runs of the
// other bytes are copied as they are. Runs are found by vectors that look for the special
// bytes below 0x80 (all of them at level 8) and, at level 7, for bit 7; with none of them, or
// more than 8, byte by byte through the table.
struct SpecialBytes {
  platform::ByteScan scan = nullptr;  // nullptr: through the table
  platform::ByteSet bytes;            // the special bytes below 0x80, when there are 1 to 8
  std::array<bool, 256> is_special{};
};

struct ByteActions {
  int16_t key[9] = {};  // the modes the table was built for
  bool built = false;
  std::array<int16_t, 256> action{};
  SpecialBytes special;
};

// The table for the current modes; rebuilt only when a mode has changed since the last read.
const ByteActions& byte_actions(const IoState& io);

// The length of the run of plain bytes at the start of p[0, n), by the scan the table chose
// for its bytes and this machine (see byte_actions).
inline size_t plain_run(const uint8_t* p, size_t n, const SpecialBytes& sp) {
  if (sp.scan != nullptr) return sp.scan(p, n, sp.bytes);
  size_t i = 0;
  while (i < n && !sp.is_special[p[i]]) ++i;
  return i;
}

}  // namespace hewcut
