// The lines of a span of a file, as a thread that copies the span reads it through (see
// platform/span_copies.h): how many end in it and how, where its last starts, and what the
// lines before the last leave in a field that each of them is read into in turn. The line
// loop (fast/fused_text_loops.cc) passes over such lines at once where it would only have read
// and written them as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hewcut::platform {

struct SpanLines {
  uint64_t ends = 0;     // line ends: LF
  uint64_t cr_ends = 0;  // of them, those right after a CR
  bool lone_cr = false;  // a CR is not right before an LF
  bool ends_line = false;  // the span's last byte is an LF
  // Where the last line starts: after the line end before the span's last LF (0 where the span
  // holds one line end or none).
  uint64_t last_from = 0;
  // The length of the line before the last (its end not counted).
  uint64_t before_last = 0;
  // Whether a line before the last was longer than the tally's `longest`: `cover` is then
  // empty.
  bool too_long = false;
  // The lines before the last, each written at the field's start with a NUL after it over the
  // ones before: the field's bytes from its start through the longest one's NUL. Empty where
  // there is no line before the last.
  std::vector<uint8_t> cover;
};

// Reads `size` bytes of the span from its offset `at`: false where they cannot be read.
using SpanReader = std::function<bool(uint64_t at, uint8_t* bytes, size_t size)>;

// Takes a span in as its parts are read, first to last.
class LineTally {
 public:
  // cr_ends_lines: a CR right before an LF ends the line with it, and is none of its bytes;
  // otherwise lines end at LF alone. Lines longer than `longest` make the span's `too_long`.
  LineTally(bool cr_ends_lines, size_t longest) : cr_ends_lines_(cr_ends_lines), longest_(longest) {}

  // The span's next `size` bytes.
  void take(const uint8_t* bytes, size_t size);

  // The span's lines, the bytes of `cover` read back through `read`; false where a read fails.
  bool finish(const SpanReader& read, SpanLines* lines);

 private:
  struct Line {
    uint64_t from;
    uint64_t size;
  };
  void line_ended(uint64_t end, bool after_cr);
  // A line before the last: it shows in the field where no later one covers it.
  void shown(const Line& line);

  bool cr_ends_lines_;
  size_t longest_;
  SpanLines lines_;
  uint64_t taken_ = 0;       // bytes of the span so far
  uint64_t line_from_ = 0;   // where the line in the making starts
  bool last_was_cr_ = false;  // the byte before the next part
  bool have_last_ = false;   // a line ended: `last_` is it
  Line last_{};
  // The lines before the last that no later one covers, the oldest (the longest) first.
  std::vector<Line> shown_;
};

}  // namespace hewcut::platform
