// The splitting table: inputs and answers chosen where a program could go wrong in each way of
// splitting (block and buffer boundaries, break strings across them, line ends of every kind,
// lines longer than field 1, Ctrl-Z, NUL, bytes of every value, pieces that end exactly at the
// end of the input, batches, runs that fail part of the way). Two programs are run on every
// row and compared (see program_runs.h): the program with and without its fast paths, and the
// Linux program with the Windows one.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace hewcut::testing {

struct Row {
  std::string why;
  std::vector<std::pair<std::string, std::string>> files;  // made in the working directory
  std::vector<std::string> args;                           // the command line
  std::string answers = {};                                // on standard input
  int status = 0;          // the exit status the row is made for, so that a row cannot quietly miss its way
  std::string shows = {};  // a part of standard output the row is made to reach
  std::vector<std::string> in_the_way = {};  // directories made where pieces would go
};

std::vector<Row> size_way_rows();
std::vector<Row> match_way_rows();
std::vector<Row> line_and_record_rows();
std::vector<Row> batch_and_failure_rows();

}  // namespace hewcut::testing
