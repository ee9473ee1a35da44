// The line a pattern picks in a buffer of lines: a table of patterns and buffers with the line
// each must give, the library's words for patterns that do not compile or lines it gives up
// on, and the search over many lines against the same pattern matched on each line alone.
#include "io/line_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace hewcut {
namespace {

constexpr size_t npos = LinePattern::npos;
using namespace std::string_literals;

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::unique_ptr<LinePattern> compiled(const std::string& regex) {
  std::string why;
  auto pattern = LinePattern::compile(regex, &why);
  EXPECT_NE(pattern, nullptr) << regex << ": " << why;
  return pattern;
}

std::string repeated(const std::string& part, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

struct Row {
  const char* reason;
  std::string regex;
  std::string buffer;
  size_t line;  // the offset of the first matching line, or npos
};

TEST(LinePattern, FirstMatchingLine) {
  const std::string long_line = repeated("ab", 100000);  // past the machine code's stack for (a|b)*
  const std::string many_lines = repeated("INFO all is well\n", 60000);
  const Row rows[] = {
      {"the first line matches", "^a", "abc\nabd\n", 0},
      {"no line matches", "zzz", "abc\nabd\n", npos},
      {"of two adjacent matching lines, the first", "b", "x\nab\nbc\n", 2},
      {"a literal in the middle of the buffer", "ERROR", "ok\nan ERROR here\nERROR\n", 3},
      {"a last line without LF", "end$", "a\nb\nthe end", 4},
      {"`$` is before the LF", "a$", "ab\nba\n", 3},
      {"an empty line", "^$", "a\n\nb\n", 2},
      {"no line after the final LF for `^$`", "^$", "a\nb\n", npos},
      {"an empty pattern: the first line", "", "abc\nd\n", 0},
      {"an empty pattern: an empty buffer has no line", "", "", npos},
      {"an empty pattern: a lone LF is one empty line", "", "\n", 0},
      {"a candidate across an LF by [^x] does not count", "a[^x]*b", "a\nb\n", npos},
      {"the line after a candidate across an LF", "a[^x]*b", "a\nb\nab\n", 4},
      {"a candidate across an LF by \\s does not count", "a\\sb", "a\nb\na b\n", 4},
      {"`.` across lines with (?s) does not count", "(?s)a.*b", "a\nb\nxab", 4},
      {"\\n in the pattern is never in a line", "a\\nb", "a\nb\n", npos},
      {"a lookahead at the LF sees the line's end", "a(?=\\n)", "a\nb\n", npos},
      {"a lookbehind at a line's start sees nothing before it", "(?<=\\n)b", "a\nb\n", npos},
      {"an empty match after the final LF is in no line", "(?<=\\n)$|^$", "a\n", npos},
      {"\\A is each line's start", "\\Ab", "a\nb\n", 2},
      {"\\z is each line's end", "a\\z", "ab\na\n", 3},
      {"\\Z is each line's end", "a\\Z", "ab\na\nb", 3},
      {"a negative lookahead at a line's end", "a(?!\\s)", "a \na\n", 3},
      {"a negative lookbehind at a line's start", "(?<!\\s)b", " b\nb\n", 3},
      {"an atomic group stops at the line's end", "(?>[^x]*)$", "ay\nbxc\n", 0},
      {"a possessive repeat stops at the line's end", "[^x]*+$", "ay\nbxc\n", 0},
      {"(?-m) leaves `^` at each line's start", "(?-m)^b", "a\nb\n", 2},
      {"(*COMMIT) gives up on its line only", "a(*COMMIT)b", "ac\nab\n", 3},
      {"\\K after a part across an LF", "a[^x]*\\Kb", "acb\nb\n", 0},
      {"NUL bytes in a line and the pattern", "a\\x00b", "zz\na\0b\n"s, 3},
      {"`.` takes a NUL", "^a.b$", "a\0b"s, 0},
      {"a byte that is no UTF-8", "\\xff\\xfe", "ok\n\xff\xfe\n", 3},
      {"`.` takes one byte, not a character", "^..$", "\xc3\xa9\n", 0},
      {"a lone lead byte is a byte", "^.$", "ab\n\xc3\n", 3},
      {"a line longer than the machine code's stack", "^(a|b)*c$", "ab\n" + long_line + "c\n", 3},
      {"a match after many lines", "WARN", many_lines + "WARN\n" + many_lines, many_lines.size()},
      {"a match at the end of a long line", "b$", "a\n" + long_line, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    auto pattern = compiled(row.regex);
    ASSERT_NE(pattern, nullptr);
    std::string why;
    EXPECT_EQ(pattern->first_match(bytes_of(row.buffer), row.buffer.size(), &why), row.line);
    EXPECT_EQ(why, "");
    EXPECT_EQ(pattern->first_match(bytes_of(row.buffer), row.buffer.size()), row.line);
  }
}

TEST(LinePattern, PatternsThatDoNotCompile) {
  const struct {
    const char* reason;
    std::string regex;
    const char* why;
  } rows[] = {
      {"an open group", "a(b", "missing closing parenthesis at offset 3 of the pattern"},
      {"a class not closed", "x[ab", "missing terminating ] for character class at offset 4 of the pattern"},
      {"a repeat of nothing", "*a", "quantifier does not follow a repeatable item at offset 0 of the pattern"},
      {"UTF mode, which would refuse lines that are no UTF-8", "(*UTF)a",
       "using UTF is disabled by the application at offset 6 of the pattern"},
      {"a NUL in the pattern is a byte, not its end", "a\0("s, "missing closing parenthesis at offset 3 of the pattern"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reason);
    std::string why;
    EXPECT_EQ(LinePattern::compile(row.regex, &why), nullptr);
    EXPECT_EQ(why, row.why);
  }
}

// A pattern that backtracks without end on one line: the library gives up on that line.
TEST(LinePattern, LineTheLibraryGivesUpOn) {
  auto pattern = compiled("^(a+)+$");
  ASSERT_NE(pattern, nullptr);
  const std::string hard = repeated("a", 40) + "b\n";
  const std::string buffer = "x\n" + hard + "aaa\n";
  std::string why;
  EXPECT_EQ(pattern->first_match(bytes_of(buffer), buffer.size(), &why), npos);
  EXPECT_EQ(why, "match limit exceeded");
  // Without `why`, that line counts as not matching and the search goes on past it.
  EXPECT_EQ(pattern->first_match(bytes_of(buffer), buffer.size()), 2 + hard.size());
}

// The search over a whole buffer gives the first line that the same pattern matches alone, on
// buffers of short random lines of a few bytes, for patterns that a search over many lines
// could see past their lines with.
TEST(LinePattern, ManyLinesAsEachAlone) {
  const char* regexes[] = {
      "a", "^a", "a$", "^$", "", "ab|^b", "a[^x]*b", "a\\sb", "(?s)a.*b", "a.?b", "\\ba\\b", "b\\B",
      "a(?!\\s)", "(?<!\\s)b", "(?<=\\s)a", "a(?=\\s)", "(?>[^x]*)$", "[^x]*+$", "\\Ab", "a\\z", "(?-m)^b$",
      "a[^x]*\\Kb", "a(*COMMIT)b", "(?^)b$", "x(*SKIP)a|b$",
  };
  const char alphabet[] = {'a', 'b', 'x', ' ', '\n', '\n'};
  std::mt19937 random(20261225);
  std::vector<std::string> buffers;
  for (int i = 0; i < 300; ++i) {
    std::string buffer(random() % 24, ' ');
    for (char& c : buffer) c = alphabet[random() % sizeof alphabet];
    buffers.push_back(buffer);
  }
  for (const char* regex : regexes) {
    SCOPED_TRACE(regex);
    auto pattern = compiled(regex);
    ASSERT_NE(pattern, nullptr);
    for (const std::string& buffer : buffers) {
      size_t expected = npos;
      for (size_t at = 0; at < buffer.size() && expected == npos;) {
        size_t end = buffer.find('\n', at);
        if (end == std::string::npos) end = buffer.size();
        // The line as a buffer of its own; an empty one as a lone LF (an empty buffer has no line).
        const std::string alone = end == at ? "\n" : buffer.substr(at, end - at);
        if (pattern->first_match(bytes_of(alone), alone.size()) == 0) expected = at;
        at = end + 1;
      }
      EXPECT_EQ(pattern->first_match(bytes_of(buffer), buffer.size()), expected) << "buffer: " << testing::PrintToString(buffer);
    }
  }
}

}  // namespace
}  // namespace hewcut
