#include "io/stream.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "interp/errors.h"
#include "interp/machine.h"
#include "io/io_state.h"
#include "io/pieces_ahead.h"
#include "io/progress.h"
#include "io/write_guard.h"
#include "platform/copy.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/temporary.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

using State = StreamState;

// The host's reads and positions of the stream's file, or of the bytes a forward input keeps.
int64_t host_read(Stream& s, void* data, size_t size) {
  return s.forward ? s.forward->read(s.handle, data, size) : platform::read_file(s.handle, data, size);
}
int64_t host_tell(const Stream& s) {
  if (s.skipped_to >= 0) return s.skipped_to;
  return s.forward ? s.forward->position() : platform::tell_file(s.handle);
}
bool host_seek(Stream& s, int64_t offset) {
  s.skipped_to = -1;
  return s.forward ? s.forward->seek(s.handle, offset) : platform::seek_file(s.handle, offset);
}
// Moves the host past the bytes found ahead, before the file is used (see Stream::skipped_to).
bool pass_skipped(Stream& s) {
  if (s.skipped_to < 0) return true;
  return host_seek(s, s.skipped_to);
}

std::string failure_message(const Stream& s, const char* action) {
  return "\r\nError in " + std::string(action) + " " + s.name + ": " + platform::last_error() + "\r\n";
}

void forget_contents(Stream& s) {
  s.state = State::kIdle;
  s.read_next = s.read_end = s.pending = s.flush_step_held = 0;
  s.window_length = 0;
  s.kept_position = -1;
}

// A piece's filter whose input is closed: waits for it to end. Empty when it ended with status
// 0 and did not stop reading before the piece's last byte (`stopped_reading`: a write to it
// failed with EPIPE); else the failure's line.
std::string end_filter(Machine& m, Stream& s, bool stopped_reading) {
  const int64_t process = s.filter;
  s.filter = -1;
  const std::optional<platform::FilterEnd> end = platform::wait_for_filter(process);
  std::string reason;
  if (!end) {
    reason = "its end is not known: " + platform::last_error();
  } else if (end->killed) {
    reason = "killed by signal " + std::to_string(end->number);
  } else if (end->number != 0) {
    reason = "status " + std::to_string(end->number);
  } else if (stopped_reading) {
    reason = "it stopped reading its input (status 0)";
  } else {
    return {};
  }
  return "\r\nhewcut: filter '" + m.io->filter_command.value_or("") + "' failed for " + s.name + ": " + reason + "\r\n";
}

// Closes the file without writing what it holds: after a failure nothing more can reach it.
// A part file goes with it: the piece is not complete. A filter gets the end of its input and
// is waited for: no filter outlives the run that started it.
void abandon(Stream& s) {
  if (s.is_open()) platform::close_file(s.handle);
  s.handle = -1;
  if (s.filter >= 0) platform::wait_for_filter(s.filter);
  s.filter = -1;
  forget_contents(s);
  if (!s.final_path.empty()) platform::remove_temporary();
  s.final_path.clear();
  s.kept = false;
  s.forward.reset();
}

// A read or write that failed: the piece being written lacks bytes, so it is not put in place
// whichever file failed. A write to a filter that fails because it stopped reading (EPIPE) is
// the filter's failure, and how it ended says the rest; a filter that failed is named instead
// of any write failure.
[[noreturn]] void fail(Machine& m, Stream& s, const char* action) {
  std::string message = failure_message(s, action);
  if (s.filter >= 0) {
    const bool stopped_reading = platform::last_error_is_broken_pipe();
    platform::close_file(s.handle);
    s.handle = -1;
    const std::string failed = end_filter(m, s, stopped_reading);
    if (!failed.empty()) message = failed;
  }
  abandon(s);
  if (m.io->fo.unfinished_piece()) abandon(m.io->fo);
  fail_process(m, message);
}

// What each state allows of the other members (checked in debug builds).
void check_state([[maybe_unused]] const Stream& s) {
#ifndef NDEBUG
  const bool nothing_read = s.read_next == 0 && s.read_end == 0;
  const bool no_window = s.kept_position < 0 && s.window_length == 0;
  switch (s.state) {
    case State::kIdle:
      assert(nothing_read && s.pending == 0 && no_window);
      break;
    case State::kReadAhead:
      assert(s.read_next <= s.read_end && s.read_end <= kStreamBufferSize && s.pending == 0 && no_window);
      break;
    case State::kPendingText:
      assert(nothing_read && s.pending > 0 && s.pending <= kStreamBufferSize && no_window);
      break;
    case State::kGathered:
      assert(nothing_read && s.pending > 0 && s.pending <= (s.gather ? kGatherBufferSize : kStreamBufferSize) &&
             no_window);
      break;
    case State::kWindow:
      assert(nothing_read && s.pending == 0 && s.kept_position >= 0 && s.window != nullptr &&
             s.window_length <= kReadWindowSize);
      break;
  }
#endif
}

constexpr unsigned allow(State state) { return 1u << static_cast<unsigned>(state); }

bool same_file(const Stream& a, const Stream& b);

// After a close: a stream whose file no other stream has open any more is alone again.
void note_sharing_ended(Machine& m) {
  for (Stream* s : {&m.io->fi, &m.io->fo, &m.io->f2}) {
    if (!s->shared) continue;
    bool still = false;
    for (Stream* other : {&m.io->fi, &m.io->fo, &m.io->f2}) still = still || same_file(*other, *s);
    s->shared = still;
  }
}

bool same_file(const Stream& a, const Stream& b) {
  return &a != &b && a.is_open() && b.is_open() && a.regular && b.regular && a.device == b.device &&
         a.inode == b.inode;
}

// Bytes reach the file through `s`: a window of another stream on the same file may hold the
// bytes they replace.
bool write_to_file(Machine& m, Stream& s, const uint8_t* data, size_t size) {
  if (s.regular) {
    for (Stream* other : {&m.io->fi, &m.io->fo, &m.io->f2}) {
      if (same_file(*other, s)) other->window_length = 0;
    }
  }
  sums_written(m.io->sums.get(), &s == &m.io->fo, data, size);
  if (!pass_skipped(s) || !platform::write_file(s.handle, data, size)) return false;
  if (m.io->progress.on && &s == &m.io->fo) progress_written(m, size);
  return true;
}

// Writes the bytes the stream holds for the file (kPendingText, kGathered), which leaves it
// idle; false when the host refuses them.
bool write_held(Machine& m, Stream& s) {
  if (s.state != State::kPendingText && s.state != State::kGathered) return true;
  const uint8_t* from = s.state == State::kGathered && s.gather != nullptr ? s.gather : s.buffer;
  size_t size = s.pending;
  s.pending = s.flush_step_held = 0;
  s.state = State::kIdle;
  return write_to_file(m, s, from, size);
}

// Writes what a kFlushStep buffer would have written of the held bytes, and keeps the rest.
bool write_put_off(Machine& m, Stream& s) {
  if (s.state == State::kGathered && s.gather != nullptr) return true;  // fo's blocks: see claim
  const size_t written = s.pending - s.flush_step_held;
  if (written == 0) return true;
  if (!write_to_file(m, s, s.buffer, written)) return false;
  std::memmove(s.buffer, s.buffer + written, s.flush_step_held);
  s.pending = s.flush_step_held;
  if (s.pending == 0) s.state = State::kIdle;
  return true;
}

// Of the bytes read ahead, gives back to the file those that a kFlushStep buffer filled at the
// same place would not have read yet: it refills only when it is empty and a byte is wanted.
void give_back_unread(Machine& m, Stream& s) {
  if (s.state != State::kReadAhead) return;
  size_t end = s.read_next == 0 ? kFlushStep : (s.read_next + kFlushStep - 1) / kFlushStep * kFlushStep;
  if (end > s.read_end) end = s.read_end;
  if (end == s.read_end) return;
  const int64_t back = static_cast<int64_t>(s.read_end - end);
  s.read_end = end;
  const int64_t at = host_tell(s);
  if (at < 0 || !host_seek(s, at - back)) fail(m, s, "reading");
}

// Brings the stream to kIdle, the file's own position its position: held bytes written,
// bytes read ahead given back to the file, the read window left.
void settle(Machine& m, Stream& s) {
  switch (s.state) {
    case State::kIdle:
      return;
    case State::kPendingText:
    case State::kGathered:
      if (!write_held(m, s)) fail(m, s, "writing");
      return;
    case State::kReadAhead: {
      const int64_t ahead = static_cast<int64_t>(s.buffered());
      s.read_next = s.read_end = 0;
      s.state = State::kIdle;
      if (ahead > 0) {
        int64_t at = host_tell(s);
        if (at < 0 || !host_seek(s, at - ahead)) fail(m, s, "reading");
      }
      return;
    }
    case State::kWindow: {
      const int64_t at = s.kept_position;
      s.kept_position = -1;
      s.window_length = 0;
      s.state = State::kIdle;
      if (at != s.host_position && !host_seek(s, at)) fail(m, s, "positioning");
      return;
    }
  }
}

// A block write reaches the file when it is made: the streams on the same file that hold
// block writes. At most one does, as every claim writes those of the others.
template <typename Action>
void for_others_holding_block_writes(Machine& m, const Stream& s, Action action) {
  if (!s.shared) return;  // no other stream has the file open
  for (Stream* other : {&m.io->fi, &m.io->fo, &m.io->f2}) {
    if (other->state == State::kGathered && same_file(*other, s)) action(*other);
  }
}

// The start of every operation on `s`: the other streams on its file settled, then `s` itself
// unless its state is one of `allowed`.
void claim(Machine& m, Stream& s, unsigned allowed) {
  check_state(s);
  for_others_holding_block_writes(m, s, [&m](Stream& other) { settle(m, other); });
  if ((allowed & allow(s.state)) == 0) settle(m, s);
}

// A block read of at most kReadWindowSize bytes on a regular file, served from the window:
// when the window does not hold them all, it is refilled from the read position on, keeping
// the bytes it already holds from there. Returns where the bytes a host read at that position
// would return lie in the window, and their count in *count.
const uint8_t* read_through_window(Machine& m, Stream& s, size_t size, size_t* count) {
  if (s.state != State::kWindow) {
    int64_t at = host_tell(s);
    if (at < 0) fail(m, s, "reading");
    s.host_position = s.kept_position = at;
    s.window_length = 0;
    s.state = State::kWindow;
  }
  const int64_t at = s.kept_position;
  int64_t window_end = s.window_start + static_cast<int64_t>(s.window_length);
  if (!stream_window_holds(s, size)) {
    // A field that is a view of the window gets its bytes before they move.
    if (m.block_view.field >= 0 && m.block_view.window == s.window) settle_block_view(m);
    size_t kept = 0;
    if (s.window_length > 0 && at >= s.window_start && at <= window_end && window_end == s.host_position) {
      kept = static_cast<size_t>(window_end - at);
      std::memmove(s.window, s.window + (at - s.window_start), kept);
    } else if (at != s.host_position) {
      if (!host_seek(s, at)) fail(m, s, "reading");
      s.host_position = at;
    }
    s.window_start = at;
    s.window_length = kept;
    while (s.window_length < size) {
      int64_t n = host_read(s, s.window + s.window_length, kReadWindowSize - s.window_length);
      if (n < 0) fail(m, s, "reading");
      if (n == 0) break;
      s.window_length += static_cast<size_t>(n);
      s.host_position += n;
    }
    window_end = s.window_start + static_cast<int64_t>(s.window_length);
  }
  *count = window_end - at < static_cast<int64_t>(size) ? static_cast<size_t>(window_end - at) : size;
  s.kept_position = at + static_cast<int64_t>(*count);
  return s.window + (at - s.window_start);
}

}  // namespace

bool stream_open(Machine& m, Stream& s, const std::string& name, StreamUse use) {
  constexpr platform::OpenMode kModes[] = {platform::OpenMode::kRead, platform::OpenMode::kReadWrite,
                                           platform::OpenMode::kWriteCreate};
  return stream_attach(m, s, platform::open_file(name, kModes[static_cast<int>(use)]), name);
}

bool stream_attach(Machine& m, Stream& s, int handle, const std::string& name) {
  s.handle = handle;
  s.name = name;
  s.span_from = Stream::kNoSpan;
  s.ahead_from = -1;
  s.ahead_size = 0;
  s.skipped_to = -1;
  s.plain_of.reset();
  s.lines_of.reset();
  s.matches_of.reset();
  s.final_path.clear();
  s.kept = false;
  s.forward.reset();
  forget_contents(s);
  s.shared = false;
  s.regular = s.is_open() && platform::regular_file_identity(s.handle, &s.device, &s.inode);
  for (Stream* other : {&m.io->fi, &m.io->fo, &m.io->f2}) {
    if (!same_file(*other, s)) continue;
    s.shared = true;
    if (other->shared) continue;
    other->shared = true;
    if (!write_put_off(m, *other)) fail(m, *other, "writing");
    give_back_unread(m, *other);
  }
  return s.is_open();
}

void stream_abandon(Machine& m, Stream& s) {
  abandon(s);
  note_sharing_ended(m);
}

bool stream_close_reporting(Machine& m, Stream& s, std::string* message) {
  if (!s.is_open()) return true;
  check_state(s);
  bool ok = true;
  // Written before this stream's own bytes, as they were made first; a failure is reported
  // here too, and that stream can hold nothing more.
  for_others_holding_block_writes(m, s, [&](Stream& other) {
    if (!write_held(m, other)) {
      *message += failure_message(other, "writing");
      abandon(other);
      ok = false;
    }
  });
  const bool filter = s.filter >= 0;
  bool stopped_reading = false;
  if (!write_held(m, s) && ok) {
    ok = false;
    stopped_reading = filter && platform::last_error_is_broken_pipe();
    if (!stopped_reading) *message += failure_message(s, "writing");
  }
  const bool part = !s.final_path.empty();
  const bool kept = s.kept;
  s.kept = false;
  // A piece: its length, and the bytes made ahead past the statements' last cut off.
  int64_t length = -1;
  if (part && ok && &s == &m.io->fo) {
    length = host_tell(s);
    s.skipped_to = -1;
    if (length < 0 || (s.ahead_from >= 0 && s.ahead_size > static_cast<uint64_t>(length) &&
                       !platform::cut_file(s.handle, static_cast<uint64_t>(length)))) {
      ok = false;
      *message += failure_message(s, "writing");
    }
  }
  if (part && ok && m.io->sync_pieces && !platform::sync_file(s.handle)) {
    ok = false;
    *message += failure_message(s, "writing");
  }
  if (!platform::close_file(s.handle) && ok) {
    ok = false;
    *message += failure_message(s, "closing");
  }
  s.handle = -1;
  // The filter ends once it has its input's end; the piece is complete only then.
  if (filter) {
    const std::string failed = end_filter(m, s, stopped_reading);
    if (!failed.empty()) {
      ok = false;
      *message += failed;
    }
  }
  s.forward.reset();
  forget_contents(s);
  note_sharing_ended(m);
  if (part) {
    const std::string final_path = std::move(s.final_path);
    s.final_path.clear();
    if (ok) ok = put_part_in_place(m, s.name, final_path, message);
    if (!ok) platform::remove_temporary();
  }
  if (ok && (part || kept || filter) && &s == &m.io->fo) {
    piece_complete(m, s.name);
    if (length >= 0) piece_made(m, s, static_cast<uint64_t>(length));
  }
  return ok;
}

void stream_close(Machine& m, Stream& s) {
  std::string message;
  if (!stream_close_reporting(m, s, &message)) fail_process(m, message);
}

size_t stream_fill(Machine& m, Stream& s) {
  if (s.buffered() > 0) return s.buffered();
  claim(m, s, allow(State::kIdle));
  int64_t n = host_read(s, s.buffer, s.shared ? kFlushStep : kStreamBufferSize);
  if (n < 0) fail(m, s, "reading");
  s.read_next = 0;
  s.read_end = static_cast<size_t>(n);
  if (n > 0) s.state = State::kReadAhead;
  check_state(s);
  return s.read_end;
}

namespace {

// Whether bytes of `in` written onto `out` may be a piece's span of the input, which pieces
// made ahead are guessed from and found in (see pieces_ahead.h): the run's input, a file read
// by no other stream, onto the piece in the making, when no checksum list takes its bytes.
// Only a run that may copy pieces ahead looks.
bool may_be_span(const Machine& m, const Stream& in, const Stream& out) {
  return m.io->ahead.jobs > 1 && !m.io->ahead.stopped && &in == &m.io->fi && &out == &m.io->fo &&
         m.io->sums == nullptr && in.regular && !in.forward && !in.shared && out.regular && !out.shared &&
         !out.final_path.empty();
}

// Whether the statements' write of bytes of `in` onto `out` is to be looked at: where `out`
// holds bytes made ahead, or for the first bytes of a piece, which tell where its span would
// start (the text loops say themselves when a piece is no span, see TextOut::put).
bool looks_for_span(const Machine& m, const Stream& in, const Stream& out) {
  return (out.ahead_from >= 0 || out.span_from == Stream::kNoSpan) && may_be_span(m, in, out);
}

// Notes that the piece's bytes from `at` on are the input's from `from`.
void note_span(Stream& out, int64_t from, int64_t at) {
  if (out.span_from == Stream::kNoSpan) out.span_from = from - at;
  if (out.span_from != from - at) out.span_from = Stream::kNotASpan;
}

// Bytes of the input from `from` that the statements write onto the piece at `at`, its
// bytes before them written (out idle): noted as a span of the piece, and where its part file
// holds them already (made ahead), true once `out` is moved past them. False where they are to
// be written; if the part file holds other bytes there, what follows is cut off first, and the
// pieces made ahead after it are dropped.
bool found_ahead(Machine& m, Stream& out, int64_t from, int64_t at, uint64_t size) {
  note_span(out, from, at);
  if (out.ahead_from < 0) return false;
  if (from - at == out.ahead_from && static_cast<uint64_t>(at) + size <= out.ahead_size) {
    out.skipped_to = at + static_cast<int64_t>(size);
    if (m.io->progress.on) progress_written(m, size);
    return true;
  }
  // Not the bytes made ahead: the statements' own go on from here, and the pieces made ahead
  // after this one are not the statements' either.
  if (!pass_skipped(out)) fail(m, out, "positioning");
  if (!platform::cut_file(out.handle, static_cast<uint64_t>(at))) fail(m, out, "writing");
  out.ahead_from = -1;
  drop_pieces_ahead(m);
  return false;
}

// The bytes a stream holds to be written, which its file's position does not count yet.
size_t held_bytes(const Stream& s) {
  return s.state == State::kPendingText || s.state == State::kGathered ? s.pending : 0;
}

// The text path out, as a kFlushStep buffer puts it: its bytes are copied into the buffer,
// which is written whenever it is full; with `direct`, a run of at least kFlushStep bytes that
// finds it empty goes out as it is. A stream alone on its file puts those writes off (the
// bytes stay in the buffer, before the ones the small buffer would hold) until the buffer
// runs out of room.
void put_text(Machine& m, Stream& s, const uint8_t* data, size_t size, bool direct) {
  // Text goes after what the buffer holds, block writes of fi and f2 among it included.
  claim(m, s, allow(State::kIdle) | allow(State::kPendingText) | (s.gather == nullptr ? allow(State::kGathered) : 0));
  const size_t capacity = s.shared ? kFlushStep : kStreamBufferSize;
  auto make_room = [&](size_t wanted) {
    if (capacity - s.pending < wanted && !write_put_off(m, s)) fail(m, s, "writing");
  };
  while (size > 0) {
    if (direct && s.flush_step_held == 0 && size >= kFlushStep) {
      // The small buffer would write the run as it is.
      if (!s.shared) make_room(size);
      if (s.shared || capacity - s.pending < size) {
        if (!write_to_file(m, s, data, size)) fail(m, s, "writing");
        return;
      }
      std::memcpy(s.buffer + s.pending, data, size);
      s.pending += size;
      if (s.state == State::kIdle) s.state = State::kPendingText;
      break;
    }
    size_t room = kFlushStep - s.flush_step_held;
    size_t part = size < room ? size : room;
    make_room(part);
    std::memcpy(s.buffer + s.pending, data, part);
    s.pending += part;
    s.flush_step_held += part;
    if (s.state == State::kIdle) s.state = State::kPendingText;
    data += part;
    size -= part;
    if (s.flush_step_held == kFlushStep) {
      // The small buffer is full and written now.
      s.flush_step_held = 0;
      if (s.shared && !write_held(m, s)) fail(m, s, "writing");
    }
  }
  check_state(s);
}

}  // namespace

void stream_put(Machine& m, Stream& s, const uint8_t* data, size_t size) { put_text(m, s, data, size, true); }

void stream_put_parts(Machine& m, Stream& s, const uint8_t* data, size_t size) { put_text(m, s, data, size, false); }

void stream_write_input(Machine& m, Stream& out, Stream& in, const uint8_t* data, size_t size) {
  if (size > 0 && looks_for_span(m, in, out) && in.state == State::kWindow && data >= in.window &&
      data + size <= in.window + in.window_length) {
    const int64_t from = in.window_start + (data - in.window);
    if (out.ahead_from >= 0) claim(m, out, allow(State::kIdle));
    const int64_t out_host = host_tell(out);
    if (out_host < 0) fail(m, out, "positioning");
    if (found_ahead(m, out, from, out_host + static_cast<int64_t>(held_bytes(out)), size)) return;
  }
  stream_write_direct(m, out, data, size);
}

bool stream_pass_ahead(Machine& m, Stream& out, Stream& in, uint64_t size, const platform::ByteSet* plain) {
  if (size == 0 || out.ahead_from < 0 || !may_be_span(m, in, out)) return false;
  if (plain != nullptr && (!out.plain_of || *out.plain_of != *plain)) return false;
  const int64_t from = stream_position(m, in);
  claim(m, out, allow(State::kIdle));
  const int64_t at = host_tell(out);
  if (from < 0 || at < 0 || from - at != out.ahead_from || static_cast<uint64_t>(at) + size > out.ahead_size) return false;
  note_span(out, from, at);
  if (!stream_seek(m, in, from + static_cast<int64_t>(size))) fail(m, in, "positioning");
  out.skipped_to = at + static_cast<int64_t>(size);
  if (m.io->progress.on) progress_written(m, size);
  return true;
}

std::optional<uint64_t> stream_held_ahead(Machine& m, Stream& out, Stream& in) {
  if (out.ahead_from < 0 || !may_be_span(m, in, out)) return std::nullopt;
  claim(m, out, allow(State::kIdle));
  const int64_t at = host_tell(out);
  if (at < 0 || stream_position(m, in) - at != out.ahead_from || static_cast<uint64_t>(at) > out.ahead_size) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(at);
}

void stream_put_input(Machine& m, Stream& out, Stream& in, const uint8_t* data, size_t size) {
  if (size > 0 && looks_for_span(m, in, out) && in.state == State::kReadAhead) {
    const int64_t in_host = host_tell(in);
    const int64_t out_host = host_tell(out);
    if (in_host < 0) fail(m, in, "reading");
    if (out_host < 0) fail(m, out, "positioning");
    const int64_t from = in_host - static_cast<int64_t>(in.read_end) + (data - in.buffer);
    const int64_t at = out_host + static_cast<int64_t>(held_bytes(out));
    if (out.ahead_from >= 0) claim(m, out, allow(State::kIdle));
    if (found_ahead(m, out, from, at, size)) return;
  }
  put_text(m, out, data, size, false);
}

size_t stream_read_direct(Machine& m, Stream& s, uint8_t* data, size_t size) {
  const bool windowed = stream_can_view(s, size);
  claim(m, s, allow(State::kIdle) | (windowed ? allow(State::kWindow) : 0));
  if (windowed) {
    size_t count = 0;
    const uint8_t* from = read_through_window(m, s, size, &count);
    std::memcpy(data, from, count);
    return count;
  }
  size_t done = 0;
  // Files deliver the whole request at once; a pipe or terminal may need several reads.
  while (done < size) {
    int64_t n = host_read(s, data + done, size - done);
    if (n < 0) fail(m, s, "reading");
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

namespace {

// stream_copy_in_kernel from a stream that reads only forward (a pipe): the bytes move from it
// straight into `out` (splice), where nothing was read ahead of the position. The last of them
// are read back from `out` into the bytes the stream keeps, as if they had been read: the
// statements step back into them as into any bytes read. nullopt where the kernel moves none.
std::optional<uint64_t> splice_in(Machine& m, Stream& in, Stream& out, uint64_t size) {
  ForwardInput& forward = *in.forward;
  if (in.state != State::kIdle || forward.position() != forward.read_from_host()) return std::nullopt;
  claim(m, out, allow(State::kIdle));
  if (!pass_skipped(out)) fail(m, out, "positioning");
  const int64_t at = platform::tell_file(out.handle);
  if (at < 0) fail(m, out, "positioning");
  uint64_t copied = 0;
  switch (platform::splice_to_file(in.handle, out.handle, size, &copied)) {
    case platform::CopyFailure::kNone:
      break;
    case platform::CopyFailure::kRefused:
      return std::nullopt;
    case platform::CopyFailure::kRead:
    case platform::CopyFailure::kWrite:
      fail(m, out, "writing");
  }
  forward.passed(copied);
  if (m.io->progress.on) progress_written(m, copied);
  const size_t back = static_cast<size_t>(copied < kForwardKeptBytes ? copied : kForwardKeptBytes);
  if (back > 0) {
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[back]);
    const int64_t from = at + static_cast<int64_t>(copied - back);
    if (platform::read_file_at(out.handle, from, bytes.get(), back) != static_cast<int64_t>(back)) fail(m, out, "reading");
    forward.keep_again(bytes.get(), back);
  }
  return copied;
}

}  // namespace

std::optional<uint64_t> stream_copy_in_kernel(Machine& m, Stream& in, Stream& out, uint64_t size) {
  if (m.io->sums != nullptr || !out.regular || in.shared || out.shared || same_file(in, out)) return std::nullopt;
  if (in.forward) return splice_in(m, in, out, size);
  if (!in.regular) return std::nullopt;
  const int64_t from = stream_position(m, in);
  claim(m, out, allow(State::kIdle));
  if (may_be_span(m, in, out)) {
    const int64_t at = host_tell(out);
    if (at < 0) fail(m, out, "positioning");
    if (found_ahead(m, out, from, at, size)) {
      if (!stream_seek(m, in, from + static_cast<int64_t>(size))) fail(m, in, "positioning");
      return size;
    }
  }
  if (!pass_skipped(out)) fail(m, out, "positioning");
  // In one call, or in parts that let the progress line move during a long copy.
  const bool in_parts = m.io->progress.on && &out == &m.io->fo;
  const uint64_t step = in_parts ? kProgressCopyStep : size;
  uint64_t copied = 0;
  while (copied < size) {
    const uint64_t asked = size - copied < step ? size - copied : step;
    uint64_t part = 0;
    switch (platform::copy_in_kernel(in.handle, from + static_cast<int64_t>(copied), out.handle, asked, &part)) {
      case platform::CopyFailure::kNone:
        break;
      case platform::CopyFailure::kRefused:
        // The same two files that the kernel took a part of: what it refuses now is a failure.
        if (copied == 0) return std::nullopt;
        fail(m, out, "writing");
      case platform::CopyFailure::kRead:
      case platform::CopyFailure::kWrite:
        fail(m, out, "writing");
    }
    copied += part;
    if (in_parts) progress_written(m, part);
    if (part < asked) break;  // the end of the input
  }
  if (!stream_seek(m, in, from + static_cast<int64_t>(copied))) fail(m, in, "positioning");
  return copied;
}

int64_t stream_file_size(const Stream& s) { return s.is_open() ? platform::regular_file_size(s.handle) : -1; }

const uint8_t* stream_full::view_direct(Machine& m, Stream& s, size_t size, size_t* count) {
  if (!stream_can_view(s, size)) return nullptr;
  claim(m, s, allow(State::kIdle) | allow(State::kWindow));
  return read_through_window(m, s, size, count);
}

void stream_full::write_direct(Machine& m, Stream& s, const uint8_t* data, size_t size) {
  if (s.gather != nullptr && size <= kGatherBufferSize) {
    // After the block writes gathered before; the buffer is written when the next block does
    // not fit, and before anything else uses the file.
    claim(m, s, allow(State::kIdle) | allow(State::kGathered));
    if (s.pending + size > kGatherBufferSize) settle(m, s);
    std::memcpy(s.gather + s.pending, data, size);
    s.pending += size;
    if (s.pending > 0) s.state = State::kGathered;
    check_state(s);
    return;
  }
  if (size < kGatheredWriteLimit) {
    // In order with the buffered bytes, which are written before anything else uses the file.
    stream_put(m, s, data, size);
    if (size > 0 && s.pending > 0) s.state = State::kGathered;
    return;
  }
  claim(m, s, allow(State::kIdle));
  if (!write_to_file(m, s, data, size)) fail(m, s, "writing");
}

int64_t stream_full::position(Machine& m, Stream& s) {
  claim(m, s, allow(State::kIdle) | allow(State::kReadAhead) | allow(State::kWindow));
  if (s.state == State::kWindow) return s.kept_position;
  int64_t at = host_tell(s);
  if (at < 0) fail(m, s, "positioning");
  return at - static_cast<int64_t>(s.buffered());
}

bool stream_full::seek(Machine& m, Stream& s, int64_t offset) {
  claim(m, s, allow(State::kIdle) | allow(State::kReadAhead) | allow(State::kWindow));
  if (s.state == State::kReadAhead) {
    s.read_next = s.read_end = 0;
    s.state = State::kIdle;
  }
  // While the window serves, the host's position stays where the window's reads left it; a
  // regular file takes any offset from 0 on, so the stream only notes the new one.
  if (s.state == State::kWindow && offset >= 0) {
    s.kept_position = offset;
    return true;
  }
  return host_seek(s, offset);
}

}  // namespace hewcut
