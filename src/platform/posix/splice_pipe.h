// Moving a file's bytes into another through a pipe (splice), without passing them through the
// process: cheaper than the file systems' own copy (copy_file_range) wherever that copy moves
// the bytes too: by 0.83 of its time on ext4 for pieces that start on a page, paired on one CPU
// and on eight, and by more where the offsets lie at different places in their pages. For the
// run's copies (copy.cc) and the pool's (span_copies.cc), each with a pipe of its own.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>

namespace hewcut::platform {

// A pipe for splice, made when first used; closed and made again after a failure, which may
// have left bytes in it.
struct SplicePipe {
  int read = -1;
  int write = -1;
  int size = 0;
  bool open();
  void close();
  ~SplicePipe() { close(); }
};

// One round through the pipe: up to `most` bytes of `in` from *in_at (moved on) onto `out` at
// *out_at (moved on), or at its position where out_at is null. The bytes moved, 0 at the end
// of the input, -1 (errno set) on failure, after which the pipe is closed.
ssize_t splice_round(SplicePipe& pipe, int in, loff_t* in_at, int out, loff_t* out_at, size_t most);

// Whether bytes at these two offsets lie at different places in their pages.
inline bool pages_differ(int64_t in_at, int64_t out_at) { return (in_at - out_at) % 4096 != 0; }

// Whether a copy from `in_at` to `out_at` onto `out` goes through the pipe: everywhere but where
// the file system copies by reference (btrfs, xfs: a span's extents shared, not its bytes moved),
// which it does only for offsets at one place in their pages.
bool copies_through_pipe(int out, int64_t in_at, int64_t out_at);

}  // namespace hewcut::platform
