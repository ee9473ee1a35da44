#include "platform/span_copies.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/posix/splice_pipe.h"

namespace hewcut::platform {

struct SpanCopy {
  int in = -1;
  int out = -1;
  int64_t from = 0;
  uint64_t size = 0;
  std::optional<SpanLook> look;
  std::atomic<bool> cancelled{false};
  std::mutex lock;
  std::condition_variable ended_signal;
  bool ended = false;
  uint64_t copied = 0;
  int error = 0;
  SpanFindings found;
  // A count instead of a copy (no `out`): the pattern's occurrences that start in each
  // `stride` bytes of the span.
  std::string counted;
  uint64_t stride = 0;
  std::vector<uint32_t> counts;
};

namespace {

constexpr uint64_t kStep = uint64_t{8} << 20;  // bytes of one call: a cancel waits at most for one

constexpr size_t kLookStep = 65536;  // bytes read at a time to be looked through

// The copy's bytes read back from the input, `size` of them from the span's offset `at`.
bool read_back(const SpanCopy& copy, uint64_t at, uint8_t* into, size_t size) {
  return retry_interrupted([&] { return ::pread(copy.in, into, size, static_cast<off_t>(copy.from + static_cast<int64_t>(at))); }) ==
         static_cast<ssize_t>(size);
}

// The occurrences of the look's pattern in the copy's bytes, read in parts that overlap by
// the pattern's length less one byte, so that each occurrence lies whole in one; nothing where
// a read fails.
std::optional<SpanMatches> matches_of(const SpanCopy& copy, uint8_t* bytes) {
  const SpanLook& look = *copy.look;
  MatchTally tally(look.pattern, look.block, look.step);
  const uint64_t overlap = look.pattern.size() - 1;
  for (uint64_t done = 0; done < copy.copied;) {
    const size_t step = static_cast<size_t>(copy.copied - done < kLookStep ? copy.copied - done : kLookStep);
    if (!read_back(copy, done, bytes, step)) return std::nullopt;
    tally.take(bytes, step, done);
    if (done + step == copy.copied) break;
    done += step > overlap ? step - overlap : step;
  }
  return tally.finish(copy.copied);
}

// What the copy's bytes, read back from the input, hold of what it looks for; none_of_set
// false where a read fails.
SpanFindings look_through(const SpanCopy& copy) {
  static thread_local std::unique_ptr<uint8_t[]> bytes(new uint8_t[kLookStep]);
  const SpanLook& look = *copy.look;
  SpanFindings found;
  if (!look.pattern.empty()) found.matches = matches_of(copy, bytes.get());
  // A set of high bytes alone: 80 stands for them, as the scans want one byte at least.
  ByteSet set = look.set;
  if (set.count == 0 && set.high) set.value[set.count++] = 0x80;
  if (set.count == 0 && !look.lines) {
    found.none_of_set = true;
    return found;
  }
  const ByteScan scan = set.count > 0 ? byte_scan(set.count) : nullptr;
  LineTally tally(look.cr_ends_lines, look.longest);
  for (uint64_t done = 0; done < copy.copied;) {
    const size_t step = static_cast<size_t>(copy.copied - done < kLookStep ? copy.copied - done : kLookStep);
    if (!read_back(copy, done, bytes.get(), step)) return found;
    if (scan != nullptr && scan(bytes.get(), step, set) != step) return found;
    if (look.lines) tally.take(bytes.get(), step);
    done += step;
  }
  if (look.lines) {
    SpanLines lines;
    if (!tally.finish([&copy](uint64_t at, uint8_t* into, size_t size) { return read_back(copy, at, into, size); }, &lines)) {
      return found;
    }
    found.lines = std::move(lines);
  }
  found.none_of_set = true;
  return found;
}

// The occurrences of the count's pattern that start in each stride of its span, read with the
// pattern's length less one byte after it; no two of them overlap (see start_span_count).
int count_strides(SpanCopy& count) {
  const std::string& pattern = count.counted;
  std::vector<uint8_t> bytes(static_cast<size_t>(count.stride) + pattern.size());
  for (uint64_t done = 0; done < count.size && !count.cancelled.load(std::memory_order_relaxed); done += count.stride) {
    const size_t stride = static_cast<size_t>(count.size - done < count.stride ? count.size - done : count.stride);
    const ssize_t n = retry_interrupted([&] {
      return ::pread(count.in, bytes.data(), stride + pattern.size() - 1, static_cast<off_t>(count.from + static_cast<int64_t>(done)));
    });
    if (n < 0) return errno;
    const size_t read = static_cast<size_t>(n);
    uint32_t found = 0;
    if (pattern.size() == 1) {
      found = static_cast<uint32_t>(count_of(bytes.data(), read < stride ? read : stride, static_cast<uint8_t>(pattern[0])));
    } else {
      for (size_t at = 0; at < stride && at + pattern.size() <= read;) {
        const size_t hit = first_occurrence(bytes.data() + at, read - at, pattern);
        if (hit == read - at) break;
        at += hit;
        if (at >= stride) break;
        ++found;
        at += pattern.size();
      }
    }
    count.counts.push_back(found);
  }
  return 0;
}

void run(SpanCopy& copy, SplicePipe& pipe) {
  if (!copy.counted.empty()) {
    const int error = count_strides(copy);
    std::lock_guard<std::mutex> hold(copy.lock);
    copy.error = error;
    copy.ended = true;
    copy.ended_signal.notify_all();
    return;
  }
  loff_t in_at = copy.from;
  loff_t out_at = 0;
  const bool by_pipe = copies_through_pipe(copy.out, copy.from, 0) && pipe.open();
  int error = 0;
  while (copy.copied < copy.size && !copy.cancelled.load(std::memory_order_relaxed)) {
    if (fault_injected_into(copy.out, true)) {
      error = errno;
      break;
    }
    const uint64_t left = copy.size - copy.copied;
    const size_t step = static_cast<size_t>(left < kStep ? left : kStep);
    const ssize_t n = by_pipe ? splice_round(pipe, copy.in, &in_at, copy.out, &out_at, step)
                              : retry_interrupted([&] { return ::copy_file_range(copy.in, &in_at, copy.out, &out_at, step, 0); });
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;  // the input ends here
    copy.copied += static_cast<uint64_t>(n);
  }
  SpanFindings found;
  if (error == 0 && copy.look && !copy.cancelled.load()) found = look_through(copy);
  std::lock_guard<std::mutex> hold(copy.lock);
  copy.error = error;
  copy.found = std::move(found);
  copy.ended = true;
  copy.ended_signal.notify_all();
}

// The pool: copies waiting, taken in the order asked by the first free thread.
class Pool {
 public:
  void add(std::shared_ptr<SpanCopy> copy, int threads) {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.push_back(std::move(copy));
    if (static_cast<int>(threads_.size()) < threads && static_cast<size_t>(idle_) < waiting_.size()) {
      // Every signal is the run's thread's to take: a break handler that ran on a copying thread
      // could meet a part file that the run's thread has made but not yet noted, and leave it.
      // A thread starts with the signals of the one that makes it blocked.
      sigset_t all;
      sigset_t before;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &before);
      threads_.emplace_back([this] { work(); });
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    arrived_.notify_one();
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
      for (const auto& copy : waiting_) copy->cancelled = true;
    }
    arrived_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void work() {
    SplicePipe pipe;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      ++idle_;
      arrived_.wait(hold, [this] { return stopping_ || !waiting_.empty(); });
      --idle_;
      if (waiting_.empty()) return;
      std::shared_ptr<SpanCopy> copy = std::move(waiting_.front());
      waiting_.pop_front();
      hold.unlock();
      run(*copy, pipe);
      hold.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::shared_ptr<SpanCopy>> waiting_;
  std::vector<std::thread> threads_;
  int idle_ = 0;
  bool stopping_ = false;
};

Pool& pool() {
  static Pool the_pool;
  return the_pool;
}

}  // namespace

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

bool span_copies_available() { return true; }

std::shared_ptr<SpanCopy> start_span_copy(int in, int64_t from, int out, uint64_t size, int threads,
                                          const SpanLook* look) {
  arm_faults();
  auto copy = std::make_shared<SpanCopy>();
  copy->in = in;
  copy->out = out;
  copy->from = from;
  copy->size = size;
  if (look != nullptr && look->set.count <= 8) copy->look = *look;
  pool().add(copy, threads);
  return copy;
}

std::shared_ptr<SpanCopy> start_span_count(int in, int64_t from, uint64_t size, const std::string& pattern,
                                           uint64_t stride, int threads) {
  if (pattern.empty()) return nullptr;
  auto count = std::make_shared<SpanCopy>();
  count->in = in;
  count->from = from;
  count->size = size;
  count->counted = pattern;
  count->stride = stride > 0 ? stride : 1;
  pool().add(count, threads);
  return count;
}

bool wait_for_span_count(SpanCopy& count, std::vector<uint32_t>* counts) {
  std::unique_lock<std::mutex> hold(count.lock);
  count.ended_signal.wait(hold, [&] { return count.ended; });
  *counts = std::move(count.counts);
  if (count.error == 0 && !count.cancelled.load()) return true;
  if (count.error != 0) note_failure(count.error);
  return false;
}

bool wait_for_span_copy(SpanCopy& copy, uint64_t* copied, SpanFindings* found) {
  std::unique_lock<std::mutex> hold(copy.lock);
  copy.ended_signal.wait(hold, [&] { return copy.ended; });
  *copied = copy.copied;
  if (found != nullptr) *found = std::move(copy.found);
  if (copy.error == 0) return true;
  note_failure(copy.error);
  return false;
}

void cancel_span_copy(SpanCopy& copy) {
  copy.cancelled = true;
  std::unique_lock<std::mutex> hold(copy.lock);
  copy.ended_signal.wait(hold, [&] { return copy.ended; });
}

}  // namespace hewcut::platform
