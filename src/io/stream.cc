#include "io/stream.h"

#include <cstring>

#include "interp/errors.h"
#include "interp/machine.h"
#include "platform/file.h"

namespace hewcut {

namespace {

std::string failure_message(const Stream& s, const char* action) {
  return "\r\nError in " + std::string(action) + " " + s.name + ": " + platform::last_error() + "\r\n";
}

void forget_contents(Stream& s) {
  s.read_next = s.read_end = s.pending = 0;
  s.pending_gathered = false;
  s.holds_block_writes = false;
  s.window_length = 0;
  s.kept_position = -1;
}

// Closes the file without writing what it holds: after a failure nothing more can reach it.
void abandon(Stream& s) {
  if (s.is_open()) platform::close_file(s.handle);
  s.handle = -1;
  forget_contents(s);
}

[[noreturn]] void fail(Machine& m, Stream& s, const char* action) {
  std::string message = failure_message(s, action);
  abandon(s);
  fail_process(m, message);
}

bool same_file(const Stream& a, const Stream& b) {
  return &a != &b && a.is_open() && b.is_open() && a.regular && b.regular && a.device == b.device &&
         a.inode == b.inode;
}

// Bytes are about to reach the file through `s`: a window of another stream on the same file
// may hold the bytes they replace.
void drop_windows_of_others(Machine& m, const Stream& s) {
  if (!s.regular) return;
  for (Stream* other : {&m.io.fi, &m.io.fo, &m.io.f2}) {
    if (same_file(*other, s)) other->window_length = 0;
  }
}

bool flush_pending(Machine& m, Stream& s) {
  if (s.pending == 0) return true;
  size_t size = s.pending;
  s.pending = 0;
  s.holds_block_writes = false;
  drop_windows_of_others(m, s);
  return platform::write_file(s.handle, s.pending_gathered ? s.gather : s.buffer, size);
}

// A block write reaches the file when it is made: block writes another stream gathered for
// the same file are written before `s` reads or writes that file.
void write_gathered_writes_of_others(Machine& m, const Stream& s) {
  if (!s.regular) return;
  for (Stream* other : {&m.io.fi, &m.io.fo, &m.io.f2}) {
    if (other->holds_block_writes && same_file(*other, s) && !flush_pending(m, *other)) fail(m, *other, "writing");
  }
}

// Pending output written, bytes the text path read ahead given back to the file.
void give_back(Machine& m, Stream& s) {
  if (!flush_pending(m, s)) fail(m, s, "writing");
  if (s.buffered() > 0) {
    int64_t at = platform::tell_file(s.handle);
    if (at < 0 || !platform::seek_file(s.handle, at - static_cast<int64_t>(s.buffered()))) fail(m, s, "reading");
  }
  s.read_next = s.read_end = 0;
}

// Ends the read window's service: the host's position becomes the stream's again and the
// window is dropped.
void leave_window(Machine& m, Stream& s) {
  s.window_length = 0;
  if (s.kept_position < 0) return;
  int64_t at = s.kept_position;
  s.kept_position = -1;
  if (at != s.host_position && !platform::seek_file(s.handle, at)) fail(m, s, "positioning");
}

// Makes the file's own position the stream's position: pending output written, bytes read
// ahead given back, the read window left.
void synchronise(Machine& m, Stream& s) {
  give_back(m, s);
  leave_window(m, s);
}

// A block read of at most kReadWindowSize bytes on a regular file, served from the window:
// when the window does not hold them all, it is refilled from the read position on, keeping
// the bytes it already holds from there. Returns what a host read at that position returns.
size_t read_through_window(Machine& m, Stream& s, uint8_t* data, size_t size) {
  int64_t at = s.kept_position;
  if (at < 0) {
    if ((at = platform::tell_file(s.handle)) < 0) fail(m, s, "reading");
    s.host_position = at;
    s.window_length = 0;
  }
  int64_t window_end = s.window_start + static_cast<int64_t>(s.window_length);
  if (s.window_length == 0 || at < s.window_start || at + static_cast<int64_t>(size) > window_end) {
    size_t kept = 0;
    if (s.window_length > 0 && at >= s.window_start && at <= window_end && window_end == s.host_position) {
      kept = static_cast<size_t>(window_end - at);
      std::memmove(s.window, s.window + (at - s.window_start), kept);
    } else if (at != s.host_position) {
      if (!platform::seek_file(s.handle, at)) fail(m, s, "reading");
      s.host_position = at;
    }
    s.window_start = at;
    s.window_length = kept;
    s.kept_position = at;
    while (s.window_length < size) {
      int64_t n = platform::read_file(s.handle, s.window + s.window_length, kReadWindowSize - s.window_length);
      if (n < 0) fail(m, s, "reading");
      if (n == 0) break;
      s.window_length += static_cast<size_t>(n);
      s.host_position += n;
    }
    window_end = s.window_start + static_cast<int64_t>(s.window_length);
  }
  size_t count = window_end - at < static_cast<int64_t>(size) ? static_cast<size_t>(window_end - at) : size;
  std::memcpy(data, s.window + (at - s.window_start), count);
  s.kept_position = at + static_cast<int64_t>(count);
  return count;
}

}  // namespace

bool stream_open(Stream& s, const std::string& name, StreamUse use) {
  constexpr platform::OpenMode kModes[] = {platform::OpenMode::kRead, platform::OpenMode::kReadWrite,
                                           platform::OpenMode::kWriteCreate};
  s.handle = platform::open_file(name, kModes[static_cast<int>(use)]);
  s.name = name;
  forget_contents(s);
  s.regular = s.is_open() && platform::regular_file_identity(s.handle, &s.device, &s.inode);
  return s.is_open();
}

void stream_abandon(Stream& s) { abandon(s); }

bool stream_close_reporting(Machine& m, Stream& s, std::string* message) {
  if (!s.is_open()) return true;
  bool ok = flush_pending(m, s);
  if (!ok) *message = failure_message(s, "writing");
  if (!platform::close_file(s.handle) && ok) {
    ok = false;
    *message = failure_message(s, "closing");
  }
  s.handle = -1;
  forget_contents(s);
  return ok;
}

void stream_close(Machine& m, Stream& s) {
  std::string message;
  if (!stream_close_reporting(m, s, &message)) fail_process(m, message);
}

size_t stream_fill(Machine& m, Stream& s) {
  if (s.buffered() > 0) return s.buffered();
  if (!flush_pending(m, s)) fail(m, s, "writing");
  leave_window(m, s);
  write_gathered_writes_of_others(m, s);
  int64_t n = platform::read_file(s.handle, s.buffer, kStreamBufferSize);
  if (n < 0) fail(m, s, "reading");
  s.read_next = 0;
  s.read_end = static_cast<size_t>(n);
  return s.read_end;
}

void stream_put(Machine& m, Stream& s, const uint8_t* data, size_t size) {
  if (s.buffered() > 0 || s.kept_position >= 0 || s.pending_gathered) synchronise(m, s);
  s.pending_gathered = false;
  write_gathered_writes_of_others(m, s);
  while (size > 0) {
    if (s.pending == 0 && size >= kStreamBufferSize) {
      // A run at least as large as the buffer goes out as it is.
      drop_windows_of_others(m, s);
      if (!platform::write_file(s.handle, data, size)) fail(m, s, "writing");
      return;
    }
    size_t room = kStreamBufferSize - s.pending;
    size_t part = size < room ? size : room;
    std::memcpy(s.buffer + s.pending, data, part);
    s.pending += part;
    data += part;
    size -= part;
    if (s.pending == kStreamBufferSize && !flush_pending(m, s)) fail(m, s, "writing");
  }
}

size_t stream_read_direct(Machine& m, Stream& s, uint8_t* data, size_t size) {
  give_back(m, s);
  write_gathered_writes_of_others(m, s);
  if (s.regular && s.window != nullptr && size <= kReadWindowSize) return read_through_window(m, s, data, size);
  leave_window(m, s);
  size_t done = 0;
  // Files deliver the whole request at once; a pipe or terminal may need several reads.
  while (done < size) {
    int64_t n = platform::read_file(s.handle, data + done, size - done);
    if (n < 0) fail(m, s, "reading");
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void stream_write_direct(Machine& m, Stream& s, const uint8_t* data, size_t size) {
  if (s.gather != nullptr && size <= kGatherBufferSize) {
    // After the text bytes pending, in order; the buffer is written when the next block
    // does not fit, and before anything else uses the file.
    if (s.buffered() > 0 || s.kept_position >= 0 || (s.pending > 0 && !s.pending_gathered) ||
        s.pending + size > kGatherBufferSize) {
      synchronise(m, s);
    }
    write_gathered_writes_of_others(m, s);
    s.pending_gathered = true;
    std::memcpy(s.gather + s.pending, data, size);
    s.pending += size;
    if (size > 0) s.holds_block_writes = true;
    return;
  }
  if (size < kGatheredWriteLimit) {
    // In order with the buffered bytes, which are written before anything else uses the file.
    stream_put(m, s, data, size);
    if (size > 0) s.holds_block_writes = true;
    return;
  }
  synchronise(m, s);
  write_gathered_writes_of_others(m, s);
  drop_windows_of_others(m, s);
  if (!platform::write_file(s.handle, data, size)) fail(m, s, "writing");
}

int64_t stream_position(Machine& m, Stream& s) {
  if (!flush_pending(m, s)) fail(m, s, "writing");
  if (s.kept_position >= 0) return s.kept_position;
  int64_t at = platform::tell_file(s.handle);
  if (at < 0) fail(m, s, "positioning");
  return at - static_cast<int64_t>(s.buffered());
}

bool stream_seek(Machine& m, Stream& s, int64_t offset) {
  if (!flush_pending(m, s)) fail(m, s, "writing");
  s.read_next = s.read_end = 0;
  // While the window serves, the host's position stays where the window's reads left it; a
  // regular file takes any offset from 0 on, so the stream only notes the new one.
  if (s.kept_position >= 0 && offset >= 0) {
    s.kept_position = offset;
    return true;
  }
  return platform::seek_file(s.handle, offset);
}

}  // namespace hewcut
