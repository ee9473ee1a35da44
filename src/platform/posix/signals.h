// The break signals of this host, and holding them back (see terminal.h).
#pragma once

#include <array>
#include <csignal>

namespace hewcut::platform {

// The break signals: the break key (Ctrl-C), Ctrl-\, a termination request and a hang-up.
// Their handler ends the process at once; code that must not be cut off between two steps
// holds these back.
inline constexpr std::array<int, 4> kBreakSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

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

}  // namespace hewcut::platform
