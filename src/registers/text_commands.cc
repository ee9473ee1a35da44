// The field-editing commands: joining and cutting texts, assigning, upper-casing,
// right-justifying, searching, and fetching user arguments.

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

namespace {

constexpr const char kNeedCommaBetweenFields[] = "Need comma between fields";

// At most `count` bytes of `text`; a negative count sets no limit.
std::string_view limit_to(std::string_view text, int count) {
  if (count < 0 || static_cast<size_t>(count) >= text.size()) return text;
  return text.substr(0, static_cast<size_t>(count));
}


}  // namespace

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

// Append: [(s,n)]source,[(p)]g with source a field or a quoted text — appends up to n bytes of
// the source from position s to g, or with (p) writes them over g from position p.
void cmd_append(Machine& m) {
  Window w = optional_window(m);
  std::string_view source = take_text(m);
  expect_separator(m, ',', kNeedCommaBetweenFields);
  bool overlay = m.peek() == '(';
  int p = overlay ? optional_position(m) : 0;
  int g = parse_field_ref(m);
  // The piece is measured before anything is written, so a field appended to itself
  // receives a copy of its text as it stood before the command.
  std::string_view piece = limit_to(piece_from(source, w.start), w.count);
  uint8_t* data = field_data(m, g);
  size_t capacity = field_capacity(m, g);
  if (!overlay) {
    size_t length = field_length(m, g);
    if (length + piece.size() > capacity) fail_text_too_long(m, g);
    if (!piece.empty()) std::memmove(data + length, piece.data(), piece.size());
    data[length + piece.size()] = 0;
  } else {
    // Overlay writes no terminator. Positions 1 to capacity + 1 lie in the field (the last
    // one only for an empty piece); the written bytes may not reach the guard byte, so a
    // piece that would run past the capacity is refused like an over-long text.
    if (p < 1 || static_cast<size_t>(p) > capacity + 1) {
      fail_statement(m, kPositionOutsideTheField);
    }
    if (static_cast<size_t>(p - 1) + piece.size() > capacity) fail_text_too_long(m, g);
    if (!piece.empty()) std::memmove(data + (p - 1), piece.data(), piece.size());
  }
  skip_past_nul(m);
}

// Copy: [(s,n)]f,g — g := up to n bytes of f from position s (n = 0: empty; n < 0: unchanged).
void cmd_copy(Machine& m) {
  Window w = optional_window(m);
  int f = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenFields);
  int g = parse_field_ref(m);
  if (w.count >= 0) {
    // store_text moves the bytes, so f and g may be the same field.
    std::string_view piece = limit_to(piece_from(field_text(m, f), w.start), w.count);
    store_text(m, g, piece);
  }
  skip_past_nul(m);
}

// Clear: f{,f}
void cmd_clear(Machine& m) {
  for_each_listed_field(m, [&](int f) { field_data(m, f)[0] = 0; });
}

// SetText: f, any one byte, quoted text
void cmd_set_text(Machine& m) {
  int f = parse_field_ref(m);
  m.advance();  // any byte
  if (m.peek() != '"') fail_statement(m, "String must begin with a quote");
  store_text(m, f, take_quoted(m));
  skip_past_nul(m);
}

// Uppercase: f{,f} — a to z only; every other byte stays.
void cmd_uppercase(Machine& m) {
  for_each_listed_field(m, [&](int f) {
    uint8_t* data = field_data(m, f);
    for (size_t i = 0, n = field_length(m, f); i < n; ++i) {
      if (data[i] >= 'a' && data[i] <= 'z') data[i] = static_cast<uint8_t>(data[i] - ('a' - 'A'));
    }
  });
}

// PadLeft: f{,f} — right-justifies each text to its field's capacity with pad_char.
void cmd_pad_left(Machine& m) {
  for_each_listed_field(m, [&](int f) { pad_text(m, f, Justify::kRight); });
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
void cmd_find_block(Machine& m) {
  int f = 0;
  const std::string_view block = block_operand(m, &f);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  const std::string_view pattern = block_operand(m, &f);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  const int k = parse_counter_ref(m);
  const size_t at = find_in_bytes(reinterpret_cast<const uint8_t*>(block.data()), block.size(), pattern);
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

// GetUserArgument: n,f with n from 1 to 10 — f := user argument n, empty when not given.
void cmd_get_user_argument(Machine& m) {
  // n is read like a counter number (so above 1025 is "too large"), but 0 and negative
  // numbers are outside 1 to 10 and get the user-argument message.
  int n = parse_number_operand(m);
  if (n > kCounterCount) fail_statement(m, kCounterNumberTooLarge);
  if (n < 1 || n > kUserArgCount) fail_statement(m, "User arguments only between 1 and 10");
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  int f = parse_field_ref(m);
  const std::optional<std::string>& argument = m.user_args[static_cast<size_t>(n - 1)];
  store_text(m, f, argument ? std::string_view(*argument) : std::string_view(""));
  skip_past_nul(m);
}

}  // namespace hewcut
