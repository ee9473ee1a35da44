// The fused text loops: line mode and record mode (see fast/fused_loops.h). Each iteration
// takes a line or a record that lies whole in the input's read buffer and holds no byte the
// text path would change, and does what the loop's statements do with it, in their order.
#include <algorithm>
#include <climits>
#include <cstring>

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

}  // namespace

long run_line_loop(Machine& m, const FoundLoop& loop, const Lines& h) {
  Stream* in = open_selected_stream(m);
  if (in == nullptr || m.field_count <= h.line || !TextOut::usable(m)) return 0;
  const Position after_count = loop.at(Lines::kFull);  // PeekByte: the piece is full
  const ByteActions& actions = byte_actions(*m.io);
  const size_t capacity = field_capacity(m, h.line);
  const uint8_t level_mask = m.io->level_mask;
  const bool lf_ends_fields = actions.action['\n'] == kDelimiter || actions.action['\n'] == kTerminator;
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
  m.io->ahead.passes_plain = true;
  const uint32_t passed = static_cast<uint32_t>(count) - 1;
  if (capacity > 0 && capacity < kFlushStep && record_end.empty() && count > 1 && actions.special.scan != nullptr &&
      passed <= INT32_MAX / kRecordSteps && steps_left(m, static_cast<int>(passed) * kRecordSteps) &&
      stream_pass_ahead(m, m.io->fo, *in, static_cast<uint64_t>(passed) * capacity, actions.special.bytes)) {
    take_steps(m, static_cast<int>(passed) * kRecordSteps);
    count = 1;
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
