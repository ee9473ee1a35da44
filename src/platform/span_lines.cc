#include "platform/span_lines.h"

#include <cstring>

#include "platform/byte_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define HEWCUT_LINES_AVX2 1
#endif
#endif

namespace hewcut::platform {

namespace {

// The LFs and the CRs of 64 bytes, a bit for each byte.
struct Ends {
  uint64_t lf;
  uint64_t cr;
};

[[maybe_unused]] Ends ends_by_bytes(const uint8_t* p) {
  Ends e{0, 0};
  for (int i = 0; i < 64; ++i) {
    e.lf |= static_cast<uint64_t>(p[i] == '\n') << i;
    e.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
  }
  return e;
}

#if defined(__SSE2__)
Ends ends_by_vectors16(const uint8_t* p) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  Ends e{0, 0};
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    e.lf |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))) << (16 * i);
    e.cr |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))) << (16 * i);
  }
  return e;
}
#endif

#if defined(HEWCUT_LINES_AVX2)
__attribute__((target("avx2"))) Ends ends_by_vectors32(const uint8_t* p) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const auto mask = [](__m256i bytes, __m256i value) __attribute__((target("avx2"))) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, value))));
  };
  return {mask(low, lf) | mask(high, lf) << 32, mask(low, cr) | mask(high, cr) << 32};
}
#endif

using EndsOf = Ends (*)(const uint8_t*);

EndsOf widest_ends() {
#if defined(HEWCUT_LINES_AVX2)
  if (widest_scan() == ScanWidth::kVectors32) return ends_by_vectors32;
#endif
#if defined(__SSE2__)
  return ends_by_vectors16;
#else
  return ends_by_bytes;
#endif
}

}  // namespace

void LineTally::take(const uint8_t* bytes, size_t size) {
  static const EndsOf ends_of = widest_ends();
  // 64 bytes at a time, then the few after them; each LF ends a line, each CR not right before
  // an LF is a lone one.
  size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    const Ends e = ends_of(bytes + i);
    const uint64_t cr_before = e.cr << 1 | (last_was_cr_ ? 1 : 0);  // the byte before each is a CR
    if ((cr_before & ~e.lf) != 0) lines_.lone_cr = true;
    for (uint64_t lf = e.lf; lf != 0; lf &= lf - 1) {
      const int at = __builtin_ctzll(lf);
      line_ended(taken_ + i + static_cast<size_t>(at), (cr_before >> at & 1) != 0);
    }
    last_was_cr_ = (e.cr >> 63) != 0;
  }
  for (; i < size; ++i) {
    const uint8_t b = bytes[i];
    if (last_was_cr_ && b != '\n') lines_.lone_cr = true;
    if (b == '\n') line_ended(taken_ + i, last_was_cr_);
    last_was_cr_ = b == '\r';
  }
  taken_ += size;
}

void LineTally::line_ended(uint64_t end, bool after_cr) {
  ++lines_.ends;
  if (after_cr) ++lines_.cr_ends;
  const bool cr_end = cr_ends_lines_ && after_cr;
  if (have_last_) shown(last_);
  last_ = {line_from_, end - line_from_ - (cr_end ? 1 : 0)};
  have_last_ = true;
  line_from_ = end + 1;
}

void LineTally::shown(const Line& line) {
  lines_.before_last = line.size;
  if (line.size > longest_) lines_.too_long = true;
  if (lines_.too_long) return;
  // A line covers every one before it that is no longer.
  while (!shown_.empty() && shown_.back().size <= line.size) shown_.pop_back();
  shown_.push_back(line);
}

bool LineTally::finish(const SpanReader& read, SpanLines* lines) {
  if (last_was_cr_) lines_.lone_cr = true;  // the span's last byte
  lines_.ends_line = taken_ > 0 && line_from_ == taken_;
  if (!lines_.ends_line && taken_ > 0) {
    // The span ends inside a line: that one is its last.
    if (have_last_) shown(last_);
    last_ = {line_from_, taken_ - line_from_};
    have_last_ = true;
  }
  lines_.last_from = have_last_ ? last_.from : 0;
  lines_.cover.clear();
  if (!shown_.empty() && !lines_.too_long) {
    // From the newest line to the oldest: each shows past the NUL of the one after it.
    lines_.cover.resize(static_cast<size_t>(shown_.front().size) + 1);
    uint64_t done = 0;
    for (auto line = shown_.rbegin(); line != shown_.rend(); ++line) {
      const size_t part = static_cast<size_t>(line->size - done);
      if (part > 0 && !read(line->from + done, lines_.cover.data() + done, part)) return false;
      lines_.cover[static_cast<size_t>(line->size)] = 0;
      done = line->size + 1;
    }
  }
  *lines = std::move(lines_);
  return true;
}

}  // namespace hewcut::platform
