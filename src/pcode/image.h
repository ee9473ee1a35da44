// The stored p-code image: the byte 0xFF, the code length in ASCII decimal and ':', the code,
// and 256 label offsets, each in ASCII decimal followed by ':'. Nothing follows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hewcut {

struct Machine;

std::vector<uint8_t> build_image(std::span<const uint8_t> code, const std::array<int32_t, 256>& label_offsets);

enum class ImageStatus {
  kLoaded,
  kNoMarker,  // nothing, or not 0xFF, where the image should begin
  kDamaged,   // no code length, or a code or label table that is cut short or out of range
};

// The code and the label table of an image, as stored (a negative offset: undefined).
struct StoredImage {
  std::vector<uint8_t> code;
  std::array<int32_t, 256> label_offsets{};
};

// Reads an image (the bytes from where it begins to the end of the file) with the checks of
// parse_image, without a machine.
ImageStatus read_image(std::span<const uint8_t> bytes, StoredImage* out);

// Reads an image (the bytes from where it begins to the end of the file) into the machine's
// code buffer and label table, and sets the once-per-process initial state. Checks that the
// image can be used safely: a code length from 0 to what leaves room for the field pool, the
// code and all 256 labels present, and every defined label inside the code.
ImageStatus parse_image(std::span<const uint8_t> bytes, Machine& m);

// Loads the image into the machine, or prints the loader's message and ends the process with
// status 1 ("Unable to load p-code\n" for a missing marker, "\r\nError reading
// pseudo-compiled code\r\n" for a damaged image); the failure is of `file`, the one the image
// was read from, where that is given.
void load_image(std::span<const uint8_t> bytes, Machine& m, std::string_view file = {});

// Prints the loader's message for a damaged image and ends the process with status 1 (also
// for an image that could not be read whole).
[[noreturn]] void fail_damaged_image(Machine& m, std::string_view file = {});

}  // namespace hewcut
