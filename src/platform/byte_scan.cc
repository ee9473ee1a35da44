/*
 * Searches and counts bytes in a run, by vectors where the build and the processor allow.
 * byte_scan picks a function by set size and width, and a caller can keep the pointer for many
 * runs, as first_of_two does. Each vector scan hands a run too short for one vector to the next
 * narrower scan, so the byte loop ends the chain. The searches report no hit as n, which callers
 * must test before using the result as an index. through_nth builds on count_of to skip ahead
 * cheaply.
 */
#include "platform/byte_scan.h"

#include <cstring>

// 16-byte vectors wherever the compiler has SSE2; 32-byte ones, chosen at run time, where it
// can also build AVX2 code for x86-64.
#if defined(__SSE2__)
#include <emmintrin.h>
#define HEWCUT_SCAN_SSE2 1
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define HEWCUT_SCAN_AVX2 1
#endif
#endif

namespace hewcut::platform {

namespace {

size_t scan_bytes(const uint8_t* p, size_t n, const ByteSet& set) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    if (set.high && b >= 0x80) return i;
    for (int k = 0; k < set.count; ++k) {
      if (b == set.value[k]) return i;
    }
  }
  return n;
}

// The vector scans compare with N values: the set's own, padded with its first.
#if defined(HEWCUT_SCAN_SSE2)
template <int N>
size_t scan_vectors16(const uint8_t* p, size_t n, const ByteSet& set) {
  // Below 16 bytes, n - 16 would wrap around and the load would leave the run.
  if (n < 16) return scan_bytes(p, n, set);
  __m128i wanted[N];
  // Three values in a scan of four compare with values 0, 1, 2 and 0 again. Leaving the spare slot
  // at its default of zero would report zero bytes that are not in the set.
  for (int k = 0; k < N; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(set.value[k < set.count ? k : 0]));
  // The mask below takes bit 7 of each lane, so keeping just that bit marks the bytes from 0x80
  // on; a zero vector turns this test off.
  const __m128i high = set.high ? _mm_set1_epi8(static_cast<char>(0x80)) : _mm_setzero_si128();
  for (size_t i = 0;; i += 16) {
    // With n = 40 the vectors start at 0, 16 and then 24 instead of 32.
    if (i + 16 > n) i = n - 16;  // the bytes it shares with the vector before are not in the set
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_and_si128(bytes, high);
    for (int k = 0; k < N; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, wanted[k]));
    const int mask = _mm_movemask_epi8(hit);
    // Bit k of the mask stands for byte i + k, so the lowest set bit is the earliest hit.
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    if (i + 16 == n) return n;
  }
}
#endif

#if defined(HEWCUT_SCAN_AVX2)
// AVX2 instructions are confined to functions with this target attribute, so the rest still runs
// on a processor without them. It must be reached through a width that widest_scan allows.
template <int N>
__attribute__((target("avx2"))) size_t scan_vectors32(const uint8_t* p, size_t n, const ByteSet& set) {
  if (n < 32) return scan_vectors16<N>(p, n, set);
  __m256i wanted[N];
  for (int k = 0; k < N; ++k) wanted[k] = _mm256_set1_epi8(static_cast<char>(set.value[k < set.count ? k : 0]));
  const __m256i high = set.high ? _mm256_set1_epi8(static_cast<char>(0x80)) : _mm256_setzero_si256();
  for (size_t i = 0;; i += 32) {
    if (i + 32 > n) i = n - 32;
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i hit = _mm256_and_si256(bytes, high);
    for (int k = 0; k < N; ++k) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(bytes, wanted[k]));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    if (i + 32 == n) return n;
  }
}
#endif

// The scans of one width for sets of 2, 4 and 8 values.
template <template <int> class Width>
ByteScan for_count(int count) {
  // Rounds up, so 3 takes the scan of 4 and 5 the scan of 8. A count below the set's own would
  // leave its last values uncompared.
  if (count <= 2) return Width<2>::scan;
  return count <= 4 ? Width<4>::scan : Width<8>::scan;
}

#if defined(HEWCUT_SCAN_SSE2)
// A function template cannot be passed as a template template argument, hence a class around each
// scan.
template <int N>
struct Vectors16 {
  static size_t scan(const uint8_t* p, size_t n, const ByteSet& set) { return scan_vectors16<N>(p, n, set); }
};
#endif
#if defined(HEWCUT_SCAN_AVX2)
template <int N>
struct Vectors32 {
  static size_t scan(const uint8_t* p, size_t n, const ByteSet& set) { return scan_vectors32<N>(p, n, set); }
};
#endif

}  // namespace

ScanWidth widest_scan() {
#if defined(HEWCUT_SCAN_AVX2)
  static const ScanWidth widest = __builtin_cpu_supports("avx2") ? ScanWidth::kVectors32 : ScanWidth::kVectors16;
  return widest;
#elif defined(HEWCUT_SCAN_SSE2)
  return ScanWidth::kVectors16;
#else
  return ScanWidth::kBytes;
#endif
}

ByteScan byte_scan([[maybe_unused]] int count, ScanWidth width) {
  // Relies on ScanWidth being declared from narrow to wide.
  if (width > widest_scan()) width = widest_scan();
  switch (width) {
#if defined(HEWCUT_SCAN_AVX2)
    case ScanWidth::kVectors32:
      return for_count<Vectors32>(count);
#endif
#if defined(HEWCUT_SCAN_SSE2)
    case ScanWidth::kVectors16:
      return for_count<Vectors16>(count);
#endif
    default:
      return scan_bytes;
  }
}

size_t first_of_two(const uint8_t* p, size_t n, uint8_t a, uint8_t b) {
  static const ByteScan scan = byte_scan(2);
  ByteSet set;
  set.count = 2;
  set.value[0] = a;
  set.value[1] = b;
  return scan(p, n, set);
}

size_t first_occurrence(const uint8_t* p, size_t n, std::string_view pattern) {
  if (pattern.size() == 1) {
    const void* hit = std::memchr(p, static_cast<uint8_t>(pattern[0]), n);
    return hit == nullptr ? n : static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
  }
#if defined(__GLIBC__)
  const void* hit = ::memmem(p, n, pattern.data(), pattern.size());
  return hit == nullptr ? n : static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
#else
  // Adding to i, rather than subtracting from n, keeps a pattern longer than the run from wrapping
  // around.
  for (size_t i = 0; i + pattern.size() <= n; ++i) {
    if (std::memcmp(p + i, pattern.data(), pattern.size()) == 0) return i;
  }
  return n;
#endif
}

uint64_t count_of(const uint8_t* p, size_t n, uint8_t a) {
  uint64_t count = 0;
  size_t i = 0;
#if defined(HEWCUT_SCAN_SSE2)
  // Sixteen bytes at a time: each lane of `lanes` counts to at most 255 before the sums of
  // their bytes are taken.
  const __m128i value = _mm_set1_epi8(static_cast<char>(a));
  while (i + 16 <= n) {
    __m128i lanes = _mm_setzero_si128();
    // A round takes at most 255 vectors, or 4080 bytes. For n = 5000 the second round takes 57
    // vectors (912 bytes), and the last 8 bytes go to the loop at the end.
    const size_t end = n - i >= 255 * 16 ? i + 255 * 16 : i + (n - i) / 16 * 16;
    for (; i < end; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // An equal lane compares to 0xFF, which is -1, so subtracting it adds one.
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, value));
    }
    // Gives one sum for each half of the vector. Each is at most 8 * 255 = 2040, so reading 16
    // bits of the upper one loses nothing.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<uint64_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < n; ++i) count += p[i] == a;
  return count;
}

size_t through_nth(const uint8_t* p, size_t n, uint8_t a, uint64_t wanted, uint64_t* found) {
  // Counted a stretch at a time while the wanted one lies further on, then found.
  constexpr size_t kStretch = 256;
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + kStretch <= n; i += kStretch) {
    const uint64_t here = count_of(p + i, kStretch, a);
    // Stops before the stretch that holds the wanted byte, leaving it uncounted in seen so that
    // the loop below can count it hit by hit.
    if (seen + here >= wanted) break;
    seen += here;
  }
  while (i < n) {
    const void* hit = std::memchr(p + i, a, n - i);
    if (hit == nullptr) break;
    // One past the hit is both the length to return and the place to search on from.
    i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p) + 1;
    if (++seen == wanted) {
      *found = seen;
      return i;
    }
  }
  *found = seen;
  return n;
}

size_t last_of(const uint8_t* p, size_t n, uint8_t a) {
#if defined(__GLIBC__)
  const void* hit = memrchr(p, a, n);
  return hit == nullptr ? n : static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
#else
  for (size_t i = n; i > 0; --i) {
    if (p[i - 1] == a) return i - 1;
  }
  return n;
#endif
}

}  // namespace hewcut::platform
