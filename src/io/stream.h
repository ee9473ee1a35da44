// The buffered binary stream behind fi, fo and f2: the text path goes through its buffer,
// the block path to the file as the script asks. Both paths share one file position: a block read or
// write first gives back what the buffer read ahead and writes what it holds, so the two
// can be mixed freely. Every failure of the host ends the process with a message naming the
// file, status 1.
//
// On a regular file the block path reads through a window: the host is asked for a window's
// worth at a time, and a block read of bytes the window holds (the same bytes again after the
// script stepped back with a position, or the next block) is served from memory. While the
// window serves, the stream keeps its position itself; it puts the host's position back
// before any other use of the file, and drops the window whenever anything writes the file.
// Block writes are gathered too, so that a piece made of many blocks, or of many short ones,
// costs few host calls: into fo's buffer for blocks, and into the text buffer of fi and f2
// when they are short (see kGatheredWriteLimit). Gathered and text bytes keep their order, and
// are written before anything else uses the file (another stream on it included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "io/fast_paths_switch.h"
#include "io/forward_input.h"
#include "platform/byte_scan.h"
#include "platform/span_lines.h"
#include "platform/span_matches.h"

namespace hewcut {

struct Machine;

// The text path's buffer. The files see it as one of kFlushStep bytes: every host read of
// the text path, and every host write of a stream that shares its file with another, is one
// that a kFlushStep buffer makes. A stream alone on its file reads a whole buffer at a time
// and puts off the writes such a buffer makes until the buffer is full, as nothing else
// looks; when a second stream opens the file, the first one catches up (see
// stream_open).
constexpr size_t kStreamBufferSize = 131072;
constexpr size_t kFlushStep = 16384;
constexpr size_t kReadWindowSize = 131072;
// Block writes shorter than this go through the buffer; longer ones go straight to the file.
// The output file fo has a buffer of its own for them (kGatherBufferSize bytes), which takes
// every block write that fits a field. A failure of a gathered write is reported when the
// buffer is written: at the latest when the file is closed, naming the file, status 1.
constexpr size_t kGatheredWriteLimit = 4096;
constexpr size_t kGatherBufferSize = 131072;

// The one thing a stream holds between operations. Each public operation below starts by
// claiming a state it can work from: the other streams on the same file are settled first
// (their gathered block writes written, as those were made before), then this one (what it
// holds written, given back or left, as the operation needs).
enum class StreamState : uint8_t {
  kIdle,         // nothing: the host's position is the stream's
  kReadAhead,    // buffer [read_next, read_end): bytes the text path read ahead, not yet taken
  kPendingText,  // buffer [0, pending): text waiting to be written
  kGathered,     // [0, pending) of `gather` (fo) or of `buffer` (fi, f2; text may be among
                 // them): bytes waiting to be written, block writes among them
  kWindow,       // block reads are served from the read window; the stream keeps its position
};

struct Stream {
  int handle = -1;           // the platform's handle; -1 when no file is open
  std::string name;          // the name the file was opened under, for messages
  StreamState state = StreamState::kIdle;
  uint8_t* buffer = nullptr; // kStreamBufferSize bytes, owned by the IoState
  size_t read_next = 0;      // kReadAhead: bytes [read_next, read_end) of `buffer`
  size_t read_end = 0;
  size_t pending = 0;        // kPendingText, kGathered: the bytes waiting to be written
  // Of those, the last `flush_step_held` are what a kFlushStep buffer would hold; the ones
  // before them it would have written already. `shared`: another stream has the file open.
  size_t flush_step_held = 0;
  bool shared = false;
  uint8_t* gather = nullptr; // kGatherBufferSize bytes for block writes (fo only), owned by the IoState

  // kWindow: the block path's read window (kReadWindowSize bytes owned by the IoState; none for
  // fo), used only on a regular file (`regular`, identified by device and inode). Bytes
  // [0, window_length) of it are the file's bytes from window_start (none once another
  // stream wrote the file); the stream is at kept_position and the host at host_position.
  uint8_t* window = nullptr;
  int64_t window_start = 0;
  size_t window_length = 0;
  int64_t kept_position = -1;
  int64_t host_position = 0;
  bool regular = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  // A file written under its part file (platform/temporary.h): the host path it takes when it
  // is closed whole. Empty for a file written in place.
  std::string final_path;
  // A piece that an earlier run left whole (see PieceSums::kept): the stream writes to the
  // null device, and its piece is complete when it is closed.
  bool kept = false;
  // The run's input where it reads only forward (see forward_input.h): every read and
  // position of the stream goes through it. None for a file.
  std::unique_ptr<ForwardInput> forward;
  // A piece given to the run's filter (--filter, IoState::filter_command): the stream writes
  // to the filter's standard input, and the filter's process (platform/process.h) is here
  // until it has ended; the piece is complete when the stream is closed and the filter ends
  // with status 0, having read every byte. -1: no filter.
  int64_t filter = -1;
  // fo: the offset in the input of the piece's first byte, as its copies inside the kernel
  // show it (kNoSpan before the first, kNotASpan where two disagree); and, where the piece's
  // part file was filled ahead (io/pieces_ahead.h), the span it holds: `ahead_size` bytes of
  // the input from `ahead_from` (-1: none).
  static constexpr int64_t kNoSpan = -1;
  static constexpr int64_t kNotASpan = -2;
  int64_t span_from = kNoSpan;
  int64_t ahead_from = -1;
  uint64_t ahead_size = 0;
  // Where the host's position of such a piece stands once the bytes found there and not
  // written are passed over (-1: where the host has it): it is moved only before the next
  // use of the file, so that a run of writes found ahead costs no host call.
  int64_t skipped_to = -1;
  // Where the span made ahead holds no byte of this set (what the text path does not take as
  // read under the modes it was looked for with): the text loops may pass over its records.
  std::optional<platform::ByteSet> plain_of;
  // And its lines, where a text loop asked for them: what the line loop passes over; the
  // occurrences of the match loop's pattern, where it asked for them.
  std::optional<platform::SpanLines> lines_of;
  std::optional<platform::SpanMatches> matches_of;

  bool is_open() const { return handle >= 0; }
  // A piece in the making: written under its part file, or to its filter.
  bool unfinished_piece() const { return !final_path.empty() || filter >= 0; }
  size_t buffered() const { return read_end - read_next; }
};

// What a stream is opened for (see platform/file.h for the host's modes).
enum class StreamUse {
  kInput,   // the run's input: read, and written only where the host allows it
  kSecond,  // an existing file, read and written
  kWrite,   // created when missing and not emptied: see open_for_writing in write_guard.h
};

// Opens the name on the stream, which must be closed. False when it cannot be opened. When
// another stream has the same file open, both keep to kFlushStep from then on: the other
// one writes what a kFlushStep buffer would have written and gives back what it would not
// have read yet.
bool stream_open(Machine& m, Stream& s, const std::string& name, StreamUse use);

// The same for a handle opened already (-1: none), which the stream then owns.
bool stream_attach(Machine& m, Stream& s, int handle, const std::string& name);

// Closes the file without writing anything it holds; a part file is removed, and a filter's
// input closed and the filter waited for (what it made of the bytes it took is its own).
void stream_abandon(Machine& m, Stream& s);

// Writes the pending bytes and closes the file. A part file is then synced (when the run
// syncs its pieces) and put in place under its name, and the checksum list told that the
// piece is complete; it is removed instead when anything failed. A filter's piece is complete
// once the filter has ended with status 0; a filter that stopped reading before the last byte
// (a write of it failed), that ended with another status or that a signal killed is a failure,
// said in one line "hewcut: filter 'COMMAND' failed for PIECE: status N" (or "killed by signal
// N", "it stopped reading its input (status 0)"). Fatal on failure.
void stream_close(Machine& m, Stream& s);

// The same without ending the process: false, with the message to print in *message.
bool stream_close_reporting(Machine& m, Stream& s, std::string* message);

// Refills the read buffer when it is empty: the bytes now buffered, 0 at the end of the file.
size_t stream_fill(Machine& m, Stream& s);

// Takes `count` buffered bytes (at most buffered()).
inline void stream_take(Stream& s, size_t count) { s.read_next += count; }
inline const uint8_t* stream_read_pointer(const Stream& s) { return s.buffer + s.read_next; }

// The text path out: bytes go into the buffer, which is written when it is full. A run at least
// as large as the buffer that finds it empty is written as it is.
void stream_put(Machine& m, Stream& s, const uint8_t* data, size_t size);

// The bytes of many stream_put calls at once, each shorter than the buffer: the same host
// writes as those calls make (the buffer written whenever it is full, nothing written past it).
void stream_put_parts(Machine& m, Stream& s, const uint8_t* data, size_t size);

// stream_put_parts of bytes that `in`'s read buffer holds (the text loops' lines and records,
// as the input has them) onto the piece `out`: where the piece's part file holds them already
// at that place (made ahead, see io/pieces_ahead.h), they are not written again.
void stream_put_input(Machine& m, Stream& out, Stream& in, const uint8_t* data, size_t size);

// Where the piece on `out` was made ahead from the very bytes that `in` gives from its
// position on, `size` of them lie in the span, and (with `plain`) the span holds no byte of
// that set: both streams move past them, which `out` holds already, as reads of them and
// writes of them as read would leave the files; true. False, with nothing changed, where any
// of that is not so.
bool stream_pass_ahead(Machine& m, Stream& out, Stream& in, uint64_t size, const platform::ByteSet* plain = nullptr);

// Where the piece on `out` was made ahead from the very bytes that `in` gives from its
// position on, and what it holds so far is the span's start: how many bytes it holds (written
// out first). What the threads found in the span (`lines_of`, `matches_of`) then describes it
// from there; stream_pass_ahead passes over it. Nothing otherwise.
std::optional<uint64_t> stream_held_ahead(Machine& m, Stream& out, Stream& in);

// stream_write_direct of bytes that `in`'s read window holds (the block loops' blocks, views
// of it) onto the piece `out`, with the same exception.
void stream_write_input(Machine& m, Stream& out, Stream& in, const uint8_t* data, size_t size);

// The block path: a transfer between the caller's bytes and the file at the stream's
// position, as one host call would make it (stream_write_direct below writes). Reads return
// the count, 0 at the end of the file.
size_t stream_read_direct(Machine& m, Stream& s, uint8_t* data, size_t size);

// The fast path of a block copy: up to `size` bytes from `in`'s position onto `out` at its
// position, inside the kernel (see platform/copy.h), as block reads of them and block writes
// would leave the files: `out`'s held bytes are written first, and both positions move on by
// the count, which is less than `size` only at the end of `in`. nullopt, with nothing copied,
// where the bytes must pass through the process instead: the kernel refuses the two files,
// either file is open on another stream too, or a checksum list is taken of what is written. A
// failure of the copy ends the process as a failed write of `out` does.
std::optional<uint64_t> stream_copy_in_kernel(Machine& m, Stream& in, Stream& out, uint64_t size);

// The size of the stream's regular file now; -1 for anything else.
int64_t stream_file_size(const Stream& s);

// Whether the read window serves the stream's block reads of `size` bytes.
inline bool stream_can_view(const Stream& s, size_t size) {
  return s.is_open() && s.regular && s.window != nullptr && size <= kReadWindowSize;
}

// Whether the window already holds `size` bytes from the stream's position: a block read of
// them would then neither move nor refill it.
inline bool stream_window_holds(const Stream& s, size_t size) {
  return s.state == StreamState::kWindow && s.window_length > 0 && s.kept_position >= s.window_start &&
         s.kept_position + static_cast<int64_t>(size) <= s.window_start + static_cast<int64_t>(s.window_length);
}

// The functions below in full; the inline ones in front of them take the commonest cases
// themselves, where nothing needs claiming: a stream alone on its file whose read window
// serves, and fo gathering a block that fits.
namespace stream_full {
const uint8_t* view_direct(Machine& m, Stream& s, size_t size, size_t* count);
void write_direct(Machine& m, Stream& s, const uint8_t* data, size_t size);
int64_t position(Machine& m, Stream& s);
bool seek(Machine& m, Stream& s, int64_t offset);
}  // namespace stream_full

// These shortcuts are fast paths too: a build without them takes the full way every time.
inline bool stream_alone_in_window(const Stream& s) {
  return kFastPaths && s.state == StreamState::kWindow && !s.shared;
}

// stream_read_direct without the copy, where the read window serves it (stream_can_view):
// the bytes stay in the window, valid until the stream's next read, and *count tells how
// many. Host calls, position and state are those of stream_read_direct. nullptr where no
// window serves the stream.
inline const uint8_t* stream_view_direct(Machine& m, Stream& s, size_t size, size_t* count) {
  if (stream_alone_in_window(s) && size <= kReadWindowSize && stream_window_holds(s, size)) {
    const uint8_t* bytes = s.window + (s.kept_position - s.window_start);
    s.kept_position += static_cast<int64_t>(size);
    *count = size;
    return bytes;
  }
  return stream_full::view_direct(m, s, size, count);
}

// The block path's write (see stream_read_direct).
inline void stream_write_direct(Machine& m, Stream& s, const uint8_t* data, size_t size) {
  if (kFastPaths && s.gather != nullptr && !s.shared && (s.state == StreamState::kIdle || s.state == StreamState::kGathered) &&
      s.pending + size <= kGatherBufferSize) {
    __builtin_memcpy(s.gather + s.pending, data, size);
    s.pending += size;
    if (s.pending > 0) s.state = StreamState::kGathered;
    return;
  }
  stream_full::write_direct(m, s, data, size);
}

// The offset of the next byte the text path would deliver (pending output written first).
inline int64_t stream_position(Machine& m, Stream& s) {
  return stream_alone_in_window(s) ? s.kept_position : stream_full::position(m, s);
}

// Writes pending output, discards the read buffer and moves to the offset. False when the
// host refuses the offset.
inline bool stream_seek(Machine& m, Stream& s, int64_t offset) {
  if (stream_alone_in_window(s) && offset >= 0) {
    s.kept_position = offset;
    return true;
  }
  return stream_full::seek(m, s, offset);
}

}  // namespace hewcut
