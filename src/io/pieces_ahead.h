// Pieces copied ahead. Where a run's pieces are spans of its input copied unchanged one after
// the other, each as long as the one before (the size way: every piece but the last, which the
// input's end cuts short) or each of as many lines (the line way over lines of any lengths),
// the spans of the next pieces are known once one piece is complete, and so are their names:
// the same stem, the next numbers. A pool of threads
// (platform/span_copies.h) copies them ahead of the statements into part files of their own,
// up to IoState::jobs of them at a time.
//
// The statements still make every piece as they do: the open of a piece takes the part file
// made for it once its copy has ended (take_piece_ahead), and their copy of its span into it
// finds the bytes there (the stream's `ahead` span, see stream_copy_in_kernel); what they
// write themselves they write over it, and what lies past their last byte is cut off when
// they close it. Console, positions, pieces, messages and status are those of one thread.
//
// A guess that does not hold (another name, a span the statements do not copy, a copy that
// failed or came short) stops the copies ahead for the rest of the run, and every part file
// made ahead is removed before the statements make that piece themselves. A failure of the
// copy is then met again by the statements, which report it as one thread does, with no part
// file of a later piece taking the disk's room meanwhile, and no piece after it made.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/piece_names.h"
#include "platform/span_copies.h"

namespace hewcut {

struct Machine;
struct Stream;

// The run's pieces ahead (IoState::ahead).
struct PiecesAhead {
  struct Piece {
    std::string name;  // as the statements will name it
    std::string path;  // its host path
    int slot = -1;     // of its part file (platform/temporary.h)
    int handle = -1;
    int64_t from = 0;  // its span of the input
    uint64_t size = 0;
    // What the thread looks for in the span once it is copied (see `look` below).
    std::optional<platform::SpanLook> look;
    std::shared_ptr<platform::SpanCopy> copy;
  };
  int jobs = 1;          // threads that may copy at once; 1: none
  // What a text loop wants to know of a span made ahead to pass over it (see
  // stream_pass_ahead): set by the loop, in its reading modes, before the first piece is
  // complete; only then do the threads look through what they copy.
  std::optional<platform::SpanLook> look;
  bool stopped = false;  // for the rest of the run
  // The guess, once a piece taught it: where the next span starts, how long each is, the next
  // piece's number and the names' stem and numbering.
  bool guessing = false;
  int64_t next_from = 0;
  uint64_t length = 0;
  // The line ends (LF) of the first piece where it ended one (0: it did not). Once a piece
  // turns out longer or shorter, the next are guessed `by_count`: each holding as many
  // occurrences of `counted` as that piece did (line ends as many as the first piece's, or the
  // match loop's break string), and ending after its last one (`counted_ends`) or right before
  // the next. They are found through `index`: the occurrences that start in each kStride bytes
  // of the input from its `from` on, counted by the threads at once.
  uint64_t lines = 0;
  bool by_count = false;
  std::string counted;
  bool counted_ends = true;
  uint64_t occurrences = 0;
  struct Index {
    int64_t from = 0;
    std::vector<uint32_t> counts;
  } index;
  uint32_t next_number = 0;
  std::string stem;
  platform::PieceNumbering numbering;
  // The input's handle, which the threads read at their own offsets: every copy has ended
  // before the run closes it (end_pieces_ahead).
  int input = -1;
  std::deque<Piece> pieces;
};

// The open of piece `name` (host path `path`): the part file made ahead for it, its copy
// ended, and the span it holds; nothing where there is none (every piece made ahead then
// removed, the copies ahead stopped for the run).
struct TakenPiece {
  int handle;
  int64_t from;
  uint64_t size;
  std::optional<platform::ByteSet> plain_of;  // the set none of whose bytes the span holds
  std::optional<platform::SpanLines> lines;   // its lines, where they were asked for
  std::optional<platform::SpanMatches> matches;  // a pattern's occurrences, where asked for
};
std::optional<TakenPiece> take_piece_ahead(Machine& m, const std::string& name, const std::string& path);

// The piece on `out` (fo) is complete, `length` bytes long: where it was one span of the input,
// the pieces after it are started ahead, as many as the run's jobs allow.
void piece_made(Machine& m, const Stream& out, uint64_t length);

// The pieces made ahead are not the statements': their copies are stopped and their part files
// removed; the next piece complete tells whether others are guessed (see piece_made).
void drop_pieces_ahead(Machine& m);

// No more pieces ahead in this run: the pieces made ahead are dropped, and none are guessed.
// The end of a run, and a guess that did not hold.
void stop_pieces_ahead(Machine& m);

// The end of a run: stopped, and the next run guesses anew.
void end_pieces_ahead(Machine& m);

}  // namespace hewcut
