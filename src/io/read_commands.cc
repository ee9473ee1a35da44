// Reading the selected input: the text path (ReadText) through the stream's buffer under the
// reading modes, the block path (ReadBlock) straight from the file, the mode commands, and the
// transfer at the end of the input.
#include <array>
#include <cstring>

#include "interp/errors.h"
#include "io/fast_paths_switch.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/io_state.h"
#include "io/operands.h"
#include "io/stream.h"
#include "io/text_path.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

bool in_pair(const int16_t pair[2], int value) { return pair[0] == value || pair[1] == value; }

}  // namespace

const ByteActions& byte_actions(const IoState& io) {
  static ByteActions cache;
  const int16_t key[9] = {io.delimiters[0], io.delimiters[1], io.terminators[0], io.terminators[1],
                          io.ignored[0],    io.ignored[1],    io.level_mask,     io.ctrl_z_ends,
                          io.nul_stored};
  if (cache.built && std::memcmp(cache.key, key, sizeof key) == 0) return cache;
  for (int raw = 0; raw < 256; ++raw) {
    int b = raw & io.level_mask;
    int16_t a;
    if (io.ctrl_z_ends && raw == 0x1A) {
      a = kEndOfFile;  // tested on the byte as read, before masking
    } else if (in_pair(io.ignored, b)) {
      a = kIgnore;
    } else if (in_pair(io.delimiters, b)) {
      a = kDelimiter;
    } else if (in_pair(io.terminators, b)) {
      a = kTerminator;
    } else {
      a = static_cast<int16_t>(b == 0 ? io.nul_stored : b);
    }
    cache.action[static_cast<size_t>(raw)] = a;
  }
  SpecialBytes& sp = cache.special;
  sp = SpecialBytes{};
  platform::ByteSet& bytes = sp.bytes;
  bytes.high = io.level_mask == 0x7F;
  int below_high = 0;
  for (int raw = 0; raw < 256; ++raw) {
    bool special = cache.action[static_cast<size_t>(raw)] != raw;
    sp.is_special[static_cast<size_t>(raw)] = special;
    if (special && !(bytes.high && raw >= 0x80)) {
      if (below_high < 8) bytes.value[below_high] = static_cast<uint8_t>(raw);
      ++below_high;  // more than 8 leaves the runs to the table alone
    }
  }
  if (below_high >= 1 && below_high <= 8) {
    bytes.count = below_high;
    sp.scan = platform::byte_scan(below_high);
  }
  std::memcpy(cache.key, key, sizeof key);
  cache.built = true;
  return cache;
}

namespace {

enum class FieldEnd { kNext, kAbandon };

// Fills one field from the stream, taking whole runs of the buffer per step.
FieldEnd fill_field(Machine& m, Stream& s, int index, const ByteActions& actions) {
  const std::array<int16_t, 256>& action = actions.action;
  uint8_t* out = field_data(m, index);
  const size_t capacity = field_capacity(m, index);
  size_t stored = 0;
  m.io->field_end = -1;
  FieldEnd end = FieldEnd::kNext;
  bool done = false;
  while (!done && stored < capacity) {
    size_t available = s.buffered();
    if (available == 0 && (available = stream_fill(m, s)) == 0) {
      m.io->end_of_file = true;
      end = FieldEnd::kAbandon;
      break;
    }
    const uint8_t* in = stream_read_pointer(s);
    size_t i = 0;
    while (i < available && stored < capacity) {
      size_t room = capacity - stored;
      size_t run = plain_run(in + i, available - i < room ? available - i : room, actions.special);
      std::memcpy(out + stored, in + i, run);
      stored += run;
      i += run;
      if (i == available || stored == capacity) break;
      int16_t a = action[in[i++]];
      if (a >= 0) {
        out[stored++] = static_cast<uint8_t>(a);
        continue;
      }
      if (a == kIgnore) continue;
      m.io->field_end = a == kEndOfFile ? 0x1A : static_cast<int16_t>(in[i - 1] & m.io->level_mask);
      if (a == kEndOfFile) m.io->end_of_file = true;
      end = a == kDelimiter ? FieldEnd::kNext : FieldEnd::kAbandon;
      done = true;
      break;
    }
    stream_take(s, i);
  }
  out[stored] = 0;
  m.io->stored_field = index;
  m.io->stored_count = stored;
  return end;
}


// b or b,b: raw bytes of the statement, whatever their value; one byte leaves the second as it was.
void set_pair(Machine& m, int16_t pair[2]) {
  pair[0] = m.next();
  if (m.peek() == ',') {
    m.advance();
    pair[1] = m.next();
  }
  skip_past_nul(m);
}

}  // namespace

void finish_read(Machine& m) {
  if (!m.io->end_of_file) return;
  int label = m.io->second_selected ? kEndOfSecondLabel : kEndOfInputLabel;
  if (m.labels[static_cast<size_t>(label)] != kNoPosition) {
    m.io->end_of_file = false;
    m.position = m.labels[static_cast<size_t>(label)];
  } else {
    m.stop_requested = true;
  }
}

// ReadText: f{,f}
void cmd_read_text(Machine& m) {
  Stream& s = selected_stream(m);
  const ByteActions& actions = byte_actions(*m.io);
  for (;;) {
    int index = parse_field_ref(m);
    m.advance();  // the separator
    if (fill_field(m, s, index, actions) == FieldEnd::kAbandon || m.peek() == 0) break;
  }
  skip_past_nul(m);
  finish_read(m);
}

size_t read_block_into_field(Machine& m, Stream& s, int index, const uint8_t** bytes) {
  const size_t capacity = field_capacity(m, index);
  size_t count = 0;
  if (kFastPaths && m.fast_paths && capacity > 0 && stream_can_view(s, capacity)) {
    // A full block stays in the read window, the field a view of it (a view it was before
    // is overwritten whole; another field's view gets its bytes); a short one is copied.
    // Should the read move the window, the view in it gets its bytes first.
    *bytes = stream_view_direct(m, s, capacity, &count);
    if (count == capacity) {
      if (m.block_view.field != index) settle_block_view(m);
      m.block_view = {index, *bytes, s.window, m.block_view.made + 1};
      return count;
    }
    std::memcpy(field_data(m, index), *bytes, count);
  } else {
    count = stream_read_direct(m, s, field_data(m, index), capacity);
  }
  *bytes = field_data(m, index);
  return count;
}

// ReadBlock: f{,f} — up to capacity bytes into each field, no NUL written; counter 50 = count.
void cmd_read_block(Machine& m) {
  Stream& s = selected_stream(m);
  for (;;) {
    int index = parse_field_ref(m);
    m.advance();  // the separator
    const uint8_t* bytes = nullptr;
    const size_t count = read_block_into_field(m, s, index, &bytes);
    m.counter_at(kReadCountCounter) = static_cast<int32_t>(count);
    if (count == 0) {
      m.io->end_of_file = true;
      break;
    }
    if (m.peek() == 0) break;
  }
  skip_past_nul(m);
  finish_read(m);
}

// GetEndByte: c — c := what ended the last field ReadText filled: the delimiter or terminator
// byte (as masked), 26 for a Ctrl-Z that ended the file, -1 when the field filled up or the file
// ended. A line read whole tells this way which line end it had.
void cmd_get_end_byte(Machine& m) {
  m.counter_at(parse_counter_ref(m)) = m.io->field_end;
  skip_past_nul(m);
}

// PeekByte: k — k := the byte the next ReadText would take first (as masked), -1 when it would
// meet the end of the input, a Ctrl-Z that ends it included. The bytes that read would drop
// before it are dropped; nothing else is taken. A loop tells this way whether there is more
// to read before it makes anything for it.
void cmd_peek_byte(Machine& m) {
  const int k = parse_counter_ref(m);
  Stream& s = selected_stream(m);
  const ByteActions& actions = byte_actions(*m.io);
  int32_t next = -1;
  for (;;) {
    size_t available = s.buffered();
    if (available == 0 && (available = stream_fill(m, s)) == 0) break;
    const uint8_t* in = stream_read_pointer(s);
    size_t i = 0;
    while (i < available && actions.action[in[i]] == kIgnore) ++i;
    stream_take(s, i);
    if (i < available) {
      if (actions.action[in[i]] != kEndOfFile) next = in[i] & m.io->level_mask;
      break;
    }
  }
  m.counter_at(k) = next;
  skip_past_nul(m);
}

// StoreNulAs: b — the byte ReadText stores for a NUL (as masked).
void cmd_store_nul_as(Machine& m) {
  m.io->nul_stored = m.next();
  skip_past_nul(m);
}

// SetDelimiters: b[,b]
void cmd_set_delimiters(Machine& m) { set_pair(m, m.io->delimiters); }
// SetTerminators: b[,b]
void cmd_set_terminators(Machine& m) { set_pair(m, m.io->terminators); }
// SetIgnored: b[,b]
void cmd_set_ignored(Machine& m) { set_pair(m, m.io->ignored); }

// ClearIgnored: ( none ) — ReadText drops no byte, until SetIgnored names one again (a single
// byte then leaves the second of the pair unused).
void cmd_clear_ignored(Machine& m) {
  m.io->ignored[0] = -1;
  m.io->ignored[1] = -1;
  skip_past_nul(m);
}

// IfUnixText: action — performs the action when the run's input is a text as a Unix system has
// it (IoState::unix_text): its lines end at LF alone and a Ctrl-Z is a byte of them.
void cmd_if_unix_text(Machine& m) { perform_action(m, m.io->unix_text); }

// EndAtCtrlZ / KeepCtrlZ: ( none )
void cmd_ctrl_z_mode(Machine& m) {
  m.io->ctrl_z_ends = m.opcode_is(Op::EndAtCtrlZ);
  skip_past_nul(m);
}

// SetLevel: 7 or 8
void cmd_set_level(Machine& m) {
  uint8_t level = m.peek();
  if (level == '8') {
    m.io->level_mask = 0xFF;
  } else if (level == '7') {
    m.io->level_mask = 0x7F;
  } else {
    fail_statement(m, "Level must be 7 or 8");
  }
  skip_past_nul(m);
}

}  // namespace hewcut
