// The search for the first byte of a small set in a run of bytes, by the widest vectors the
// processor has: 32 bytes (AVX2), 16 (SSE2) or one by one. The processor is asked once per
// process. The text path looks this way for the bytes it must not copy as read, Find for its
// pattern's first byte and the end of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hewcut::platform {

// One to eight byte values, and with `high` every byte from 0x80 on as well.
struct ByteSet {
  int count = 0;
  uint8_t value[8] = {};
  bool high = false;
};

// The same values in the same order, the same `high`.
inline bool operator==(const ByteSet& a, const ByteSet& b) {
  if (a.count != b.count || a.high != b.high) return false;
  for (int i = 0; i < a.count; ++i) {
    if (a.value[i] != b.value[i]) return false;
  }
  return true;
}

// How a scan takes the bytes: one by one, or by vectors of 16 or 32.
enum class ScanWidth { kBytes, kVectors16, kVectors32 };

// The widest this program and this processor can use.
ScanWidth widest_scan();

// The position of the first byte of p[0, n) that is in the set, or n when none is. Only the
// bytes p[0, n) are read. A run shorter than a vector is taken by the next narrower width;
// the last vector of a longer run ends at the run's end, overlapping the one before it.
using ByteScan = size_t (*)(const uint8_t* p, size_t n, const ByteSet& set);

// The scan for sets of at most `count` values (1 to 8) at `width`, or at the widest the
// program and the processor have when `width` is wider than that.
ByteScan byte_scan(int count, ScanWidth width = widest_scan());

// The position of the first byte of p[0, n) that is a or b, or n.
size_t first_of_two(const uint8_t* p, size_t n, uint8_t a, uint8_t b);

// The position of the last byte of p[0, n) that is a, or n when none is.
size_t last_of(const uint8_t* p, size_t n, uint8_t a);

// The position of the first occurrence of a non-empty `pattern` that lies whole in p[0, n),
// or n where none does.
size_t first_occurrence(const uint8_t* p, size_t n, std::string_view pattern);

// How many bytes of p[0, n) are a.
uint64_t count_of(const uint8_t* p, size_t n, uint8_t a);

// The length of the shortest start of p[0, n) that holds `wanted` bytes a (its last byte the
// wanted-th a, `wanted` at least 1), or n where the run holds fewer; *found := how many a's the
// length returned holds.
size_t through_nth(const uint8_t* p, size_t n, uint8_t a, uint64_t wanted, uint64_t* found);

}  // namespace hewcut::platform
