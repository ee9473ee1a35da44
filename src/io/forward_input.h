// An input that reads only forward (a pipe, a FIFO, a terminal, a character device), made to
// position as a file does over the bytes it read last: the script steps back over a block it
// has read, and the text and block paths give back what they read ahead, as they do on a file.
// At least the `capacity` bytes before the position are kept, and what was read from the host
// ahead of it; positions count the input's bytes from its first. Going back further than the
// bytes kept is refused with a reason; going forward past what was read reads on and drops the
// bytes between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hewcut {

// What a forward input keeps before its position by default: as much as the text path's buffer
// gives back, and more than a block the script steps back over.
constexpr size_t kForwardKeptBytes = size_t{128} << 10;

// Reads shorter than this are gathered into reads of this many bytes from the host, which the
// input keeps besides the bytes before its position.
constexpr size_t kHostRead = 131072;

class ForwardInput {
 public:
  explicit ForwardInput(size_t capacity);

  // Reads up to `size` bytes at the position from the handle, or from the bytes kept where the
  // position is behind what was read: the count, 0 at the end of the input, -1 when the read
  // failed (the reason noted for platform::last_error()).
  int64_t read(int handle, void* data, size_t size);

  int64_t position() const { return at_; }

  // Moves to `offset`; false, with the reason noted, when the bytes there are no longer kept or
  // a read on to it failed.
  bool seek(int handle, int64_t offset);

  // The bytes read from the handle so far.
  int64_t read_from_host() const { return end_; }

  // The next `size` bytes of the handle went elsewhere (a copy inside the kernel) from the
  // position, which was where the reads had come to: the position moves past them, and none of
  // them is kept, until keep_again gives the last of them back.
  void passed(uint64_t size);

  // The last `size` bytes before the end of what was read, at most the capacity, from where
  // they went: kept again as if read.
  void keep_again(const uint8_t* data, size_t size);

 private:
  void keep(const uint8_t* data, size_t size);
  size_t kept() const {
    const int64_t held = end_ - kept_from_;
    return static_cast<size_t>(held < static_cast<int64_t>(size_) ? held : static_cast<int64_t>(size_));
  }

  // Byte n of the input is at n % size_ while it is kept. Its pages are touched only as the bytes
  // come: a ring larger than the input costs no more memory than the input.
  std::unique_ptr<uint8_t[]> ring_;
  size_t size_ = 0;
  int64_t end_ = 0;            // the bytes read from the handle
  int64_t at_ = 0;             // the position: at most end_, except past an end met by a seek
  bool ended_ = false;         // a seek went past the end of the input
  int64_t kept_from_ = 0;      // no byte before it is kept (the bytes a kernel copy passed)
};

}  // namespace hewcut
