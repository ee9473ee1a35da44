// The occurrences of a pattern in a span of a file, as a thread that copies the span reads it
// through (see platform/span_copies.h), found as the match way's blocks find them: from the
// span's start, the first occurrence that lies whole in the next `block` bytes, then the same
// from its end; where a block holds none, on by `step` bytes. With a pattern of at most
// block - step bytes no occurrence lies across two such blocks unseen, so the walk finds every
// leftmost occurrence that does not overlap the one before it. The match loop
// (fast/fused_match_loop.cc) passes over such blocks at once where it would only have written
// them as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hewcut::platform {

struct SpanMatches {
  // An occurrence: where it starts, and where the walk to it started (the end of the one
  // before it, or the span's start).
  struct Match {
    uint64_t at = 0;
    uint64_t from = 0;
  };
  uint64_t count = 0;  // occurrences
  uint64_t first_at = 0;  // where the first starts (count >= 1)
  Match last;          // the last (where count >= 1) and the one before it (count >= 2)
  Match before_last;
  // Blocks that held none: all those before the last occurrence's, and of them those after the
  // one before it (from last.from); then those after the last occurrence (or the span's start)
  // that lie whole in the span.
  uint64_t misses = 0;
  uint64_t last_misses = 0;
  uint64_t tail_misses = 0;
};

// The blocks of the walk that hold none, going from `from` until a block holds bytes through
// `end` (an occurrence's end): how many come before that block.
inline uint64_t blocks_missed(uint64_t from, uint64_t end, uint64_t block, uint64_t step) {
  return end - from > block ? (end - from - block + step - 1) / step : 0;
}

// Takes a span in as its parts are read, first to last; a part may begin up to the pattern's
// length less one byte before the end of the one before it (so that an occurrence across
// their border lies whole in one), never after it.
class MatchTally {
 public:
  MatchTally(std::string pattern, uint64_t block, uint64_t step)
      : pattern_(std::move(pattern)), block_(block), step_(step) {}

  // The part of `size` bytes from the span's offset `at`.
  void take(const uint8_t* bytes, size_t size, uint64_t at);

  // The span's occurrences; `size`, the span's length.
  SpanMatches finish(uint64_t size) const;

  size_t pattern_size() const { return pattern_.size(); }

 private:
  std::string pattern_;
  uint64_t block_;
  uint64_t step_;
  SpanMatches matches_;
  uint64_t next_from_ = 0;  // where the walk looks on from: the last occurrence's end
};

}  // namespace hewcut::platform
