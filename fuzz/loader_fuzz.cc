// The image loader on arbitrary bytes after the executable part: it either refuses them or
// loads an image whose every defined label lies inside the code.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "pcode/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = std::make_unique<hewcut::FullMachine>();
  const hewcut::ImageStatus status = hewcut::parse_image(std::span<const uint8_t>(data, size), *m);
  if (status == hewcut::ImageStatus::kLoaded) {
    if (m->code_length < 0 || m->code_length > hewcut::kCodeBufferSize - 2) std::abort();
    for (hewcut::Position label : m->labels) {
      if (label != hewcut::kNoPosition && (label < 0 || label >= m->code_length)) std::abort();
    }
  }
  return 0;
}
