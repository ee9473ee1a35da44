// What an earlier split left beside a run's pieces, and its removal: the pieces of the same
// names numbered above the run's last piece (BIG.003 after a run that made BIG.001 and
// BIG.002), and a checksum list of those names that the run did not write. Put together, the
// pieces of that name are then the run's pieces alone.
#pragma once

#include <string>
#include <vector>

#include "platform/names.h"
#include "platform/piece_names.h"

namespace hewcut {

struct Machine;
struct RunContext;

// The pieces of a run under one name: the name before the digits as the pieces were announced
// ("data/BIG."), the number of the last piece, and how their numbers are spelled.
struct PieceSeries {
  std::string stem;
  int last = 0;
  platform::PieceNumbering numbering;
};

// The series of the pieces that the run completed: the files the script opened for writing
// under a name that ends in a piece's number as the run spells it (three digits where the
// driver does not name the pieces), numbered from 1 to the last without a gap. (A script's
// single numbered file, REPORT.007, is no series, and nothing is removed beside it.)
// Read from the run's record of its files, so it is called before that record is cleared.
std::vector<PieceSeries> completed_series(const Machine& m);

// Which of the entries of the series' directory are left over: names of the stem, in any case,
// whose digits name a piece in the family of the series' width (platform/piece_names.h) and
// are not one of the series' own (numbered above the last, or spelled otherwise), and, with
// `list_too`, the stem's checksum list; and the stem's recovery pieces (BIG.P03) numbered above
// the `recovery_made` that the run made.
// Each is given under the series' directory as announced, with the entry's own spelling, in
// the order of their names.
std::vector<platform::DirectoryEntry> leftover_entries(const PieceSeries& series,
                                                       const std::vector<platform::DirectoryEntry>& entries,
                                                       bool list_too, int recovery_made = 0);

// After a run that completed: removes what earlier splits left beside its pieces, one console
// line for each file ("removed BIG.003, left by an earlier split"). A regular file that a
// piece could not be written over either (the input, the listing file, another input's piece,
// an input of the batch, a file of this run) and a link, a directory or a special file stay
// as they are, each with a line that says why; they are not this split's files, and the
// batch's status is left as it is. A removal the host refuses is a failure: a message, status 1.
void remove_leftovers(Machine& m, const RunContext& context);

}  // namespace hewcut
