/*
 * Gives a handle that reads only forward a movable position, by keeping its latest bytes in a
 * ring. end_ counts the bytes the handle has delivered, at_ is the position, and kept_from_ limits
 * how far back a seek may go. A read behind end_ is served from the ring; one at end_ goes to the
 * host. For bytes copied elsewhere, passed comes first, then keep_again with their tail.
 */
#include "io/forward_input.h"

#include <cstring>

#include "platform/file.h"

namespace hewcut {

// The extra kHostRead bytes let a gathered read overwrite the oldest part of the ring and still
// leave `capacity` bytes before the position.
ForwardInput::ForwardInput(size_t capacity) : ring_(new uint8_t[capacity + kHostRead]), size_(capacity + kHostRead) {}

void ForwardInput::keep(const uint8_t* data, size_t size) {
  const size_t capacity = size_;
  // end_ counts the skipped bytes too, so the rest land in their own slots: 300000 bytes into a
  // ring of 132072 skip 167928.
  if (size > capacity) {
    data += size - capacity;
    end_ += static_cast<int64_t>(size - capacity);
    size = capacity;
  }
  while (size > 0) {
    const size_t at = static_cast<size_t>(end_ % static_cast<int64_t>(capacity));
    const size_t part = size < capacity - at ? size : capacity - at;
    std::memcpy(ring_.get() + at, data, part);
    data += part;
    size -= part;
    end_ += static_cast<int64_t>(part);
  }
}

int64_t ForwardInput::read(int handle, void* data, size_t size) {
  if (size == 0) return 0;
  if (at_ < end_) {
    // Bytes read before and kept: at most up to where the ring wraps, in one step.
    const size_t capacity = size_;
    const size_t from = static_cast<size_t>(at_ % static_cast<int64_t>(capacity));
    size_t count = static_cast<size_t>(end_ - at_);
    if (count > capacity - from) count = capacity - from;
    if (count > size) count = size;
    std::memcpy(data, ring_.get() + from, count);
    at_ += static_cast<int64_t>(count);
    return static_cast<int64_t>(count);
  }
  if (ended_ || at_ > end_) return 0;
  if (size >= kHostRead) {
    const int64_t n = platform::read_file(handle, data, size);
    if (n <= 0) return n;
    keep(static_cast<const uint8_t*>(data), static_cast<size_t>(n));
    at_ = end_;
    return n;
  }
  // A short read takes what the host has, up to kHostRead bytes, into the ring in one call, and
  // is served from there; the next ones take the rest.
  const size_t capacity = size_;
  const size_t from = static_cast<size_t>(end_ % static_cast<int64_t>(capacity));
  // The read must fit one unbroken stretch: with size_ 132072 and end_ at 100000, room is 32072.
  const size_t room = capacity - from < kHostRead ? capacity - from : kHostRead;
  const int64_t n = platform::read_file(handle, ring_.get() + from, room);
  if (n <= 0) return n;
  end_ += n;
  // at_ is now below end_, so this call copies from the ring and goes no deeper.
  return read(handle, data, size);
}

void ForwardInput::passed(uint64_t size) {
  end_ += static_cast<int64_t>(size);
  at_ = end_;
  // Older bytes are given up too, since the range kept has to run unbroken up to end_.
  kept_from_ = end_;
}

void ForwardInput::keep_again(const uint8_t* data, size_t size) {
  if (size > size_) {
    data += size - size_;
    size = size_;
  }
  const int64_t from = end_ - static_cast<int64_t>(size);
  for (size_t i = 0; i < size;) {
    const size_t at = static_cast<size_t>((from + static_cast<int64_t>(i)) % static_cast<int64_t>(size_));
    const size_t part = size - i < size_ - at ? size - i : size_ - at;
    std::memcpy(ring_.get() + at, data + i, part);
    i += part;
  }
  if (from < kept_from_) kept_from_ = from;
}

bool ForwardInput::seek(int handle, int64_t offset) {
  if (offset < 0) {
    platform::note_failure("a position before the start of the input");
    return false;
  }
  if (offset < end_ - static_cast<int64_t>(kept())) {
    platform::note_failure("the input reads only forward, and the bytes there are no longer kept");
    return false;
  }
  // Forward past what was read: the bytes between are read, kept as any others, and dropped.
  uint8_t drop[16384];
  while (offset > end_ && !ended_) {
    const int64_t wanted = offset - end_;
    const int64_t n = platform::read_file(handle, drop, wanted < static_cast<int64_t>(sizeof drop) ? static_cast<size_t>(wanted) : sizeof drop);
    if (n < 0) return false;
    if (n == 0) {
      ended_ = true;
      break;
    }
    keep(drop, static_cast<size_t>(n));
  }
  // After an early end at_ is above end_, and read returns 0 until a seek comes back.
  at_ = offset;
  return true;
}

}  // namespace hewcut
