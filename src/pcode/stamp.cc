/*
 * Joins an engine and an image into one program: the engine's size, which is where the image will
 * begin, is written over the digits of its marked field, and the image is appended to the copy.
 * Reading the offset back uses the same search, which accepts exactly one field.
 */
#include "pcode/stamp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pcode/program_file.h"

namespace hewcut {

bool find_image_offset_field(std::span<const uint8_t> file, size_t* digits_at, std::string* error) {
  const uint8_t* marker = reinterpret_cast<const uint8_t*>(kImageOffsetMarker);
  size_t marker_length = std::strlen(kImageOffsetMarker);
  // The field is the marker followed by 20 digits; the marker text alone (in the engine's
  // own constant) is followed by a NUL, which tells the two apart.
  auto is_field = [&](auto it) {
    size_t at = static_cast<size_t>(it - file.begin());
    if (at + marker_length + kImageOffsetDigits > file.size()) return false;
    for (int i = 0; i < kImageOffsetDigits; ++i) {
      uint8_t c = file[at + marker_length + static_cast<size_t>(i)];
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  auto found = file.end();
  // The search goes on after a hit, so that a second field is refused instead of one of the two
  // being picked.
  for (auto it = file.begin();;) {
    it = std::search(it, file.end(), marker, marker + marker_length);
    if (it == file.end()) break;
    if (is_field(it)) {
      if (found != file.end()) {
        *error = "the engine holds more than one image offset field";
        return false;
      }
      found = it;
    }
    ++it;
  }
  if (found == file.end()) {
    *error = "the engine holds no image offset field";
    return false;
  }
  *digits_at = static_cast<size_t>(found - file.begin()) + marker_length;
  return true;
}

// An engine without an image gives 0 and true here, where recorded_image_offset gives none.
bool recorded_image_offset_in(std::span<const uint8_t> program, uint64_t* offset, std::string* error) {
  size_t at = 0;
  if (!find_image_offset_field(program, &at, error)) return false;
  *offset = 0;
  for (int i = 0; i < kImageOffsetDigits; ++i) {
    *offset = *offset * 10 + static_cast<uint64_t>(program[at + static_cast<size_t>(i)] - '0');
  }
  return true;
}

bool make_program(std::span<const uint8_t> engine, std::span<const uint8_t> image,
                  std::vector<uint8_t>* program, std::string* error) {
  size_t at = 0;
  if (!find_image_offset_field(engine, &at, error)) return false;
  program->assign(engine.begin(), engine.end());
  char digits[kImageOffsetDigits + 1];
  // Zero padding keeps the field at 20 digits, so no byte of the engine moves: a size of 1234567
  // becomes 00000000000001234567. The copy below leaves out the closing NUL.
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(engine.size()));
  std::memcpy(program->data() + at, digits, kImageOffsetDigits);
  program->insert(program->end(), image.begin(), image.end());
  return true;
}

}  // namespace hewcut
