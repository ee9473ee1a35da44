// Spans of one file copied into others by a pool of threads, inside the kernel, while the
// caller goes on: the pieces of a split that are known before the run comes to them
// (io/pieces_ahead.h) are filled meanwhile, each by one thread into a file of its own.
//
// A span is copied through a pipe of the thread's own with splice, which moves the bytes cheaper
// than the file systems' copy does; with copy_file_range where the file system copies by
// reference (see platform/posix/splice_pipe.h). The threads start as copies are asked for, up to
// the number asked, and stay until the process ends. The Windows program has no pool: its
// kernel copies nothing between two files for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_scan.h"
#include "platform/span_lines.h"
#include "platform/span_matches.h"

namespace hewcut::platform {

// The CPUs this process may run on (its affinity): 1 at least.
int usable_cpus();

// Whether spans can be copied by threads here.
bool span_copies_available();

struct SpanCopy;

// What the thread looks for in the span once it has copied it, reading it back: whether it
// holds none of `set`'s bytes (an empty set: none asked), and, where it does, with `lines`,
// its lines as a LineTally(cr_ends_lines, longest) takes them; with a `pattern`, its
// occurrences as a MatchTally(pattern, block, step) finds them.
struct SpanLook {
  ByteSet set;
  bool lines = false;
  bool cr_ends_lines = false;
  size_t longest = 0;
  std::string pattern;
  uint64_t block = 0;
  uint64_t step = 0;
  bool operator==(const SpanLook&) const = default;
};

// What it found: nothing where the copy was cancelled or failed, or a read of the span did.
struct SpanFindings {
  bool none_of_set = false;
  std::optional<SpanLines> lines;  // where asked, and the span holds none of the set
  std::optional<SpanMatches> matches;  // where asked
};

// Starts copying `size` bytes of `in` from offset `from` into `out` from its offset 0, on one
// of at most `threads` threads; neither handle's position moves. Both handles stay the
// caller's, open until the copy has been waited for. With `look`, the thread then also looks
// through the span's bytes (see wait_for_span_copy). Nothing where spans are not copied here.
std::shared_ptr<SpanCopy> start_span_copy(int in, int64_t from, int out, uint64_t size, int threads,
                                          const SpanLook* look = nullptr);

// Waits for the copy to end: true when it copied every byte it could, *copied the count (fewer
// than asked only where the input ended sooner), and where it was asked to look, *found (when
// given) what it found in the bytes copied; false, the reason noted for last_error(), when it
// failed (a full disk, an I/O error, a kernel that copies nothing between the files).
bool wait_for_span_copy(SpanCopy& copy, uint64_t* copied, SpanFindings* found = nullptr);

// Starts counting, on one of at most `threads` threads, the occurrences of `pattern` (not
// empty, and no start of it also its end, so that no two occurrences overlap) that start in
// each `stride` bytes of `in` from `from` on, over `size` bytes: the last stride may be
// shorter, and an occurrence that starts in a stride may end past it. Nothing where spans are
// not copied here.
std::shared_ptr<SpanCopy> start_span_count(int in, int64_t from, uint64_t size, const std::string& pattern,
                                           uint64_t stride, int threads);

// Waits for the count to end: true with the count of each stride in *counts; false, the
// reason noted for last_error(), where a read failed or the count was cancelled.
bool wait_for_span_count(SpanCopy& count, std::vector<uint32_t>* counts);

// Asks the copy to stop as soon as it can, and waits for it to end: what it wrote is left.
void cancel_span_copy(SpanCopy& copy);

}  // namespace hewcut::platform
