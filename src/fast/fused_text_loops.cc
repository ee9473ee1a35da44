// The fused text loops: line mode and record mode (see fast/fused_loops.h). Each iteration
// takes a line or a record that lies whole in the input's read buffer and holds no byte the
// text path would change, and does what the loop's statements do with it, in their order.
#include <cstring>
#include <vector>

#include "fast/fused_loops.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/io_state.h"
#include "io/operands.h"
#include "io/stream.h"
#include "io/text_path.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

// Counters and fields of the loops, as indexes (number - 1).
constexpr int kCount = 1;         // counter 2: lines or records left in the piece
constexpr int kEndByte = 80;      // counter 81: what ended the line
constexpr int kLastEnd = 81;      // counter 82: the line end before it (13 after a CR)
constexpr int kPieceEnd = 82;     // counter 83: the line end last written
constexpr int kTaken = 97;        // counter 98: the bytes TakeText wrote of field 1
constexpr int kLine = 0;          // field 1
constexpr int kRecordEnd = 6;     // field 7: what follows each record

// WriteText's way into fo for a run of iterations. Where the bytes written are the input's
// own, consecutive writes are kept as one span of the read buffer and put at once, as the
// writes one by one would have put them (stream_put_parts): the buffer is not refilled while
// the loop runs, and nothing else uses fo. Other writes go out as WriteText makes them.
class TextOut {
 public:
  TextOut(Machine& m, Stream& s) : m_(m), s_(s) {}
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
  // Any other write: as stream_put makes it, after the span.
  void put(const uint8_t* data, size_t size) {
    flush();
    stream_put(m_, s_, data, size);
  }
  void flush() {
    if (span_size_ > 0) stream_put_parts(m_, s_, span_, span_size_);
    span_ = nullptr;
    span_size_ = 0;
  }

 private:
  Machine& m_;
  Stream& s_;
  const uint8_t* span_ = nullptr;
  size_t span_size_ = 0;
};

// Field 1 as the lines read into it leave it, made when the loop leaves: each line overwrites
// the field's first bytes and its NUL, so only the lines that no later, longer line covered
// show. They are kept in order of their age, the longest first; the bytes are still in the read
// buffer, which the loop does not refill.
class FieldHistory {
 public:
  void clear() { count_ = 0; }
  [[gnu::always_inline]] void read(const uint8_t* line, size_t size) {
    Line* lines = lines_.data();
    while (count_ > 0 && lines[count_ - 1].size <= size) --count_;
    if (count_ == lines_.size()) {
      lines_.push_back({});
      lines = lines_.data();
    }
    lines[count_++] = {line, size};
  }
  void write_into(uint8_t* field) {
    for (size_t i = 0; i < count_; ++i) {
      std::memcpy(field, lines_[i].bytes, lines_[i].size);
      field[lines_[i].size] = 0;
    }
    count_ = 0;
  }

 private:
  struct Line {
    const uint8_t* bytes;
    size_t size;
  };
  std::vector<Line> lines_;  // kept between runs, so that it is allocated once
  size_t count_ = 0;
};

}  // namespace

long run_line_loop(Machine& m, Position head) {
  Stream* in = open_selected_stream(m);
  if (in == nullptr || m.field_count < 1 || !TextOut::usable(m)) return 0;
  const LoopTemplate& t = loop_template(LoopShape::kLines);
  const Position after_count = head + statement_offset(t, 9);  // PeekByte 97: the piece is full
  const ByteActions& actions = byte_actions(*m.io);
  const size_t capacity = field_capacity(m, kLine);
  const uint8_t level_mask = m.io->level_mask;
  const bool lf_ends_fields = actions.action['\n'] == kDelimiter || actions.action['\n'] == kTerminator;
  static FieldHistory history;
  history.clear();
  TextOut out(m, m.io->fo);
  static constexpr uint8_t kLf[] = {'\n'};
  static constexpr uint8_t kCrLf[] = {'\r', '\n'};
  // The state the statements keep, held here while the loop runs and stored when it leaves.
  const uint8_t* next = stream_read_pointer(*in);
  const uint8_t* const buffer_end = next + in->buffered();
  int32_t count = m.counter_at(kCount);
  int32_t last_end = m.counter_at(kLastEnd);
  int32_t end_byte = m.counter_at(kEndByte);
  int32_t piece_end = m.counter_at(kPieceEnd);
  int32_t taken = m.counter_at(kTaken);
  int32_t scratch = m.counter_at(kScratchCounter);
  int16_t field_end = m.io->field_end;
  long iterations = 0;
  m.position = head;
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
    // The LF of a CR LF (the statements from label 81 to 83), a line ended by LF (label 81
    // on to the count), one ended by anything else (straight on to the count).
    const bool lf_of_crlf = end == 10 && size == 0 && last_end == 13;
    // The statements they stand for.
    if (!take_steps(m, lf_of_crlf ? 8 : end == 10 ? 11 : 9)) break;
    ++iterations;
    // ReadText 1, GetEndByte 81; TakeText 1,98 (it writes the line below and empties field 1).
    history.read(line, size);
    field_end = end;
    next = line + size + 1;
    end_byte = end;
    taken = static_cast<int32_t>(size);
    // IfCounter 81="-1" and 81="10" leave their numbers in the scratch counter, and so does
    // the IfCounter 98="0"&82="13" after a line feed.
    scratch = end == 10 ? 13 : 10;
    if (lf_of_crlf) {
      last_end = 10;
      continue;
    }
    // WriteText 1 and the line end: LF after LF, CR LF after anything else. Where the input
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
    // Decrement ^2,@42.
    count = wrap_add(count, -1);
    if (count == 0) {
      m.position = after_count;
      break;
    }
    // The next iteration would read the LF of this CR LF as an empty field: taken here.
    if (lf_follows && take_steps(m, 8)) {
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
  history.write_into(field_data(m, kLine));
  // Every iteration ends with TakeText, which leaves field 1 empty.
  if (iterations > 0) {
    field_data(m, kLine)[0] = 0;
    m.io->stored_field = -1;
    m.io->stored_count = static_cast<size_t>(taken);
  }
  stream_take(*in, static_cast<size_t>(next - stream_read_pointer(*in)));
  m.counter_at(kCount) = count;
  m.counter_at(kLastEnd) = last_end;
  m.counter_at(kEndByte) = end_byte;
  m.counter_at(kPieceEnd) = piece_end;
  m.counter_at(kTaken) = taken;
  m.counter_at(kScratchCounter) = scratch;
  m.io->field_end = field_end;
  return iterations;
}

long run_record_loop(Machine& m, Position head) {
  Stream* in = open_selected_stream(m);
  if (in == nullptr || m.field_count <= kRecordEnd || !TextOut::usable(m)) return 0;
  const LoopTemplate& t = loop_template(LoopShape::kRecords);
  const Position after_count = head + statement_offset(t, 4);  // PeekByte 97: the piece is full
  const ByteActions& actions = byte_actions(*m.io);
  const size_t capacity = field_capacity(m, kLine);
  const std::string_view record_end = field_text(m, kRecordEnd);
  TextOut out(m, m.io->fo);
  int32_t& count = m.counter_at(kCount);
  const uint8_t* last = nullptr;  // the last record read: every record fills field 1
  long iterations = 0;
  m.position = head;
  // A record fills field 1: ReadText stops there, before the byte after it.
  while (capacity > 0 && in->buffered() >= capacity &&
         plain_run(stream_read_pointer(*in), capacity, actions.special) == capacity) {
    if (!take_steps(m, 4)) break;
    ++iterations;
    // ReadText 1.
    last = stream_read_pointer(*in);
    m.io->field_end = -1;
    stream_take(*in, capacity);
    // TakeText 1,98 and WriteText 1,7: the record, then field 7.
    if (capacity < kFlushStep && record_end.empty()) {
      out.put_input(last, capacity);
    } else {
      out.put(last, capacity);
      out.put(reinterpret_cast<const uint8_t*>(record_end.data()), record_end.size());
    }
    // Decrement ^2,@65.
    count = wrap_add(count, -1);
    if (count == 0) {
      m.position = after_count;
      break;
    }
  }
  out.flush();
  if (last != nullptr) {
    // TakeText left field 1 empty.
    uint8_t* field = field_data(m, kLine);
    std::memcpy(field, last, capacity);
    field[capacity] = 0;
    field[0] = 0;
    m.io->stored_field = -1;
    m.io->stored_count = capacity;
    m.counter_at(kTaken) = static_cast<int32_t>(capacity);
  }
  return iterations;
}

}  // namespace hewcut
