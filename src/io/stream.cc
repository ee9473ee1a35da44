#include "io/stream.h"

#include <cstring>

#include "interp/errors.h"
#include "platform/file.h"

namespace hewcut {

namespace {

std::string failure_message(const Stream& s, const char* action) {
  return "\r\nError in " + std::string(action) + " " + s.name + ": " + platform::last_error() + "\r\n";
}

// Closes the file without writing what it holds: after a failure nothing more can reach it.
void abandon(Stream& s) {
  if (s.is_open()) platform::close_file(s.handle);
  s.handle = -1;
  s.read_next = s.read_end = s.pending = 0;
}

[[noreturn]] void fail(Machine& m, Stream& s, const char* action) {
  std::string message = failure_message(s, action);
  abandon(s);
  fail_process(m, message);
}

bool flush_pending(Stream& s) {
  if (s.pending == 0) return true;
  size_t size = s.pending;
  s.pending = 0;
  return platform::write_file(s.handle, s.buffer, size);
}

// Makes the file's own position the stream's position: pending output written, bytes read
// ahead given back.
void synchronise(Machine& m, Stream& s) {
  if (!flush_pending(s)) fail(m, s, "writing");
  if (s.buffered() > 0) {
    int64_t at = platform::tell_file(s.handle);
    if (at < 0 || !platform::seek_file(s.handle, at - static_cast<int64_t>(s.buffered()))) fail(m, s, "reading");
  }
  s.read_next = s.read_end = 0;
}

}  // namespace

bool stream_open(Stream& s, const std::string& name, bool create) {
  s.handle = platform::open_file(name, create ? platform::OpenMode::kWriteCreate : platform::OpenMode::kReadWrite);
  s.name = name;
  s.read_next = s.read_end = s.pending = 0;
  return s.is_open();
}

bool stream_close_reporting(Stream& s, std::string* message) {
  if (!s.is_open()) return true;
  bool ok = flush_pending(s);
  if (!ok) *message = failure_message(s, "writing");
  if (!platform::close_file(s.handle) && ok) {
    ok = false;
    *message = failure_message(s, "closing");
  }
  s.handle = -1;
  s.read_next = s.read_end = s.pending = 0;
  return ok;
}

void stream_close(Machine& m, Stream& s) {
  std::string message;
  if (!stream_close_reporting(s, &message)) fail_process(m, message);
}

size_t stream_fill(Machine& m, Stream& s) {
  if (s.buffered() > 0) return s.buffered();
  if (!flush_pending(s)) fail(m, s, "writing");
  int64_t n = platform::read_file(s.handle, s.buffer, kStreamBufferSize);
  if (n < 0) fail(m, s, "reading");
  s.read_next = 0;
  s.read_end = static_cast<size_t>(n);
  return s.read_end;
}

void stream_put(Machine& m, Stream& s, const uint8_t* data, size_t size) {
  if (s.buffered() > 0) synchronise(m, s);
  while (size > 0) {
    if (s.pending == 0 && size >= kStreamBufferSize) {
      // A run at least as large as the buffer goes out as it is.
      if (!platform::write_file(s.handle, data, size)) fail(m, s, "writing");
      return;
    }
    size_t room = kStreamBufferSize - s.pending;
    size_t part = size < room ? size : room;
    std::memcpy(s.buffer + s.pending, data, part);
    s.pending += part;
    data += part;
    size -= part;
    if (s.pending == kStreamBufferSize && !flush_pending(s)) fail(m, s, "writing");
  }
}

size_t stream_read_direct(Machine& m, Stream& s, uint8_t* data, size_t size) {
  synchronise(m, s);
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
  synchronise(m, s);
  if (!platform::write_file(s.handle, data, size)) fail(m, s, "writing");
}

int64_t stream_position(Machine& m, Stream& s) {
  if (!flush_pending(s)) fail(m, s, "writing");
  int64_t at = platform::tell_file(s.handle);
  if (at < 0) fail(m, s, "positioning");
  return at - static_cast<int64_t>(s.buffered());
}

bool stream_seek(Machine& m, Stream& s, int64_t offset) {
  if (!flush_pending(s)) fail(m, s, "writing");
  s.read_next = s.read_end = 0;
  return platform::seek_file(s.handle, offset);
}

}  // namespace hewcut
