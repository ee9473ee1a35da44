/*
 * Finds the occurrences part by part and derives the missed blocks from the distances between
 * them, so parts must come in order, with finish() after the last.
 */
#include "platform/span_matches.h"

#include "platform/byte_scan.h"

namespace hewcut::platform {

void MatchTally::take(const uint8_t* bytes, size_t size, uint64_t at) {
  if (pattern_.empty()) return;
  for (;;) {
    // Skips bytes that an earlier occurrence used and an overlapping part brings again.
    const uint64_t from = next_from_ > at ? next_from_ : at;
    if (from >= at + size) return;
    const size_t skip = static_cast<size_t>(from - at);
    const size_t found = first_occurrence(bytes + skip, size - skip, pattern_);
    if (found == size - skip) return;
    const uint64_t where = from + found;
    SpanMatches& m = matches_;
    const uint64_t missed = blocks_missed(next_from_, where + pattern_.size(), block_, step_);
    m.misses += missed;
    m.before_last = m.last;
    m.last = {where, next_from_};
    m.last_misses = missed;
    if (m.count == 0) m.first_at = where;
    ++m.count;
    next_from_ = where + pattern_.size();
  }
}

SpanMatches MatchTally::finish(uint64_t size) const {
  SpanMatches m = matches_;
  // For 500 bytes without an occurrence, block 100 and step 90: 400 / 90 + 1 = 5.
  m.tail_misses = size - next_from_ >= block_ ? (size - next_from_ - block_) / step_ + 1 : 0;
  return m;
}

}  // namespace hewcut::platform
