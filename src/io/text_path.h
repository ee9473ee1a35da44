// The text path's byte classes: what ReadText does with each byte under the current reading
// modes, and the search for the next byte that is not stored as read. Shared by ReadText and
// the fused text loops, which must read exactly as it does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hewcut {

struct IoState;

// What the text path does with each byte as read: a value 0..255 is stored (masked, NUL made
// 0x80), the negative values act.
constexpr int16_t kIgnore = -1;
constexpr int16_t kDelimiter = -2;
constexpr int16_t kTerminator = -3;
constexpr int16_t kEndOfFile = -4;

// The bytes whose action is not "store as read": at most the NUL, Ctrl-Z and the three pairs,
// and at level 7 every byte with bit 7 set (masking changes it). Runs of the other bytes are
// copied as they are.
struct SpecialBytes {
  bool high = false;  // every byte from 0x80 on is special
  int count = 0;      // the special bytes below 0x80 (all of them at level 8), when fewer than 9
  uint8_t value[8] = {};
  std::array<bool, 256> is_special{};
#if defined(__SSE2__)
  // The comparison vectors of plain_run: the eight values (the list repeats its first one;
  // NUL is always in it) and the mask of bit 7 at level 7.
  __m128i wanted[8];
  __m128i high_mask;
#endif
};

struct ByteActions {
  int16_t key[8] = {};  // the modes the table was built for
  bool built = false;
  std::array<int16_t, 256> action{};
  SpecialBytes special;
};

// The table for the current modes; rebuilt only when a mode has changed since the last read.
const ByteActions& byte_actions(const IoState& io);

// The length of the run of plain bytes at the start of p[0, n).
inline size_t plain_run(const uint8_t* p, size_t n, const SpecialBytes& sp) {
  size_t i = 0;
#if defined(__SSE2__)
  if (sp.count <= 8) {
    for (; i + 16 <= n; i += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, sp.wanted[0]), _mm_cmpeq_epi8(bytes, sp.wanted[1])),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, sp.wanted[2]), _mm_cmpeq_epi8(bytes, sp.wanted[3])));
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, sp.wanted[4]), _mm_cmpeq_epi8(bytes, sp.wanted[5])),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, sp.wanted[6]), _mm_cmpeq_epi8(bytes, sp.wanted[7]))));
      hit = _mm_or_si128(hit, _mm_and_si128(bytes, sp.high_mask));
      int mask = _mm_movemask_epi8(hit);
      if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  while (i < n && !sp.is_special[p[i]]) ++i;
  return i;
}

}  // namespace hewcut
