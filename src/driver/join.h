// Putting the pieces of a split back together: the pieces from 001 upward, written in order
// into one file, checked against the checksum list beside them when there is one.
#pragma once

#include <optional>
#include <string>

namespace hewcut {

struct Machine;

struct JoinRequest {
  std::string piece;                  // one of the pieces: BIG.001
  std::optional<std::string> output;  // the whole's name; else the one the list records
  bool force = false;                 // an existing output may be replaced
  bool verbose = false;               // -v (and not -q): what was joined, on standard output
  bool quiet = false;                 // -q: nothing but failures
};

// Joins the pieces. The output is written under a name of its own beside it and put in place
// only when it is complete and, with a list, every piece and the whole matched it; otherwise
// nothing is left under the output's name, one line "hewcut: NAME: reason" on standard error
// says why, and the batch's status is 1. A join that succeeds is quiet, but for a notice on
// standard error where there was no list to check the pieces against (not with -q); -v says
// on standard output what was joined.
void run_join(Machine& m, const JoinRequest& request);

}  // namespace hewcut
