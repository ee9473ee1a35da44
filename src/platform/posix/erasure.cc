// The erasure code on the host's erasure-code library (ISA-L), whose GF(2^8) has the
// polynomial 0x11D.
#include "platform/erasure.h"

#include <isa-l/erasure_code.h>

#include <vector>

namespace hewcut::platform {

namespace {

// The library's vector code wants at least this many bytes; fewer go through its plain code.
constexpr size_t kShortest = 64;

}  // namespace

std::string erasure_refusal() { return {}; }

uint8_t field_product(uint8_t a, uint8_t b) { return gf_mul(a, b); }

uint8_t field_inverse(uint8_t a) { return a == 0 ? 0 : gf_inv(a); }

bool invert_matrix(uint8_t* in, uint8_t* out, int n) { return gf_invert_matrix(in, out, n) == 0; }

void add_multiples(const uint8_t* coefficients, int rows, const uint8_t* data, size_t size, uint8_t* const* outputs) {
  if (size == 0 || rows <= 0) return;
  std::vector<unsigned char> column(coefficients, coefficients + rows);
  std::vector<unsigned char> tables(size_t{32} * static_cast<size_t>(rows));
  ec_init_tables(1, rows, column.data(), tables.data());
  auto* source = const_cast<unsigned char*>(data);
  auto** targets = const_cast<unsigned char**>(outputs);
  // Lengths are int in the library: a long vector goes in parts.
  constexpr size_t kPart = size_t{1} << 30;
  for (size_t done = 0; done < size;) {
    const size_t n = std::min(size - done, kPart);
    std::vector<unsigned char*> at(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) at[static_cast<size_t>(r)] = targets[r] + done;
    if (n < kShortest) {
      ec_encode_data_update_base(static_cast<int>(n), 1, rows, 0, tables.data(), source + done, at.data());
    } else {
      ec_encode_data_update(static_cast<int>(n), 1, rows, 0, tables.data(), source + done, at.data());
    }
    done += n;
  }
}

void combine(const uint8_t* matrix, int count, int rows, const uint8_t* const* inputs, size_t size,
             uint8_t* const* outputs) {
  if (size == 0 || rows <= 0) return;
  std::vector<unsigned char> coefficients(matrix, matrix + static_cast<size_t>(count) * static_cast<size_t>(rows));
  std::vector<unsigned char> tables(size_t{32} * coefficients.size());
  ec_init_tables(count, rows, coefficients.data(), tables.data());
  auto** sources = const_cast<unsigned char**>(inputs);
  auto** targets = const_cast<unsigned char**>(outputs);
  if (size < kShortest) {
    ec_encode_data_base(static_cast<int>(size), count, rows, tables.data(), sources, targets);
  } else {
    ec_encode_data(static_cast<int>(size), count, rows, tables.data(), sources, targets);
  }
}

}  // namespace hewcut::platform
