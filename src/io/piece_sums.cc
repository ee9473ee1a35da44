/*
 * Keeps the digests of a run's output pieces as files are opened, completed and finished. Bytes
 * are added elsewhere, while writing_piece is set; finish_piece clears it, so completing a piece
 * and then opening the next output takes its digest only once.
 */
#include "io/piece_sums.h"

#include "interp/errors.h"
#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "platform/scratch.h"

namespace hewcut {

namespace {

void finish_piece(PieceSums& sums) {
  if (!sums.writing_piece) return;
  sums.pieces.back().digest = sums.piece.finish();
  sums.writing_piece = false;
}

}  // namespace

// Called once fo is the new output, whose properties decide whether it counts as a piece. The
// previous piece is finished before that test, so output that is no piece leaves writing_piece
// false and its bytes out of the digests.
void sums_output_opened(Machine& m, const std::string& name) {
  PieceSums* sums = m.io->sums.get();
  if (sums == nullptr) return;
  finish_piece(*sums);
  if ((!m.io->fo.regular && !m.io->fo.kept && m.io->fo.filter < 0) || platform::is_scratch_name(name)) return;
  sums->pieces.push_back({name, {}, m.io->fo.kept});
  sums->writing_piece = true;
  if (sums->piece_opened) sums->piece_opened(m, sums->pieces.size());
}

void sums_piece_complete(Machine& m) {
  PieceSums* sums = m.io->sums.get();
  if (sums == nullptr || !sums->writing_piece) return;
  finish_piece(*sums);
  const size_t index = sums->pieces.size() - 1;
  const PieceSums::Piece& piece = sums->pieces.back();
  // A kept piece is the earlier run's only while this run makes the same bytes of it.
  if (piece.kept && (index >= sums->kept.size() || !sums->kept[index] || *sums->kept[index] != piece.digest)) {
    fail_process(m, "\r\nError in resuming " + piece.name +
                        ": this run does not make the piece that the list names (other options than the split's?)\r\n");
  }
  if (sums->piece_complete) sums->piece_complete(m, *sums);
}

void piece_complete(Machine& m, const std::string& name) {
  if (platform::is_scratch_name(name)) return;
  sums_piece_complete(m);
  if (m.io->name_pieces) console_write_line_out(name);
}

// The whole's digest is taken here, so no bytes may follow.
void sums_finish(PieceSums& sums) {
  finish_piece(sums);
  sums.whole_digest = sums.whole.finish();
}

}  // namespace hewcut
