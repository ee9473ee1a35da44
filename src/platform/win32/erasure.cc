// This host has no erasure-code library among the packages the Windows program is built
// with: the command line refuses --parity (erasure_refusal), so nothing here is ever asked to
// compute, and each call answers as a host without the code.
#include "platform/erasure.h"

namespace hewcut::platform {

std::string erasure_refusal() {
  return "the Windows program makes no recovery pieces: it is built without an erasure-code library";
}

uint8_t field_product(uint8_t, uint8_t) { return 0; }

uint8_t field_inverse(uint8_t) { return 0; }

bool invert_matrix(uint8_t*, uint8_t*, int) { return false; }

void add_multiples(const uint8_t*, int, const uint8_t*, size_t, uint8_t* const*) {}

void combine(const uint8_t*, int, int, const uint8_t* const*, size_t, uint8_t* const*) {}

}  // namespace hewcut::platform
