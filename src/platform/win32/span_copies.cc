/*
 * Answers the span calls without starting any work: the starts return null, the waits clear their
 * results and fail with ENOSYS, and only the processor count is real.
 */
#include "platform/span_copies.h"

#include <windows.h>

#include <cerrno>

#include "platform/file.h"

namespace hewcut::platform {

// The Windows program copies no spans by threads (see span_copies.h): every copy is the run's.
struct SpanCopy {};

int usable_cpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
  int count = 0;
  // Each step clears the lowest set bit, so the loop runs once per processor allowed: 1011 becomes
  // 1010, 1000, then 0, giving 3.
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

bool span_copies_available() { return false; }

std::shared_ptr<SpanCopy> start_span_copy(int, int64_t, int, uint64_t, int, const SpanLook*) { return nullptr; }

bool wait_for_span_copy(SpanCopy&, uint64_t* copied, SpanFindings* found) {
  *copied = 0;
  if (found != nullptr) *found = {};
  note_failure(ENOSYS);
  return false;
}

std::shared_ptr<SpanCopy> start_span_count(int, int64_t, uint64_t, const std::string&, uint64_t, int) { return nullptr; }

bool wait_for_span_count(SpanCopy&, std::vector<uint32_t>* counts) {
  counts->clear();
  note_failure(ENOSYS);
  return false;
}

void cancel_span_copy(SpanCopy&) {}

}  // namespace hewcut::platform
