#include "platform/span_lines.h"

#include <cstring>

#include "platform/byte_scan.h"

namespace hewcut::platform {

void LineTally::take(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size;) {
    const void* lf = std::memchr(bytes + i, '\n', size - i);
    if (lf == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(lf) - bytes);
    line_ended(taken_ + at, at > 0 ? bytes[at - 1] == '\r' : last_was_cr_);
    i = at + 1;
  }
  uint64_t crs = 0;
  through_nth(bytes, size, '\r', UINT64_MAX, &crs);
  lines_.crs += crs;
  if (size > 0) last_was_cr_ = bytes[size - 1] == '\r';
  taken_ += size;
}

void LineTally::line_ended(uint64_t end, bool after_cr) {
  ++lines_.ends;
  if (after_cr) ++lines_.cr_ends;
  const bool cr_end = cr_ends_lines_ && after_cr;
  if (have_last_) shown(last_, last_cr_);
  last_ = {line_from_, end - line_from_ - (cr_end ? 1 : 0)};
  last_cr_ = cr_end;
  have_last_ = true;
  line_from_ = end + 1;
}

void LineTally::shown(const Line& line, bool cr_end) {
  lines_.before_last = line.size;
  lines_.before_last_cr = cr_end;
  if (line.size > longest_) lines_.too_long = true;
  if (lines_.too_long) return;
  // A line covers every one before it that is no longer.
  while (!shown_.empty() && shown_.back().size <= line.size) shown_.pop_back();
  shown_.push_back(line);
}

bool LineTally::finish(const SpanReader& read, SpanLines* lines) {
  lines_.ends_line = taken_ > 0 && line_from_ == taken_;
  if (!lines_.ends_line && taken_ > 0) {
    // The span ends inside a line: that one is its last.
    if (have_last_) shown(last_, last_cr_);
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
