#include "io/piece_sums.h"

#include "interp/machine.h"
#include "platform/scratch.h"

namespace hewcut {

namespace {

void finish_piece(PieceSums& sums) {
  if (!sums.writing_piece) return;
  sums.pieces.back().digest = sums.piece.finish();
  sums.writing_piece = false;
}

}  // namespace

void sums_output_opened(Machine& m, const std::string& name) {
  PieceSums* sums = m.io.sums.get();
  if (sums == nullptr) return;
  finish_piece(*sums);
  if (!m.io.fo.regular || platform::is_scratch_name(name)) return;
  sums->pieces.push_back({name, {}});
  sums->writing_piece = true;
}

void sums_piece_complete(Machine& m) {
  PieceSums* sums = m.io.sums.get();
  if (sums == nullptr || !sums->writing_piece) return;
  finish_piece(*sums);
  if (sums->piece_complete) sums->piece_complete(m, *sums);
}

void sums_finish(PieceSums& sums) {
  finish_piece(sums);
  sums.whole_digest = sums.whole.finish();
}

}  // namespace hewcut
