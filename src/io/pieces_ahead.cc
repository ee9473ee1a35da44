#include "io/pieces_ahead.h"

#include <algorithm>

#include "interp/machine.h"
#include "io/io_state.h"
#include "io/stream.h"
#include "io/write_guard.h"
#include "platform/file.h"
#include "platform/names.h"
#include "platform/temporary.h"

namespace hewcut {

namespace {

// The shortest piece that the pieces after it are made ahead for.
constexpr uint64_t kFewestBytesAhead = uint64_t{256} << 10;

// The part file and the copy of a piece made ahead that the statements will not take.
void drop(PiecesAhead::Piece& piece) {
  if (piece.copy) platform::cancel_span_copy(*piece.copy);
  piece.copy.reset();
  if (piece.handle >= 0) platform::close_discarded(piece.handle);
  piece.handle = -1;
  platform::remove_part_ahead(piece.slot);
}

// The next piece's name under the guess; nothing where its number has none, or where the run
// may not make it or its part file (the statements then come to it and say why).
std::optional<std::string> next_name(Machine& m, PiecesAhead& ahead) {
  const std::optional<std::string> digits = platform::piece_digits(ahead.numbering, ahead.next_number);
  if (!digits) return std::nullopt;
  const std::string name = ahead.stem + *digits;
  if (!replace_refusal(m, name).empty() || !part_refusal(m, name).empty()) return std::nullopt;
  return name;
}

// Starts pieces ahead until the run's jobs are busy, the input has no more, or a name or part
// file cannot be had.
void fill(Machine& m, PiecesAhead& ahead) {
  const int64_t size = platform::regular_file_size(ahead.input);
  const size_t most = static_cast<size_t>(std::min(ahead.jobs, platform::kMostPartsAhead));
  while (ahead.pieces.size() < most && ahead.next_from < size) {
    const std::optional<std::string> name = next_name(m, ahead);
    if (!name) break;
    const std::optional<std::string> path = platform::host_path(*name);
    if (!path) break;
    PiecesAhead::Piece piece;
    const std::optional<int> handle = platform::make_part_ahead(*path, &piece.slot);
    if (!handle) break;
    piece.name = *name;
    piece.path = *path;
    piece.handle = *handle;
    piece.from = ahead.next_from;
    piece.size = std::min<uint64_t>(ahead.length, static_cast<uint64_t>(size - ahead.next_from));
    piece.copy = platform::start_span_copy(ahead.input, piece.from, piece.handle, piece.size, ahead.jobs);
    if (!piece.copy) {
      drop(piece);
      break;
    }
    ahead.pieces.push_back(std::move(piece));
    ahead.next_from += static_cast<int64_t>(ahead.length);
    ++ahead.next_number;
  }
}

}  // namespace

std::optional<TakenPiece> take_piece_ahead(Machine& m, const std::string& name, const std::string& path) {
  PiecesAhead& ahead = m.io->ahead;
  if (ahead.pieces.empty()) return std::nullopt;
  PiecesAhead::Piece& piece = ahead.pieces.front();
  uint64_t copied = 0;
  const bool whole = piece.name == name && piece.path == path && platform::wait_for_span_copy(*piece.copy, &copied) &&
                     copied == piece.size && platform::take_part_ahead(piece.slot);
  if (!whole) {
    stop_pieces_ahead(m);
    return std::nullopt;
  }
  const TakenPiece taken{piece.handle, piece.from, piece.size};
  ahead.pieces.pop_front();
  return taken;
}

void piece_made(Machine& m, const Stream& out, uint64_t length) {
  PiecesAhead& ahead = m.io->ahead;
  if (ahead.jobs < 2 || ahead.stopped || !platform::span_copies_available() || &out != &m.io->fo) return;
  if (ahead.guessing) {
    // Every piece from here on is one made ahead, the span guessed: else the guess is off.
    if (out.ahead_from < 0 || out.span_from != out.ahead_from || length != out.ahead_size) return stop_pieces_ahead(m);
    return fill(m, ahead);
  }
  // The first piece that is one span of the input: the rest are guessed after it, where they
  // are long enough that a thread's copy costs less than the statements' writes.
  const Stream& in = m.io->fi;
  if (out.span_from < 0 || length < kFewestBytesAhead || !in.is_open() || !in.regular || in.forward) return;
  const std::optional<platform::PieceNameParts> parts = platform::split_piece_name(out.name);
  if (!parts) return;
  ahead.numbering = m.io->piece_names ? m.io->piece_names->numbering : platform::PieceNumbering{};
  const std::optional<uint32_t> number = platform::piece_number(parts->digits, ahead.numbering.width);
  if (!number || platform::piece_digits(ahead.numbering, *number) != parts->digits) return;
  ahead.guessing = true;
  ahead.stem = parts->stem;
  ahead.next_number = *number + 1;
  ahead.length = length;
  ahead.next_from = out.span_from + static_cast<int64_t>(length);
  ahead.input = in.handle;
  fill(m, ahead);
}

void stop_pieces_ahead(Machine& m) {
  PiecesAhead& ahead = m.io->ahead;
  for (PiecesAhead::Piece& piece : ahead.pieces) drop(piece);
  ahead.pieces.clear();
  ahead.stopped = true;
  ahead.guessing = false;
}

void end_pieces_ahead(Machine& m) {
  stop_pieces_ahead(m);
  m.io->ahead.stopped = false;
  m.io->ahead.input = -1;
}

}  // namespace hewcut
