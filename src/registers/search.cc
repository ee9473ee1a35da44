// The commands that search a field: Find for a text, FindBlock for counted bytes, NUL bytes
// included, FindNonBlank for the first byte that is not white space; and CopyBlock, which
// carries counted bytes as FindBlock reads them.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "platform/byte_scan.h"
#include "registers/fields.h"
#include "registers/text_operands.h"

namespace hewcut {

size_t find_in_text(const char* data, size_t storage, std::string_view pattern, size_t from) {
  if (from > storage || pattern.size() > storage - from) return kNotFound;
  // A NUL before the start ends the text before it.
  if (from > 0 && std::memchr(data, 0, from) != nullptr) return kNotFound;
  const size_t last = storage - pattern.size();  // the last possible start
  // The candidates and the text's end in one scan: a NUL ends the text, so no match lies
  // beyond it, and a match holds no NUL (the pattern has none).
  for (size_t at = from;; ++at) {
    at += platform::first_of_two(reinterpret_cast<const uint8_t*>(data) + at, storage - at,
                                 static_cast<uint8_t>(pattern[0]), 0);
    if (at > last || data[at] == '\0') return kNotFound;
    if (std::memcmp(data + at + 1, pattern.data() + 1, pattern.size() - 1) == 0) return at;
  }
}

size_t find_in_bytes(const uint8_t* data, size_t size, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > size) return kNotFound;
  const uint8_t first = static_cast<uint8_t>(pattern[0]);
  const size_t last = size - pattern.size();  // the last possible start
  for (size_t at = 0; at <= last;) {
    const void* hit = std::memchr(data + at, first, last + 1 - at);
    if (hit == nullptr) return kNotFound;
    at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    if (std::memcmp(data + at + 1, pattern.data() + 1, pattern.size() - 1) == 0) return at;
    ++at;
  }
  return kNotFound;
}

namespace {

// Whether a proper start of the pattern is also its end ("abab", "aa"): two occurrences of such a
// pattern can overlap.
bool overlaps_itself(std::string_view pattern) {
  for (size_t shift = 1; shift < pattern.size(); ++shift) {
    if (std::memcmp(pattern.data(), pattern.data() + shift, pattern.size() - shift) == 0) return true;
  }
  return false;
}

}  // namespace

size_t find_last_in_bytes(const uint8_t* data, size_t size, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > size) return kNotFound;
  const uint8_t first = static_cast<uint8_t>(pattern[0]);
  if (!overlaps_itself(pattern)) {
    // Occurrences never overlap: each is found one after another, and the last is the last.
    for (size_t end = size - pattern.size() + 1; end > 0;) {
      const size_t at = platform::last_of(data, end, first);
      if (at == end) return kNotFound;
      if (std::memcmp(data + at + 1, pattern.data() + 1, pattern.size() - 1) == 0) return at;
      end = at;
    }
    return kNotFound;
  }
  size_t last = kNotFound;
  for (size_t from = 0; from + pattern.size() <= size;) {
    const size_t at = find_in_bytes(data + from, size - from, pattern);
    if (at == kNotFound) break;
    last = from + at;
    from = last + pattern.size();
  }
  return last;
}

// Find: [(s)]f,(g | quoted text),k — k := position in f of the first occurrence at or after s,
// counted from the start of f; 0 when none. An empty pattern is found at the terminator.
void cmd_find(Machine& m) {
  int start = optional_position(m);
  int f = parse_field_ref(m);
  m.advance();  // the ',', not tested
  std::string_view pattern = take_text(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int k = parse_counter_ref(m);
  const char* data = reinterpret_cast<const char*>(field_bytes(m, f));
  const size_t capacity = field_capacity(m, f);
  int32_t result = 0;
  // A start below 1 or past length + 1 names no text: nothing is found there. The start is
  // within length + 1 when no NUL comes before it.
  if (start >= 1 && static_cast<size_t>(start - 1) <= capacity &&
      std::memchr(data, 0, static_cast<size_t>(start - 1)) == nullptr) {
    if (pattern.empty()) {
      result = static_cast<int32_t>(field_length(m, f) + 1);
    } else {
      size_t at = find_in_text(data, capacity, pattern, static_cast<size_t>(start - 1));
      if (at != kNotFound) result = static_cast<int32_t>(at + 1);
    }
  }
  m.counter_at(k) = result;
  skip_past_nul(m);
}

namespace {

// A block operand, (n)f: the first n bytes of f's storage, NUL bytes included; the field's
// index in *field. A length below 0 or beyond the storage is refused.
std::string_view block_operand(Machine& m, int* field) {
  expect_separator(m, '(', "Need a length in parentheses");
  const int length = parse_number_operand(m);
  expect_separator(m, ')', "Need a closing parenthesis");
  *field = parse_field_ref(m);
  if (length < 0 || length > field_capacity(m, *field)) fail_statement(m, kLengthOutsideTheField);
  return {reinterpret_cast<const char*>(field_bytes(m, *field)), static_cast<size_t>(length)};
}

}  // namespace

// FindBlock: (n)f,(n)g,k — k := the position (from 1) of the first occurrence of g's first n
// bytes in f's first n bytes, NUL bytes included: a block read by ReadBlock searched to its
// count, for a pattern of a known length; 0 when there is none or the pattern is empty.
// FindLastBlock: the same — k := the last of the occurrences that a search from the block's
// start finds one after another (each after the one before, as FindBlock steps on). A piece that
// ends after its last break string takes it from here.
void cmd_find_block(Machine& m) {
  int f = 0;
  const std::string_view block = block_operand(m, &f);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  const std::string_view pattern = block_operand(m, &f);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  const int k = parse_counter_ref(m);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block.data());
  const size_t at = m.opcode_is(Op::FindLastBlock) ? find_last_in_bytes(bytes, block.size(), pattern)
                                                   : find_in_bytes(bytes, block.size(), pattern);
  m.counter_at(k) = at == kNotFound ? 0 : static_cast<int32_t>(at + 1);
  skip_past_nul(m);
}

// CopyBlock: (n)f,g — g's storage := f's first n bytes, NUL bytes included, and a NUL after
// them: bytes that a text cannot hold, carried with their count. n beyond g's storage is refused.
void cmd_copy_block(Machine& m) {
  int f = 0;
  const std::string_view bytes = block_operand(m, &f);
  expect_separator(m, ',', kNeedCommaBetweenFields);
  const int g = parse_field_ref(m);
  if (bytes.size() > field_capacity(m, g)) fail_statement(m, kLengthOutsideTheField);
  uint8_t* to = field_data(m, g);
  std::memmove(to, bytes.data(), bytes.size());
  to[bytes.size()] = 0;
  skip_past_nul(m);
}

// FindNonBlank: [(s)]f,k — k := position of the first byte at or after s that is not white
// space, counted from the start of f; 0 when there is none.
void cmd_find_non_blank(Machine& m) {
  int start = optional_position(m);
  int f = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int k = parse_counter_ref(m);
  std::string_view text = field_text(m, f);
  int32_t result = 0;
  // A start below 1 or past the terminator names no text: the result is 0.
  if (start >= 1) {
    for (size_t i = static_cast<size_t>(start - 1); i < text.size(); ++i) {
      if (!is_white_space(static_cast<uint8_t>(text[i]))) {
        result = static_cast<int32_t>(i + 1);
        break;
      }
    }
  }
  m.counter_at(k) = result;
  skip_past_nul(m);
}

}  // namespace hewcut
