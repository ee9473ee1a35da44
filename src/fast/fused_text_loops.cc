// The fused text loops: line mode and record mode (see fast/fused_loops.h). Each iteration
// takes a line or a record that lies whole in the input's read buffer and holds no byte the
// text path would change, and does what the loop's statements do with it, in their order.
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "fast/fast_paths.h"
#include "fast/fused_kernels.h"
#include "fast/fused_loops.h"
#include "fast/fused_text_loops.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/io_state.h"
#include "io/operands.h"
#include "io/stream.h"
#include "io/text_path.h"
#include "platform/span_copies.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

// The loops' holes: the count counter (lines or records left in the piece), the line field,
// the taken counter (the bytes TakeText wrote of it); in line mode the end_byte counter (what
// ended the line), last_end (the line end before it, 13 after a CR) and piece_end (the line
// end last written); in record mode the record_end field (what follows each record).
using Lines = loop_patterns::Lines;
using Records = loop_patterns::Records;

// The statements a line stands for: one ended by anything but LF (straight on to the count);
// one ended by LF (on from label lf, through the statements after the count); the LF of a CR
// LF (from label lf to crlf_lf, which goes back to the top).
constexpr int kOtherLineSteps = Lines::kFull - Lines::kTop;
constexpr int kLfLineSteps = Lines::kCrEnd + (Lines::kCrlfLf - Lines::kLf) + (Lines::kFull - Lines::kCounted);
constexpr int kLfOfCrLfSteps = Lines::kCrEnd + (Lines::kLfWritten - Lines::kLf) + (Lines::kLfAfterCr - Lines::kCrlfLf);

// A record: from the top to the piece's full test.
constexpr int kRecordSteps = Records::kFull - Records::kTop;

// WriteText's way into fo for a run of iterations. Where the bytes written are the input's
// own, consecutive writes are kept as one span of the read buffer and put at once, as the
// writes one by one would have put them (stream_put_parts): the buffer is not refilled while
// the loop runs, and nothing else uses fo. Other writes go out as WriteText makes them.
class TextOut {
 public:
  TextOut(Machine& m, Stream& s, Stream& in) : m_(m), s_(s), in_(in) {}
  // No other stream holds block writes that a put would have to write first.
  static bool usable(const Machine& m) {
    return m.io->fo.is_open() && m.io->fi.state != StreamState::kGathered && m.io->f2.state != StreamState::kGathered;
  }
  // Bytes of the read buffer, written by a WriteText shorter than kFlushStep.
  void put_input(const uint8_t* data, size_t size) {
    if (span_ + span_size_ != data) {
      flush();
      span_ = data;
    }
    span_size_ += size;
  }
  // Any other write: as stream_put makes it, after the span. The piece is then no span of the
  // input that the next ones could be guessed from.
  void put(const uint8_t* data, size_t size) {
    flush();
    s_.span_from = Stream::kNotASpan;
    stream_put(m_, s_, data, size);
  }
  void flush() {
    if (span_size_ > 0) stream_put_input(m_, s_, in_, span_, span_size_);
    span_ = nullptr;
    span_size_ = 0;
  }

 private:
  Machine& m_;
  Stream& s_;
  Stream& in_;  // whose read buffer the spans lie in
  const uint8_t* span_ = nullptr;
  size_t span_size_ = 0;
};

// What a thread that copies a piece ahead is to look for, so that the line loop can pass over
// the piece's lines (see pass_lines): lines that end at LF, or at CR LF where CR ends lines, at
// a delimiter or terminator each; no other byte the text path stops at; lines that fit the
// field and are written as they stand. Nothing where the modes make other lines.
std::optional<platform::SpanLook> line_look(const ByteActions& actions, uint8_t level_mask, size_t capacity) {
  const auto ends_field = [&actions](uint8_t b) {
    return actions.action[b] == kDelimiter || actions.action[b] == kTerminator;
  };
  if (actions.special.scan == nullptr || !ends_field('\n') || ('\n' & level_mask) != '\n') return std::nullopt;
  platform::SpanLook look;
  look.lines = true;
  look.cr_ends_lines = actions.special.is_special['\r'];
  if (look.cr_ends_lines && (!ends_field('\r') || ('\r' & level_mask) != '\r')) return std::nullopt;
  look.longest = std::min(capacity, kFlushStep) - 1;
  const platform::ByteSet& special = actions.special.bytes;
  look.set.high = special.high;
  for (int i = 0; i < special.count; ++i) {
    if (special.value[i] != '\n' && special.value[i] != '\r') look.set.value[look.set.count++] = special.value[i];
  }
  return look;
}

// The lines of a piece made ahead (its span's lines, looked through by the thread that copied
// it) but its last, passed over at once where each of them is a line the loop would read and
// write as it stands, all ended alike: each iteration leaves everything as the next finds it
// but the count and the line field, and those are known from the span's lines. The last line
// is read as any other. The lines passed over; 0 where they cannot be.
long pass_lines(Machine& m, Stream& in, const platform::SpanLook& look, const Lines& h) {
  const int32_t count = m.counter_at(h.count);
  Stream& out = m.io->fo;
  if (count < 2 || !out.lines_of || m.io->ahead.look != look) return 0;
  const platform::SpanLines* lines = &*out.lines_of;
  if (!lines->ends_line || lines->too_long || lines->ends != static_cast<uint64_t>(count) ||
      m.counter_at(h.last_end) == 13) {
    return 0;
  }
  // LF lines, or CR LF lines where CR ends a line (its LF then read as a line of its own).
  const bool crlf = look.cr_ends_lines && lines->cr_ends > 0;
  if (look.cr_ends_lines && (lines->lone_cr || (crlf && lines->cr_ends != lines->ends))) return 0;
  // The lines describe the span from its start: nothing of the piece written yet.
  if (stream_held_ahead(m, out, in) != uint64_t{0}) return 0;
  const int steps = crlf ? kOtherLineSteps + kLfOfCrLfSteps : kLfLineSteps;
  const int32_t passed = count - 1;
  if (passed > INT32_MAX / steps || !steps_left(m, passed * steps) ||
      !stream_pass_ahead(m, out, in, lines->last_from, &look.set)) {
    return 0;
  }
  take_steps(m, passed * steps);
  // What the last line passed over leaves: ReadText, GetEndByte and TakeText of it (of the LF
  // of its CR LF), the IfCounters' number, the line end written.
  m.counter_at(h.count) = 1;
  m.counter_at(h.last_end) = 10;
  m.counter_at(h.end_byte) = 10;
  m.counter_at(h.piece_end) = crlf ? 13 : 10;
  const int32_t taken = crlf ? 0 : static_cast<int32_t>(lines->before_last);
  m.counter_at(h.taken) = taken;
  m.counter_at(kScratchCounter) = 13;
  m.io->field_end = 10;
  // Each line was read into the field over the ones before it; the last TakeText emptied it.
  uint8_t* field = field_data(m, h.line);
  std::memcpy(field, lines->cover.data(), lines->cover.size());
  field[0] = 0;
  m.io->stored_field = -1;
  m.io->stored_count = static_cast<size_t>(taken);
  m.fast->fused.passed += static_cast<uint64_t>(passed);
  return passed;
}

}  // namespace

long run_line_loop(Machine& m, const FoundLoop& loop, const Lines& h) {
  Stream* in = open_selected_stream(m);
  if (in == nullptr || m.field_count <= h.line || !TextOut::usable(m)) return 0;
  const Position after_count = loop.at(Lines::kFull);  // PeekByte: the piece is full
  const ByteActions& actions = byte_actions(*m.io);
  const size_t capacity = field_capacity(m, h.line);
  const uint8_t level_mask = m.io->level_mask;
  const bool lf_ends_fields = actions.action['\n'] == kDelimiter || actions.action['\n'] == kTerminator;
  if (const std::optional<platform::SpanLook> look = line_look(actions, level_mask, capacity)) {
    if (!m.io->ahead.look) m.io->ahead.look = look;
    m.position = loop.at(Lines::kTop);
    if (const long passed = pass_lines(m, *in, *look, h)) return passed;
  }
  FieldHistory& history = m.fast->fused.field_history;
  history.clear();
  TextOut out(m, m.io->fo, *in);
  static constexpr uint8_t kLf[] = {'\n'};
  static constexpr uint8_t kCrLf[] = {'\r', '\n'};
  // The state the statements keep, held here while the loop runs and stored when it leaves.
  const uint8_t* next = stream_read_pointer(*in);
  const uint8_t* const buffer_end = next + in->buffered();
  int32_t count = m.counter_at(h.count);
  int32_t last_end = m.counter_at(h.last_end);
  int32_t end_byte = m.counter_at(h.end_byte);
  int32_t piece_end = m.counter_at(h.piece_end);
  int32_t taken = m.counter_at(h.taken);
  int32_t scratch = m.counter_at(kScratchCounter);
  int16_t field_end = m.io->field_end;
  long iterations = 0;
  m.position = loop.at(Lines::kTop);
  for (;;) {
    // ReadText 1 takes a line that lies whole in the buffer, ends before the field fills up,
    // and ends at a delimiter or terminator; anything else is left to it.
    const size_t available = static_cast<size_t>(buffer_end - next);
    const size_t limit = available < capacity ? available : capacity;
    const uint8_t* const line = next;
    const size_t size = plain_run(line, limit, actions.special);
    if (size == limit) break;
    if (const int16_t a = actions.action[line[size]]; a != kDelimiter && a != kTerminator) break;
    const int16_t end = static_cast<int16_t>(line[size] & level_mask);
    // The LF of a CR LF (the statements from label lf to crlf_lf), a line ended by LF (label
    // lf on to the count), one ended by anything else (straight on to the count).
    const bool lf_of_crlf = end == 10 && size == 0 && last_end == 13;
    // The statements they stand for.
    if (!take_steps(m, lf_of_crlf ? kLfOfCrLfSteps : end == 10 ? kLfLineSteps : kOtherLineSteps)) break;
    ++iterations;
    // ReadText line, GetEndByte end_byte; TakeText line,taken (it writes the line below and
    // empties the field).
    history.read(line, size);
    field_end = end;
    next = line + size + 1;
    end_byte = end;
    taken = static_cast<int32_t>(size);
    // IfCounter end_byte="-1" and end_byte="10" leave their numbers in the scratch counter,
    // and so does the IfCounter taken="0"&last_end="13" after a line feed.
    scratch = end == 10 ? 13 : 10;
    if (lf_of_crlf) {
      last_end = 10;
      continue;
    }
    // WriteText line and the line end: LF after LF, CR LF after anything else. Where the input
    // holds those very bytes, they are the input's.
    const bool short_line = size < kFlushStep;
    bool lf_follows = false;  // the LF of this CR LF, to be taken with it
    if (end == 10) {
      if (short_line && line[size] == '\n') {
        out.put_input(line, size + 1);
      } else {
        out.put(line, size);
        out.put(kLf, 1);
      }
      piece_end = 10;
    } else {
      piece_end = 13;
      if (short_line && line[size] == '\r' && next < buffer_end && *next == '\n') {
        out.put_input(line, size + 2);
        lf_follows = end == 13 && lf_ends_fields;
      } else {
        out.put(line, size);
        out.put(kCrLf, 2);
      }
    }
    last_end = end;
    // Decrement ^count,@top.
    count = wrap_add(count, -1);
    if (count == 0) {
      m.position = after_count;
      break;
    }
    // The next iteration would read the LF of this CR LF as an empty field: taken here.
    if (lf_follows && take_steps(m, kLfOfCrLfSteps)) {
      ++iterations;
      history.read(next, 0);
      field_end = 10;
      ++next;
      end_byte = 10;
      taken = 0;
      scratch = 13;
      last_end = 10;
    }
  }
  out.flush();
  history.write_into(field_data(m, h.line));
  // Every iteration ends with TakeText, which leaves the field empty.
  if (iterations > 0) {
    field_data(m, h.line)[0] = 0;
    m.io->stored_field = -1;
    m.io->stored_count = static_cast<size_t>(taken);
  }
  stream_take(*in, static_cast<size_t>(next - stream_read_pointer(*in)));
  m.counter_at(h.count) = count;
  m.counter_at(h.last_end) = last_end;
  m.counter_at(h.end_byte) = end_byte;
  m.counter_at(h.piece_end) = piece_end;
  m.counter_at(h.taken) = taken;
  m.counter_at(kScratchCounter) = scratch;
  m.io->field_end = field_end;
  return iterations;
}

long run_record_loop(Machine& m, const FoundLoop& loop, const Records& h) {
  Stream* in = open_selected_stream(m);
  if (in == nullptr || m.field_count <= std::max(h.line, h.record_end) || !TextOut::usable(m)) return 0;
  const Position after_count = loop.at(Records::kFull);  // PeekByte: the piece is full
  const ByteActions& actions = byte_actions(*m.io);
  const size_t capacity = field_capacity(m, h.line);
  const std::string_view record_end = field_text(m, h.record_end);
  TextOut out(m, m.io->fo, *in);
  int32_t& count = m.counter_at(h.count);
  const uint8_t* last = nullptr;  // the last record read: every record fills the line field
  long iterations = 0;
  m.position = loop.at(Records::kTop);
  // The records of a piece made ahead, written as read and holding no byte the text path
  // changes, are not read at all: each of their iterations leaves everything as the next one
  // finds it but the count, and the last one's record fills the field whole. So all but the
  // last are passed over at once, and the last is read as any other.
  if (actions.special.scan != nullptr && !m.io->ahead.look) {
    platform::SpanLook look;
    look.set = actions.special.bytes;
    m.io->ahead.look = look;
  }
  const uint32_t passed = static_cast<uint32_t>(count) - 1;
  if (capacity > 0 && capacity < kFlushStep && record_end.empty() && count > 1 && actions.special.scan != nullptr &&
      passed <= INT32_MAX / kRecordSteps && steps_left(m, static_cast<int>(passed) * kRecordSteps) &&
      stream_pass_ahead(m, m.io->fo, *in, static_cast<uint64_t>(passed) * capacity, &actions.special.bytes)) {
    take_steps(m, static_cast<int>(passed) * kRecordSteps);
    count = 1;
    m.fast->fused.passed += passed;
    return static_cast<long>(passed);
  }
  // A record fills the line field: ReadText stops there, before the byte after it.
  while (capacity > 0 && in->buffered() >= capacity &&
         plain_run(stream_read_pointer(*in), capacity, actions.special) == capacity) {
    if (!take_steps(m, kRecordSteps)) break;
    ++iterations;
    // ReadText line.
    last = stream_read_pointer(*in);
    m.io->field_end = -1;
    stream_take(*in, capacity);
    // TakeText line,taken and WriteText line,record_end: the record, then its end.
    if (capacity < kFlushStep && record_end.empty()) {
      out.put_input(last, capacity);
    } else {
      out.put(last, capacity);
      out.put(reinterpret_cast<const uint8_t*>(record_end.data()), record_end.size());
    }
    // Decrement ^count,@top.
    count = wrap_add(count, -1);
    if (count == 0) {
      m.position = after_count;
      break;
    }
  }
  out.flush();
  if (last != nullptr) {
    // TakeText left the field empty.
    uint8_t* field = field_data(m, h.line);
    std::memcpy(field, last, capacity);
    field[capacity] = 0;
    field[0] = 0;
    m.io->stored_field = -1;
    m.io->stored_count = capacity;
    m.counter_at(h.taken) = static_cast<int32_t>(capacity);
  }
  return iterations;
}

}  // namespace hewcut
