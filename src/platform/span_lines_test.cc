// The tally of a span's lines against the plain reading of them: every line but the last
// written into a field in turn, each with a NUL after it; whatever parts the span comes in.
#include "platform/span_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace hewcut::platform {
namespace {

// The span read line by line, as the line loop reads it.
SpanLines read_plainly(const std::string& span, bool cr_ends_lines, size_t longest) {
  SpanLines out;
  std::vector<std::pair<size_t, size_t>> found;  // each line: where it starts, its length
  size_t from = 0;
  for (size_t i = 0; i < span.size(); ++i) {
    // A CR that is the span's last byte counts as lone, since no LF follows it within the span;
    // LineTally::finish takes it the same way.
    if (span[i] == '\r' && (i + 1 == span.size() || span[i + 1] != '\n')) out.lone_cr = true;
    if (span[i] != '\n') continue;
    ++out.ends;
    const bool after_cr = i > 0 && span[i - 1] == '\r';
    if (after_cr) ++out.cr_ends;
    const bool cr_end = cr_ends_lines && after_cr;
    // With "abcd\r\n" at the span's start the LF is at 5: the length is 4 when the CR belongs to
    // the line end, 5 when it is a byte of the line.
    found.emplace_back(from, i - from - (cr_end ? 1 : 0));
    from = i + 1;
  }
  out.ends_line = !span.empty() && span.back() == '\n';
  // Bytes after the last LF form the last line, counted in full even where they end in a CR.
  if (!out.ends_line && !span.empty()) {
    found.emplace_back(from, span.size() - from);
  }
  // Only an empty span leaves no line at all; found.back() below needs at least one.
  if (found.empty()) return out;
  out.last_from = found.back().first;
  size_t longest_before = 0;
  // Must hold the longest line and its NUL; the random spans below stay under 37000 bytes
  // altogether.
  std::string field(200000, '?');
  // Stops short of the last line, which never goes into the field and may be longer than
  // `longest`.
  for (size_t k = 0; k + 1 < found.size(); ++k) {
    const auto [at, size] = found[k];
    std::copy_n(span.begin() + static_cast<ptrdiff_t>(at), size, field.begin());
    field[size] = '\0';
    longest_before = std::max(longest_before, size);
    out.before_last = size;
    if (size > longest) out.too_long = true;
  }
  // Lines "abcdefgh", "abcde" and "ab" before the last leave "ab", NUL, "de", NUL, "gh", NUL: the
  // longest length, 8, plus one for its NUL makes 9 bytes.
  if (found.size() > 1 && !out.too_long) out.cover.assign(field.begin(), field.begin() + static_cast<ptrdiff_t>(longest_before + 1));
  return out;
}

SpanLines tally(const std::string& span, bool cr_ends_lines, size_t longest, const std::vector<size_t>& parts) {
  LineTally t(cr_ends_lines, longest);
  size_t at = 0;
  for (size_t part : parts) {
    // Cut to what is left, so a list of parts may ask for more than the span holds; the parts then
    // become empty, which take() must bear.
    part = std::min(part, span.size() - at);
    t.take(reinterpret_cast<const uint8_t*>(span.data() + at), part);
    at += part;
  }
  // Whatever the parts did not cover goes in as one piece: the whole span when the list is empty.
  t.take(reinterpret_cast<const uint8_t*>(span.data() + at), span.size() - at);
  SpanLines lines;
  const bool read = t.finish(
      [&span](uint64_t from, uint8_t* bytes, size_t size) {
        // A read past the span's end fails, and with it the EXPECT_TRUE below, so a wrong offset
        // from finish() shows up.
        if (from + size > span.size()) return false;
        std::copy_n(span.begin() + static_cast<ptrdiff_t>(from), size, bytes);
        return true;
      },
      &lines);
  EXPECT_TRUE(read);
  return lines;
}

void expect_same(const SpanLines& got, const SpanLines& want, const std::string& why) {
  EXPECT_EQ(got.ends, want.ends) << why;
  EXPECT_EQ(got.cr_ends, want.cr_ends) << why;
  EXPECT_EQ(got.lone_cr, want.lone_cr) << why;
  EXPECT_EQ(got.ends_line, want.ends_line) << why;
  EXPECT_EQ(got.last_from, want.last_from) << why;
  EXPECT_EQ(got.before_last, want.before_last) << why;
  EXPECT_EQ(got.too_long, want.too_long) << why;
  // Compared as a whole, so that a mismatch prints the two sizes instead of every byte.
  EXPECT_TRUE(got.cover == want.cover) << why << ": cover of " << got.cover.size() << " bytes, "
                                       << want.cover.size() << " wanted";
}

TEST(LineTally, TakesTheLinesAsTheyAreRead) {
  struct Row {
    const char* why;
    std::string span;
    bool cr_ends_lines = true;
    size_t longest = 100;
  } rows[] = {
      {"one line", "only\n"},
      {"no line end", "no end at all"},
      {"empty", ""},
      {"lines getting shorter: each older one shows past the newer's NUL", "abcdefgh\nabcde\nab\nlast\n"},
      {"lines getting longer: only the newest shows", "a\nabc\nabcdef\nz\n"},
      {"a line as long as an older one covers it, NUL and all", "xxxxx\nyyyyy\nzz\nend\n"},
      {"empty lines among them", "\n\nabc\n\n\nlast\n"},
      {"CR LF lines: the CR is no byte of the line", "abcd\r\nab\r\nx\r\n"},
      {"CR LF lines where a CR is a byte of its line", "abcd\r\nab\r\nx\r\n", false},
      {"a lone CR inside a line and one at the end", "ab\rcd\nxy\r"},
      {"a CR ending the first 64 bytes, its LF starting the next", std::string(63, 'a') + "\r\n" + std::string(70, 'b') + "\n"},
      {"a lone CR ending the first 64 bytes", std::string(63, 'a') + "\rb\n" + std::string(70, 'b') + "\n"},
      {"the span ends inside a line: it is the last", "abcdef\nab\npart"},
      {"a line before the last longer than the field", "0123456789\nab\nc\n", true, 9},
      {"the last line may be longer", "ab\nc\n0123456789\n", true, 9},
      {"a line exactly as long as allowed", "012345678\nab\nc\n", true, 9},
  };
  // Each span goes in whole, byte by byte, and as 3, 4 and 5 bytes with the rest after. Single
  // bytes never reach the loop over 64 bytes, so both of take()'s loops and the CR carried between
  // parts are held to the same result.
  for (const Row& row : rows) {
    const SpanLines want = read_plainly(row.span, row.cr_ends_lines, row.longest);
    for (const std::vector<size_t>& parts :
         {std::vector<size_t>{}, std::vector<size_t>(row.span.size(), 1), std::vector<size_t>{3, 4, 5}}) {
      expect_same(tally(row.span, row.cr_ends_lines, row.longest, parts), want,
                  std::string(row.why) + " (" + std::to_string(parts.size()) + " parts)");
    }
  }
}

TEST(LineTally, RandomLinesInRandomParts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string span;
    const size_t lines = rng() % 300;
    for (size_t i = 0; i < lines; ++i) {
      span += std::string(rng() % 120, static_cast<char>('a' + rng() % 26));
      if (rng() % 5 == 0) span += "\r";
      // One line in seven gets a CR in place of its LF and so runs on into the next, giving lone
      // CRs and lines beyond 119 bytes.
      span += rng() % 7 == 0 ? "\r" : "\n";
    }
    if (rng() % 3 == 0) span += "tail";
    std::vector<size_t> parts;
    // The step reads parts.back() after the body has pushed it; at least 1 byte a part keeps the
    // loop moving.
    for (size_t at = 0; at < span.size(); at += parts.back()) parts.push_back(1 + rng() % 500);
    const bool cr_ends_lines = round % 2 == 0;
    // From 60 to 139, so that some rounds exceed the limit and others keep a cover to compare.
    const size_t longest = 60 + rng() % 80;
    expect_same(tally(span, cr_ends_lines, longest, parts), read_plainly(span, cr_ends_lines, longest),
                "round " + std::to_string(round));
  }
}

TEST(LineTally, AFailedReadOfTheCoverIsSaid) {
  LineTally t(true, 100);
  // Two lines before the last are enough to need a cover; with a single line finish() would never
  // call the reader and would return true.
  const std::string span = "abc\nde\nf\n";
  t.take(reinterpret_cast<const uint8_t*>(span.data()), span.size());
  SpanLines lines;
  EXPECT_FALSE(t.finish([](uint64_t, uint8_t*, size_t) { return false; }, &lines));
}

}  // namespace
}  // namespace hewcut::platform
