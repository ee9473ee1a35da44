// The tally of a pattern's occurrences against the match way's walk itself: blocks taken one
// after the other, the first occurrence found in each, on from its end or by a step where
// there is none; whatever parts the span comes in.
#include "platform/span_matches.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace hewcut::platform {
namespace {

constexpr uint64_t kBlock = 100;
constexpr uint64_t kStep = 90;  // patterns of up to 10 bytes

// The walk through the span: a block that runs past the span's end finds what lies in the span.
SpanMatches walk(const std::string& span, const std::string& pattern) {
  SpanMatches m;
  uint64_t pos = 0;
  uint64_t gap_from = 0;
  uint64_t missed = 0;
  for (;;) {
    const uint64_t end = std::min<uint64_t>(pos + kBlock, span.size());
    const size_t o = span.substr(pos, end - pos).find(pattern);
    if (o != std::string::npos) {
      if (m.count == 0) m.first_at = pos + o;
      ++m.count;
      m.misses += missed;
      m.last_misses = missed;
      m.before_last = m.last;
      m.last = {pos + o, gap_from};
      pos += o + pattern.size();
      gap_from = pos;
      missed = 0;
      continue;
    }
    if (pos + kBlock > span.size()) break;
    ++missed;
    pos += kStep;
  }
  m.tail_misses = missed;
  return m;
}

// The tally of the span in parts of about `part` bytes, each overlapping the one before by the
// pattern's length less one.
SpanMatches tally(const std::string& span, const std::string& pattern, size_t part) {
  MatchTally t(pattern, kBlock, kStep);
  for (size_t at = 0; at < span.size();) {
    const size_t size = std::min(part, span.size() - at);
    t.take(reinterpret_cast<const uint8_t*>(span.data() + at), size, at);
    if (at + size == span.size()) break;
    at += size > pattern.size() - 1 ? size - (pattern.size() - 1) : size;
  }
  return t.finish(span.size());
}

void expect_same(const SpanMatches& got, const SpanMatches& want, const std::string& why) {
  EXPECT_EQ(got.count, want.count) << why;
  EXPECT_EQ(got.first_at, want.first_at) << why;
  EXPECT_EQ(got.last.at, want.last.at) << why;
  EXPECT_EQ(got.last.from, want.last.from) << why;
  EXPECT_EQ(got.before_last.at, want.before_last.at) << why;
  EXPECT_EQ(got.before_last.from, want.before_last.from) << why;
  EXPECT_EQ(got.misses, want.misses) << why;
  EXPECT_EQ(got.last_misses, want.last_misses) << why;
  EXPECT_EQ(got.tail_misses, want.tail_misses) << why;
}

TEST(MatchTally, FindsWhatTheBlocksFind) {
  const struct {
    const char* why;
    std::string span;
    std::string pattern;
  } rows[] = {
      {"a byte, close together", "ab\ncd\n\nef\n", "\n"},
      {"none at all, the blocks whole in the span missed", std::string(500, 'x'), "MARK"},
      {"at the span's start", "MARKxxxxMARK" + std::string(300, 'y'), "MARK"},
      {"far apart: blocks missed before each", std::string(250, 'x') + "MARK" + std::string(400, 'x') + "MARK", "MARK"},
      {"overlapping candidates: each from the end of the one before", "aaaaaaa" + std::string(95, 'b') + "aaa", "aa"},
      {"the last ends the span", std::string(120, 'x') + "END", "END"},
      {"the last one's end where a missed block would end", std::string(197, 'x') + "ZZZ", "ZZZ"},
  };
  for (const auto& row : rows) {
    for (const size_t part : {size_t{7}, size_t{64}, size_t{10000}}) {
      expect_same(tally(row.span, row.pattern, part), walk(row.span, row.pattern),
                  std::string(row.why) + ", parts of " + std::to_string(part));
    }
  }
}

TEST(MatchTally, RandomSpansInRandomParts) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    const std::string pattern = std::string(1 + rng() % 4, 'a') + (rng() % 2 ? "b" : "");
    std::string span;
    const size_t size = rng() % 2000;
    const uint64_t sparse = 1 + rng() % 200;
    while (span.size() < size) span += rng() % sparse == 0 ? pattern : std::string(1, "abxy"[rng() % 4]);
    expect_same(tally(span, pattern, pattern.size() + rng() % 300), walk(span, pattern), "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace hewcut::platform
