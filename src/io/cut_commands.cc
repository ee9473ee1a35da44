// The pieces that the driver cuts itself: CopyToCut.
#include <string>
#include <vector>

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/cutter.h"
#include "io/io_state.h"
#include "io/piece_sums.h"
#include "io/stream.h"

namespace hewcut {

// CopyToCut: k — where the driver cuts the pieces (IoState::cutter), the piece just opened as
// the output file gets its bytes: the header, then the input from its position up to the
// piece's cut. k := 1 where more of the input follows, for a next piece, 0 where the input has
// ended. Where the input could not be cut as asked, the run ends with the reason: the piece
// stays, complete, where it holds every byte read (a quoted field open at the end), and goes
// otherwise (a header that leaves no room for a row, no line that --skip keeps the input from).
// Without a cut set by the driver, the rest of the input is the piece: k := 0.
void cmd_copy_to_cut(Machine& m) {
  const int k = parse_counter_ref(m);
  Cutter* cutter = m.io->cutter.get();
  if (cutter == nullptr) {
    std::vector<uint8_t> bytes(Cutter::kReadSize);
    while (const size_t count = stream_read_direct(m, m.io->fi, bytes.data(), bytes.size())) {
      stream_write_direct(m, m.io->fo, bytes.data(), count);
    }
    m.counter_at(k) = 0;
    skip_past_nul(m);
    return;
  }
  // The pieces are no spans the threads could guess.
  m.io->ahead.stopped = true;
  Stream& in = m.io->fi;
  Stream& out = m.io->fo;
  const Cutter::Piece piece = cutter->next_piece(
      [&](uint8_t* data, size_t size) { return stream_read_direct(m, in, data, size); },
      [&](const uint8_t* data, size_t size) { stream_write_direct(m, out, data, size); },
      [&](size_t header) {
        if (m.io->sums) m.io->sums->whole_skip = header;
      });
  if (m.io->sums) m.io->sums->header_size = cutter->header_size();
  if (!cutter->failure().empty()) {
    if (cutter->failure_keeps_piece()) {
      stream_close(m, out);
    } else {
      stream_abandon(m, out);
    }
    fail_run(m, "\r\n" + cutter->failure() + "\r\n");
  }
  m.counter_at(k) = piece == Cutter::Piece::kCut ? 1 : 0;
  skip_past_nul(m);
}

}  // namespace hewcut
