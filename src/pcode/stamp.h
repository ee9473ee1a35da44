// Making a program file: the engine, with the size of its executable part recorded in its
// marked field, followed by a p-code image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hewcut {

// Where the digits of the image offset field stand in a program or engine file: the marker
// followed by 20 decimal digits. Fails with *error when there is no such field or more than one.
bool find_image_offset_field(std::span<const uint8_t> file, size_t* digits_at, std::string* error);

// The image offset recorded in a program file (the engine's own size); 0 in an engine that no
// build has given an image.
bool recorded_image_offset_in(std::span<const uint8_t> program, uint64_t* offset, std::string* error);

bool make_program(std::span<const uint8_t> engine, std::span<const uint8_t> image,
                  std::vector<uint8_t>* program, std::string* error);

}  // namespace hewcut
