#include "pcode/stamp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pcode/program_file.h"

namespace hewcut {

bool make_program(std::span<const uint8_t> engine, std::span<const uint8_t> image,
                  std::vector<uint8_t>* program, std::string* error) {
  const uint8_t* marker = reinterpret_cast<const uint8_t*>(kImageOffsetMarker);
  size_t marker_length = std::strlen(kImageOffsetMarker);
  // The field is the marker followed by 20 digits; the marker text alone (in the engine's
  // own constant) is followed by a NUL, which tells the two apart.
  auto is_field = [&](auto it) {
    size_t at = static_cast<size_t>(it - engine.begin());
    if (at + marker_length + kImageOffsetDigits > engine.size()) return false;
    for (int i = 0; i < kImageOffsetDigits; ++i) {
      uint8_t c = engine[at + marker_length + static_cast<size_t>(i)];
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  auto found = engine.end();
  for (auto it = engine.begin();;) {
    it = std::search(it, engine.end(), marker, marker + marker_length);
    if (it == engine.end()) break;
    if (is_field(it)) {
      if (found != engine.end()) {
        *error = "the engine holds more than one image offset field";
        return false;
      }
      found = it;
    }
    ++it;
  }
  if (found == engine.end()) {
    *error = "the engine holds no image offset field";
    return false;
  }
  program->assign(engine.begin(), engine.end());
  char digits[kImageOffsetDigits + 1];
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(engine.size()));
  size_t at = static_cast<size_t>(found - engine.begin()) + marker_length;
  std::memcpy(program->data() + at, digits, kImageOffsetDigits);
  program->insert(program->end(), image.begin(), image.end());
  return true;
}

}  // namespace hewcut
