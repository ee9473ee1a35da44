// The erasure code of the recovery pieces (--parity): arithmetic on bytes as elements of
// GF(2^8), and the sums of many vectors of bytes each multiplied by an element, made on the
// processor's vectors by the host's erasure-code library. The code above chooses the
// coefficients; this layer only computes with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hewcut::platform {

// Why this host makes no recovery pieces (the command line refuses --parity with it); empty
// where it does.
std::string erasure_refusal();

// The product and the inverse of elements of GF(2^8) (the inverse of 0 is 0).
uint8_t field_product(uint8_t a, uint8_t b);
uint8_t field_inverse(uint8_t a);

// Inverts the n-by-n matrix `in` (rows one after the other) into `out`; false when it has no
// inverse. `in` is used as scratch space.
bool invert_matrix(uint8_t* in, uint8_t* out, int n);

// For each of the `rows` outputs r: outputs[r][i] += coefficients[r] * data[i] for i < size,
// where + is the field's addition (exclusive or). With every coefficient 1, the outputs take
// the bytes' exclusive or.
void add_multiples(const uint8_t* coefficients, int rows, const uint8_t* data, size_t size, uint8_t* const* outputs);

// For each of the `rows` outputs r: outputs[r][i] = the sum over j < count of
// matrix[r * count + j] * inputs[j][i], for i < size.
void combine(const uint8_t* matrix, int count, int rows, const uint8_t* const* inputs, size_t size,
             uint8_t* const* outputs);

}  // namespace hewcut::platform
