// The encoder's notation parser on arbitrary text: it refuses it with a message naming a line,
// or encodes it into code and labels that the loader takes back unchanged, and whose listing
// encodes to the same code and labels again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "pcode/image.h"
#include "script/listing.h"
#include "script/notation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  for (bool include_added : {true, false}) {
    hewcut::EncodedScript encoded;
    std::string error;
    if (!hewcut::encode_script(source, hewcut::EncodeOptions{include_added}, &encoded, &error)) {
      if (error.rfind("line ", 0) != 0) std::abort();  // every refusal names its line
      continue;
    }
    if (encoded.code.size() > static_cast<size_t>(hewcut::kCodeBufferSize - 2)) continue;
    auto m = std::make_unique<hewcut::FullMachine>();
    if (hewcut::parse_image(hewcut::build_image(encoded.code, encoded.label_offsets), *m) !=
        hewcut::ImageStatus::kLoaded) {
      std::abort();
    }
    if (static_cast<size_t>(m->code_length) != encoded.code.size() ||
        !std::equal(encoded.code.begin(), encoded.code.end(), m->code_buffer.begin())) {
      std::abort();
    }
    std::string listing;
    if (!hewcut::list_code(encoded.code, encoded.label_offsets, &listing, &error)) std::abort();
    hewcut::EncodedScript again;
    if (!hewcut::encode_script(listing, hewcut::EncodeOptions{}, &again, &error)) std::abort();
    if (again.code != encoded.code || again.label_offsets != encoded.label_offsets) std::abort();
  }
  return 0;
}
