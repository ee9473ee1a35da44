// What the fused text loops (line and record mode, see fast/fused_loops.h) keep between runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hewcut {

// The line field as the lines read into it leave it, made when the line loop leaves: each line
// overwrites the field's first bytes and its NUL, so only the lines that no later, longer line
// covered show. They are kept in order of their age, the longest first; the bytes are still in
// the read buffer, which the loop does not refill.
class FieldHistory {
 public:
  void clear() { count_ = 0; }
  [[gnu::always_inline]] void read(const uint8_t* line, size_t size) {
    Line* lines = lines_.data();
    while (count_ > 0 && lines[count_ - 1].size <= size) --count_;
    if (count_ == lines_.size()) {
      lines_.push_back({});
      lines = lines_.data();
    }
    lines[count_++] = {line, size};
  }
  void write_into(uint8_t* field) {
    for (size_t i = 0; i < count_; ++i) {
      std::memcpy(field, lines_[i].bytes, lines_[i].size);
      field[lines_[i].size] = 0;
    }
    count_ = 0;
  }

 private:
  struct Line {
    const uint8_t* bytes;
    size_t size;
  };
  std::vector<Line> lines_;  // kept between loops, so that it is allocated once
  size_t count_ = 0;
};

}  // namespace hewcut
