#include "registers/fields.h"

#include <cstring>
#include <string>

#include "interp/errors.h"
#include "interp/operands.h"

namespace hewcut {

void settle_block_view(Machine& m) {
  BlockView& v = m.block_view;
  if (v.field < 0) return;
  const int index = v.field;
  v.field = -1;
  std::memcpy(m.code_buffer.data() + m.field_at(index).start, v.bytes, field_capacity(m, index));
}

size_t field_length(Machine& m, int index) {
  const uint8_t* data = field_data(m, index);
  size_t limit = static_cast<size_t>(field_capacity(m, index)) + 1;
  const void* nul = std::memchr(data, 0, limit);
  return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : limit - 1;
}

std::string_view field_text(Machine& m, int index) {
  return {reinterpret_cast<const char*>(field_data(m, index)), field_length(m, index)};
}

std::string_view take_text(Machine& m) {
  if (m.peek() == '"') return take_quoted(m);
  return field_text(m, parse_field_ref(m));
}

void fail_text_too_long(Machine& m, int index) {
  fail_statement(m, "Text too long for field " + std::to_string(index + 1) + " (" +
                        std::to_string(field_capacity(m, index)) + " characters)");
}

void store_text(Machine& m, int index, const uint8_t* text, size_t length) {
  if (length > field_capacity(m, index)) fail_text_too_long(m, index);
  uint8_t* data = field_data(m, index);
  std::memmove(data, text, length);
  data[length] = 0;
}

void place_field(Machine& m, int index, uint16_t capacity, int32_t* cursor) {
  settle_block_view(m);  // the view's bytes belong where its field lay
  FieldEntry& entry = m.field_at(index);
  entry.start = *cursor;
  entry.capacity = capacity;
  m.code_buffer[static_cast<size_t>(*cursor)] = 0;
  m.code_buffer[static_cast<size_t>(*cursor + capacity)] = 0;
  *cursor += capacity + 1;
}

// DefineFields: cap{,cap} with cap a decimal number or '#' and a counter — lays out fields 1
// to k one after the other from the start of the pool, each empty with its guard NUL.
void cmd_define_fields(Machine& m) {
  int32_t cursor = field_pool_start(m);
  int count = 0;
  while (m.peek() != 0) {
    // A capacity is an unsigned 16-bit count: the low 16 bits of the number or counter.
    uint16_t capacity = static_cast<uint16_t>(parse_number_operand(m));
    m.advance();  // the separator, not tested
    // More fields than the table holds, or fields that would pass the end of the pool, are
    // refused: no field may lie outside the code buffer.
    if (count == kMaxFields) fail_statement(m, "Too many fields defined");
    if (static_cast<int64_t>(cursor) + capacity + 1 > kCodeBufferSize) {
      fail_statement(m, "Fields do not fit in the field pool");
    }
    place_field(m, count++, capacity, &cursor);
  }
  m.advance();  // the statement's NUL
  m.field_count = count;
}

}  // namespace hewcut
