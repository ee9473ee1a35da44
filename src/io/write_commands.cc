// Writing: WriteText through the stream's buffer, WriteBlock straight to the file; each into
// fo, or, in their to-input forms, into the selected input.
#include <cstring>

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/io_state.h"
#include "io/operands.h"
#include "io/stream.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

// Writes the field's bytes from `start` (0-based) up to the first NUL, at most `length`.
// The storage ends with its guard NUL, so the scan never leaves the field.
void write_field_text(Machine& m, Stream& s, int index, int start, int length) {
  const int capacity = field_capacity(m, index);
  // A start beyond the guard byte would read another field's storage.
  if (start < 0 || start > capacity) fail_statement(m, kPositionOutsideTheField);
  if (length <= 0) return;
  const uint8_t* from = field_data(m, index) + start;
  size_t limit = static_cast<size_t>(capacity + 1 - start);
  if (static_cast<size_t>(length) < limit) limit = static_cast<size_t>(length);
  const void* nul = std::memchr(from, 0, limit);
  size_t size = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - from) : limit;
  stream_put(m, s, from, size);
}

}  // namespace

// WriteText / WriteTextToInput: item{,item}, item = "text | F | (L)F | (S,L)F
void cmd_write_text(Machine& m) {
  Stream& s = m.opcode_is(Op::WriteText) ? output_stream(m) : selected_stream(m);
  for (;;) {
    uint8_t b = m.peek();
    if (b == 0) break;
    if (b == '"') {
      std::string_view text = take_quoted(m);
      stream_put(m, s, reinterpret_cast<const uint8_t*>(text.data()), text.size());
      m.advance();  // the separator
      continue;
    }
    int start = 0;
    int length = 0;
    if (b == '(') {
      m.advance();
      int first = parse_number_operand(m);
      if (m.next() == ')') {
        length = first;
      } else {
        length = parse_number_operand(m);
        m.advance();  // the ')'
        start = first - 1;
      }
    }
    int index = parse_field_ref(m);
    m.advance();  // the separator
    if (b != '(') length = field_capacity(m, index);
    write_field_text(m, s, index, start, length);
  }
  m.advance();  // the statement's NUL
}

// TakeText: f,k — writes to fo the bytes the last ReadText stored in f, NULs included (f's
// text, when that read filled another field); k := their count. f is left empty, so that a
// WriteText of f with its line end after it writes the line end alone.
void cmd_take_text(Machine& m) {
  const int index = parse_field_ref(m);
  m.advance();  // the ','
  const int k = parse_counter_ref(m);
  uint8_t* bytes = field_data(m, index);
  const size_t capacity = static_cast<size_t>(field_capacity(m, index));
  size_t count = 0;
  if (m.io->stored_field == index) {
    count = m.io->stored_count < capacity ? m.io->stored_count : capacity;
  } else {
    const void* nul = std::memchr(bytes, 0, capacity + 1);
    count = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
  }
  if (count > 0) stream_put(m, output_stream(m), bytes, count);
  bytes[0] = 0;
  if (m.io->stored_field == index) m.io->stored_field = -1;
  m.counter_at(k) = static_cast<int32_t>(count);
  skip_past_nul(m);
}

// WriteBlock / WriteBlockToInput: item{,item}, item = F | (L)F — exactly L bytes of storage.
void cmd_write_block(Machine& m) {
  Stream& s = m.opcode_is(Op::WriteBlock) ? output_stream(m) : selected_stream(m);
  for (;;) {
    if (m.peek() == 0) break;
    bool has_length = m.peek() == '(';
    int length = 0;
    if (has_length) {
      m.advance();
      length = parse_number_operand(m);
      m.advance();  // the ')'
    }
    int index = parse_field_ref(m);
    m.advance();  // the separator
    if (!has_length) length = field_capacity(m, index);
    // Bytes beyond the field's storage are not the field's to write.
    if (length < 0 || length > field_capacity(m, index)) fail_statement(m, kLengthOutsideTheField);
    stream_write_direct(m, s, field_bytes(m, index), static_cast<size_t>(length));
  }
  m.advance();  // the statement's NUL
}

}  // namespace hewcut
