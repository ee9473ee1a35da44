// The break signals of this host, and holding them back (see terminal.h).
#pragma once

#include <array>
#include <csignal>

namespace hewcut::platform {

// The break signals: the break key (Ctrl-C), Ctrl-\, a termination request, a hang-up, and
// the other signals whose default ends the process and that another process or a limit may
// send any time (the user signals, the timers, the processor-time limit). Their handler removes the run's
// temporary and work files and ends the process by the same signal; code that must not be cut
// off between two steps holds these back. SIGPIPE is ignored (terminal.cc): a write fails.
inline constexpr std::array<int, 10> kBreakSignals = {SIGINT,  SIGQUIT,   SIGTERM, SIGHUP,  SIGUSR1,
                                                      SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU};

// Holds the break signals back for as long as it lives, so that their handler never sees a
// record of files to remove half made or half cleared.
class BreakSignalsHeld {
 public:
  BreakSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int number : kBreakSignals) sigaddset(&held, number);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~BreakSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  BreakSignalsHeld(const BreakSignalsHeld&) = delete;
  BreakSignalsHeld& operator=(const BreakSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A break signal's handler gives the same signal to the filter that is running (process.h),
// if any: a filter cut off with the process does not take the end of its input for the end of
// its piece. Only calls a signal handler may make.
void signal_filter_from_signal(int signal_number);

}  // namespace hewcut::platform
