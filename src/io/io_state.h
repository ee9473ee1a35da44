// The file part of the machine state: the run's streams, which input the reading commands
// use, the reading modes, the automatic output numbering and the console's key state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/cutter.h"
#include "io/piece_sums.h"
#include "io/pieces_ahead.h"
#include "io/progress.h"
#include "io/stream.h"
#include "io/write_guard.h"
#include "platform/file.h"
#include "platform/piece_names.h"

namespace hewcut {

struct Machine;

struct IoState {
  IoState();

  // The streams: the run's input file, the current output file and the second file. Their
  // buffers are allocated once, with the machine, and serve every file opened in that role.
  Stream fi;
  Stream fo;
  Stream f2;
  // One allocation for all of them, each buffer starting on a page boundary: the kernel copies
  // into and out of page-aligned memory at its best.
  struct PageAlignedDelete {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], PageAlignedDelete> buffers;

  // Reading modes; -1 never equals a byte, so a value of -1 means "none".
  int16_t delimiters[2] = {-1, -1};
  int16_t terminators[2] = {-1, -1};
  int16_t ignored[2] = {-1, -1};
  uint8_t level_mask = 0x7F;
  bool ctrl_z_ends = true;
  bool end_of_file = false;
  // What ended the last field ReadText filled: the delimiter or terminator (as masked), 0x1A
  // for a Ctrl-Z that ended the file, -1 when the field filled up or the file ended.
  int16_t field_end = -1;
  // The byte ReadText stores for a NUL (as masked): 0x80, so that a field's text ends where
  // its bytes do, or 0 to keep it (StoreNulAs). What the last field ReadText filled holds is
  // then told by its count: `stored_count` bytes of field `stored_field` (-1: none since).
  uint8_t nul_stored = 0x80;
  int stored_field = -1;
  size_t stored_count = 0;

  // Which file the reading commands use: false = the input file, true = the second file.
  bool second_selected = false;

  // What the batch reads and wrote, so that no run writes an input, a listing file or another
  // input's pieces: the batch's guard, which the driver owns and sets before the first run (a
  // machine run outside a batch has one of its own, see FullMachine).
  WriteGuard* written = nullptr;

  // How the pieces are named where the driver names them (the options form): the numbering,
  // and the prefix that takes the place of the script's base name. Unset, the script names its
  // pieces itself (NamePiece does nothing).
  struct PieceNames {
    platform::PieceNumbering numbering;
    std::optional<std::string> prefix;  // the pieces are PREFIX.001, ...
    // The most pieces the run may make (0: as many as their numbers allow), and the message
    // that ends it at the next one.
    uint32_t most = 0;
    std::string beyond_most;
  };
  std::optional<PieceNames> piece_names;

  int16_t piece_number = 2;  // next automatic output number
  std::string second_name;
  std::string output_name;   // the name the run opened fo under; template of automatic names

  // Console: the scan code an extended key left for the next GetKey (-1: none), and how
  // often GetLine met the end of standard input in this run.
  int pending_scan_code = -1;
  int line_input_ends = 0;
  // The answers given in advance for this run (the options' answers): GetKey and GetLine take
  // them in order, as /ans= gives its answers, before they read standard input.
  std::vector<std::string> answers;
  size_t answers_taken = 0;

  // The digests of the run's pieces, when the run keeps a checksum list (see piece_sums.h).
  std::unique_ptr<PieceSums> sums;
  // Whether each piece is written out to the disk before it is put in place (and so before the
  // checksum list names it).
  bool sync_pieces = false;
  // The command that each piece is given to instead of a file (--filter): started for each
  // piece that the script opens as its output by a name, with FILE set to the piece's path
  // (see open_for_writing). One filter runs at a time: the next piece's starts once the
  // previous one's has ended.
  std::optional<std::string> filter_command;
  // Whether each piece's name is written on standard output (a line of its own) once the
  // piece is complete (see piece_complete in piece_sums.h).
  bool name_pieces = false;
  // Whether the run's answers may hold sizes and counts above 2147483647, the largest counter
  // (the options form, which has checked them itself and hands them over as plain digits): the
  // script then carries them in fields and wide commands (IfWideNumbers).
  bool wide_numbers = false;
  // Whether the run's input is a text as a Unix system has it (the options form on a POSIX
  // host): every byte to the end of the file, lines ended by LF alone, a Ctrl-Z a byte like any
  // other. The script sets its reading modes so (IfUnixText); a DOS text ends at Ctrl-Z.
  bool unix_text = false;
  // The run's progress line (see progress.h): off unless the driver starts it.
  Progress progress;
  // How many of its last bytes an input that reads only forward keeps (see forward_input.h):
  // as far back as the run positions it.
  size_t forward_kept = kForwardKeptBytes;
  // The pieces that threads copy ahead of the statements (see pieces_ahead.h); `ahead.jobs`
  // is 1 unless the driver gives more.
  PiecesAhead ahead;
  // Where the driver cuts the pieces itself (the options --match, --csv, --header): what
  // CopyToCut copies each piece by. None otherwise.
  std::unique_ptr<Cutter> cutter;
};

// Makes `io` the machine's io state: its handlers (every command's), and io's hooks at the
// process's and the run's start. `io` lives as long as the machine.
void attach_io(Machine& m, IoState& io);

// Flushes and closes every open file of the machine and restores the terminal. Called on
// the way out of the process. Every file is closed, also after a failure; the
// messages of the flushes and closes that failed, each naming its file, are returned ("" when
// none failed) for the way out to print.
std::string close_all_files(Machine& m);

// Closes the piece being written without writing what it still holds and removes its part
// file (or ends its filter's input and waits for the filter), so that the way out does not put
// an unfinished piece in place (after memory ran out).
void abandon_unfinished_piece(Machine& m);

}  // namespace hewcut
