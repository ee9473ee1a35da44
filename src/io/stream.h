// The buffered binary stream behind fi, fo and f2: the text path goes through its buffer,
// the block path straight to the file. Both paths share one file position: a block read or
// write first gives back what the buffer read ahead and writes what it holds, so the two
// can be mixed freely. Every failure of the host ends the process with a message naming the
// file, status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hewcut {

struct Machine;

constexpr size_t kStreamBufferSize = 16384;

struct Stream {
  int handle = -1;           // the platform's handle; -1 when no file is open
  std::string name;          // the name the file was opened under, for messages
  uint8_t* buffer = nullptr; // kStreamBufferSize bytes, owned by the IoState
  size_t read_next = 0;      // bytes [read_next, read_end) are read ahead, not yet taken
  size_t read_end = 0;
  size_t pending = 0;        // bytes [0, pending) wait to be written

  bool is_open() const { return handle >= 0; }
  size_t buffered() const { return read_end - read_next; }
};

// Opens the name on the stream, which must be closed (see platform/file.h for the modes).
// False when it cannot be opened.
bool stream_open(Stream& s, const std::string& name, bool create);

// Writes the pending bytes and closes the file. Fatal on failure.
void stream_close(Machine& m, Stream& s);

// The same without ending the process: false, with the message to print in *message.
bool stream_close_reporting(Stream& s, std::string* message);

// Refills the read buffer when it is empty: the bytes now buffered, 0 at the end of the file.
size_t stream_fill(Machine& m, Stream& s);

// Takes `count` buffered bytes (at most buffered()).
inline void stream_take(Stream& s, size_t count) { s.read_next += count; }
inline const uint8_t* stream_read_pointer(const Stream& s) { return s.buffer + s.read_next; }

// The text path out: bytes go into the buffer, which is written when it is full.
void stream_put(Machine& m, Stream& s, const uint8_t* data, size_t size);

// The block path: one transfer between the caller's bytes and the file at the stream's
// position. Reads return the count, 0 at the end of the file.
size_t stream_read_direct(Machine& m, Stream& s, uint8_t* data, size_t size);
void stream_write_direct(Machine& m, Stream& s, const uint8_t* data, size_t size);

// The offset of the next byte the text path would deliver (pending output written first).
int64_t stream_position(Machine& m, Stream& s);

// Writes pending output, discards the read buffer and moves to the offset. False when the
// host refuses the offset.
bool stream_seek(Machine& m, Stream& s, int64_t offset);

}  // namespace hewcut
