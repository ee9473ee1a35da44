// Test-only fault injection: makes the n-th open, read, write, rename, close, delete or sync of a
// file fail as the host would fail it, so that tests can prove every host failure is reported.
//
// Only a build with HEWCUT_FAULT_INJECTION has the hook (the test program hewcut-faults and the
// fuzz targets); in any other, fault_injected is a constant false and the host call is made as
// it stands. Where it is built, it is inert unless the environment variable HEWCUT_FAULT is set
// when the process starts, as "KIND:N" (KIND one of open, read, write, rename, close, delete,
// sync; N counted from 1 per kind), for example HEWCUT_FAULT=write:3. The N-th call of that
// kind then fails: a write with ENOSPC (a full disk), every other kind with EIO. When the fault
// fires, the line "hewcut: injected fault KIND:N" goes to standard error, so that a test can
// tell a run that met the fault from one that ended before it.
//
// "write@NAME" instead makes every write into the part file of the piece NAME (the last
// component of its name, as BIG.003) fail with ENOSPC, whichever thread writes it and however
// many writes come before: the same piece fails alike with one thread and with many.
// "ahead@NAME" makes only the copy into it that the pool's threads make ahead fail so (see
// io/pieces_ahead.h), which the run's own writes then make again. The note, "hewcut: injected
// fault write@NAME" (ahead@NAME), is written once.
//
// Disarmed, each hook is one load and one predictable branch.
#pragma once

#include <string>

namespace hewcut::platform {

enum class HostCall { kOpen, kRead, kWrite, kRename, kClose, kDelete, kSync };

#ifdef HEWCUT_FAULT_INJECTION
namespace fault_detail {
// 0: disarmed; 1: not yet looked at the environment; 2: armed.
extern int state;
bool fire(HostCall call);

bool fire_on(int handle, bool ahead);
void note_made(int handle, const std::string& last_component);
void forget(int handle);
}  // namespace fault_detail

// Put in front of a host call: true (errno set) when this call is to fail instead.
inline bool fault_injected(HostCall call) {
  if (__builtin_expect(fault_detail::state == 0, 1)) return false;
  return fault_detail::fire(call);
}

// Put in front of a write into `handle`, also on a thread of the copy pool (`ahead`): true
// (errno set) when the file is the piece of a "write@NAME" fault, or of an "ahead@NAME" fault
// and the write one of the pool's. The pool arms the hook (arm_faults) before its threads
// look at it.
inline bool fault_injected_into(int handle, bool ahead = false) {
  if (__builtin_expect(fault_detail::state == 0, 1)) return false;
  return fault_detail::fire_on(handle, ahead);
}

// Tells the hook that `handle` is the part file just made for the piece `last_component`, or
// that it is closed.
inline void fault_note_made(int handle, const std::string& last_component) {
  if (fault_detail::state != 0) fault_detail::note_made(handle, last_component);
}
inline void fault_note_closed(int handle) {
  if (fault_detail::state != 0) fault_detail::forget(handle);
}

// Reads the environment now, before another thread may look at the hook.
void arm_faults();
#else
constexpr bool fault_injected(HostCall) { return false; }
constexpr bool fault_injected_into(int, bool = false) { return false; }
inline void fault_note_made(int, const std::string&) {}
inline void fault_note_closed(int) {}
inline void arm_faults() {}
#endif

// Put around a host call whose effect must happen even when it is reported as failed (a close
// releases its handle): the call's result, or -1 (errno set) when the fault fires.
inline int fault_after(HostCall call, int result) { return fault_injected(call) ? -1 : result; }

#ifdef HEWCUT_FUZZ
// Fuzz builds run arbitrary scripts: a name that could reach outside the working directory
// (a leading separator, a drive, or a component of dots only, such as "..") opens nothing, so
// that they touch only the fuzzer's own files.
bool outside_working_directory(const std::string& name);
#endif

}  // namespace hewcut::platform
