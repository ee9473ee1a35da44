/*
 * Turns piece numbers into digits and back, in fixed width or in ranges that widen. piece_digits
 * takes whole ranges off the number until the rest falls inside one; piece_number counts the
 * leading nines to find the range and adds the sizes of those before it. Both rely on range_size,
 * so a change to it changes both directions together. Text that fits no form gives an empty
 * optional.
 */
#include "platform/piece_names.h"

#include "platform/names.h"

namespace hewcut::platform {

namespace {

// `number` in `width` digits, zeros in front; nothing when it needs more.
std::optional<std::string> padded(uint64_t number, size_t width) {
  // Filled from the right; what is left of the number afterwards did not fit, as the 1 of 1234 in
  // width 3.
  std::string digits(width, '0');
  for (size_t i = width; i > 0; --i) {
    digits[i - 1] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  if (number != 0) return std::nullopt;
  return digits;
}

std::optional<uint64_t> value_of(std::string_view digits) {
  // Nineteen digits always fit in 64 bits, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// The widening ranges: range r (from 0) is r nines, a digit 0 to 8 and 2 + r more digits; it
// holds 9 * 10^(2 + r) names.
uint64_t range_size(int r) {
  uint64_t size = 900;
  for (int i = 0; i < r; ++i) size *= 10;
  return size;
}

}  // namespace

std::optional<std::string> piece_digits(const PieceNumbering& numbering, uint32_t number) {
  if (number == 0 || number > kLargestPieceNumber) return std::nullopt;
  if (!numbering.widening) return padded(number, static_cast<size_t>(numbering.width));
  uint64_t rest = number;
  int r = 0;
  // Piece 9899 loses the 900 of range 0 and leaves 8999, below the 9000 of range 1: one nine and
  // "8999" make 98999. The rest is always below the range's size, so padded has a value to give.
  for (; rest >= range_size(r); ++r) rest -= range_size(r);
  return std::string(static_cast<size_t>(r), '9') + *padded(rest, static_cast<size_t>(3 + r));
}

std::optional<uint32_t> piece_number(std::string_view digits, int width) {
  std::optional<uint64_t> value;
  if (static_cast<int>(digits.size()) == width) {
    value = value_of(digits);
  } else if (width == 3 && digits.size() > 3) {
    size_t r = 0;
    while (r < digits.size() && digits[r] == '9') ++r;
    // r nines need 3 + r digits after them: "98999" has one nine and five digits, while "99000"
    // has two and would need seven.
    if (digits.size() != 3 + 2 * r) return std::nullopt;
    const std::optional<uint64_t> within = value_of(digits.substr(r));
    if (!within) return std::nullopt;
    uint64_t before = 0;
    // Stopping once the limit is passed keeps range_size from overflowing on a long run of nines.
    for (size_t i = 0; i < r && before <= kLargestPieceNumber; ++i) before += range_size(static_cast<int>(i));
    value = before + *within;
  }
  if (!value || *value == 0 || *value > kLargestPieceNumber) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

// 1000 gives 4; anything below it, 0 included, gives 3.
int width_for_count(uint64_t count) {
  int width = 1;
  for (uint64_t rest = count / 10; rest > 0; rest /= 10) ++width;
  return width < 3 ? 3 : width;
}

// "dir/BIG.007" splits into "dir/BIG." and "007"; the scan back never crosses into the directory
// part.
std::optional<PieceNameParts> split_piece_name(const std::string& name) {
  const size_t start = last_component_start(name);
  size_t first = name.size();
  while (first > start && name[first - 1] >= '0' && name[first - 1] <= '9') --first;
  // A name of digits alone is no piece's: every piece has a stem before its number.
  if (first == name.size() || first == start) return std::nullopt;
  return PieceNameParts{name.substr(0, first), name.substr(first)};
}

std::optional<int> recovery_index(std::string_view after_stem) {
  if (after_stem.size() != 3 || (after_stem[0] != 'P' && after_stem[0] != 'p')) return std::nullopt;
  if (after_stem[1] < '0' || after_stem[1] > '9' || after_stem[2] < '0' || after_stem[2] > '9') return std::nullopt;
  const int index = (after_stem[1] - '0') * 10 + (after_stem[2] - '0');
  if (index == 0) return std::nullopt;
  return index;
}

}  // namespace hewcut::platform
