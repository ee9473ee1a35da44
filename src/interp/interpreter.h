// The dispatch loop and the transfers of control that every command shares.
#pragma once

namespace hewcut {

struct Machine;

// Executes the loaded script from its first statement until a stop is requested. A run that
// steps past the last statement of the code ends there, as if it had met Stop (the stored
// format has no end marker; ending cleanly is the safe reading of a hand-made image).
// A failure goes on up as Ended (errors.h); after a run failure the call stack is empty, as
// the run's subroutines are left unfinished.
void run(Machine& m);

// Reads the label byte at the position and continues at that label (empty when undefined;
// the loop reports it after the statement).
void transfer_to_label(Machine& m);

// The action of a conditional statement, with the position at its first byte: when the
// condition holds, '@' and a label byte jump, anything else is the embedded command that the
// loop executes next; otherwise the rest of the statement is skipped.
void perform_action(Machine& m, bool condition);

}  // namespace hewcut
