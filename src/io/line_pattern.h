// A regular expression that picks out lines (--match=REGEX): each line is matched on its own,
// its LF left out, so that `^` and `$` are the line's start and end and no match runs on into
// the next line. The syntax is the regular-expression library's (Perl-like: `\d`, `{n,m}`,
// `|`, `(?i)`, ...), over bytes: a line may hold any byte, NUL and bytes that are no UTF-8
// among them, and `.` or a class takes one byte.
//
// The search goes over a buffer of many lines in one call of the library where it can: a
// match found there is taken only once its line, matched alone, matches too. A pattern that
// could see past its line's ends in such a search and so miss a line that matches alone
// (`\A`, `\z`, `\Z`, `\G`, `\K`, a negative look-around, a verb such as `(*COMMIT)`, an
// option that turns off `^`/`$` at lines' edges) is matched line by line instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hewcut {

class LinePattern {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // Compiles REGEX in the library's syntax; nullptr with *why (one line, the library's own words
  // and where in the pattern) when it does not compile.
  static std::unique_ptr<LinePattern> compile(std::string_view regex, std::string* why);
  ~LinePattern();
  LinePattern(const LinePattern&) = delete;
  LinePattern& operator=(const LinePattern&) = delete;

  // The first line of bytes[0, size) whose text without its LF matches the pattern, where lines
  // begin at 0 and after each LF: the offset of the line's first byte, or npos when none does. The
  // last line need not end in an LF (the caller hands only whole lines, and the input's last line).
  // Any byte may be in a line, NUL and invalid UTF-8 included (match bytes, not UTF-8 characters).
  // An empty buffer has no line; nor is there one after a final LF. Threads may search with the
  // same pattern at once (each call has its own match data, and machine code its own stack).
  // A line that the library gives up on (its match limit, met by a pattern that backtracks
  // without end) counts as not matching here; the form with `why` tells of it.
  size_t first_match(const uint8_t* bytes, size_t size) const;

  // The same, but where the library gives up on a line: npos, with *why (one line, the library's
  // words) set. *why is left as it is otherwise.
  size_t first_match(const uint8_t* bytes, size_t size, std::string* why) const;

  // Whether the pattern is matched line by line rather than over the whole buffer at once.
  bool line_by_line() const { return line_by_line_; }

 private:
  struct Code;
  LinePattern(std::unique_ptr<Code> code, bool line_by_line);

  std::unique_ptr<Code> code_;
  bool line_by_line_;
};

// Whether a pattern could, in a search over many lines at once, fail where its line matched
// alone would not (see above); read from its text, erring towards true.
bool sees_past_its_line(std::string_view regex);

}  // namespace hewcut
