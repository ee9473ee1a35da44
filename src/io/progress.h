// The progress line of a run: while the pieces are written, one status line on standard error
// (a terminal) tells the bytes written of the input's size, the percent, the rate, the time
// left and the piece being written. It is drawn when at least kProgressInterval has passed
// since it was last drawn (the clock is read once for each write to a piece, or each part of an
// in-kernel copy), erased before any other text reaches the console, and gone when the run ends.
// Where standard error is no terminal, nothing is ever drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hewcut {

struct Machine;

constexpr int64_t kProgressIntervalMs = 100;
// With the line on, an in-kernel copy goes in parts of this many bytes, so that the line moves
// during a long one.
constexpr uint64_t kProgressCopyStep = uint64_t{64} << 20;

struct Progress {
  bool on = false;       // the line is kept for this run
  uint64_t total = 0;    // the input's size
  uint64_t done = 0;     // the bytes written to pieces
  int64_t started_ms = 0;
  int64_t drawn_ms = 0;  // when the line was last drawn (at first: when the run started)
};

// The total of an input whose size cannot be known (one that is no file): the line then tells
// the bytes written and the rate alone, "1.2 GiB  120 MiB/s  x.003".
constexpr uint64_t kUnknownTotal = UINT64_MAX;

// What the line says, for `width` columns of the terminal (0: unknown), `elapsed_ms` after the
// run started: "1.2 GiB / 4.0 GiB  30%  120 MiB/s  0:23 left  BIG.003", cut to fit.
std::string progress_line(uint64_t done, uint64_t total, int64_t elapsed_ms, const std::string& piece, int width);

// A size as people read it: bytes below 1 KiB, else KiB, MiB, GiB, TiB with one decimal
// below 10 and none above ("512 B", "1.5 KiB", "250 MiB"), never rounded up.
std::string human_size(uint64_t bytes);

// Starts the line for a run over an input of `total` bytes, where standard error is a terminal;
// else leaves it off.
void progress_start(Machine& m, uint64_t total);

// `bytes` more were written to the pieces; redraws the line when its time has come.
void progress_written(Machine& m, uint64_t bytes);

// Ends the line: erased, and not drawn again in this run.
void progress_end(Machine& m);

}  // namespace hewcut
