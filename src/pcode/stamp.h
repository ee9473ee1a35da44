// Making a program file: the engine, with the size of its executable part recorded in its
// marked field, followed by a p-code image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hewcut {

bool make_program(std::span<const uint8_t> engine, std::span<const uint8_t> image,
                  std::vector<uint8_t>* program, std::string* error);

}  // namespace hewcut
