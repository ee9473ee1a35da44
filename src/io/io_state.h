// The file part of the machine state: the run's streams, which input the reading commands
// use, the reading modes and the automatic output numbering.
#pragma once

#include <cstdint>
#include <string>

namespace hewcut {

struct Machine;

struct IoState {
  // Reading modes; -1 never equals a byte, so a value of -1 means "none".
  int16_t delimiters[2] = {-1, -1};
  int16_t terminators[2] = {-1, -1};
  int16_t ignored[2] = {-1, -1};
  uint8_t level_mask = 0x7F;
  bool ctrl_z_ends = true;
  bool end_of_file = false;

  // Which file the reading commands use: false = the input file, true = the second file.
  bool second_selected = false;

  int16_t piece_number = 2;  // next automatic output number
  std::string second_name;
};

// Flushes and closes every open file of the machine. Called on every way out of the process;
// a flush that fails is reported by the files layer itself.
void close_all_files(Machine& m);

}  // namespace hewcut
