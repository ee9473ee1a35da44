// The digests of the pieces a run writes, for its checksum list: each piece's, and the whole's
// (the pieces joined in order), taken from the bytes as they reach the files, so that nothing
// is read a second time. A piece is a regular file the script opens as its output, other than
// its work file, or the bytes it gives a filter in a piece's place (--filter).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sha256.h"

namespace hewcut {

struct Machine;
struct Stream;

struct PieceSums {
  struct Piece {
    std::string name;  // as the script opened it
    platform::Digest digest{};
    bool kept = false;  // left whole by an earlier run and not written again (see `kept`)
  };
  std::vector<Piece> pieces;  // in the order they were opened; the last may be open still
  platform::Sha256 piece;
  platform::Sha256 whole;
  bool writing_piece = false;  // the output file is the last of `pieces`
  platform::Digest whole_digest{};
  // Told each time a piece is complete under its name, the last of `pieces` with its digest
  // (so that the list can name it at once).
  std::function<void(Machine&, const PieceSums&)> piece_complete;

  // A run that takes up an interrupted split: told the name of the first piece before it is
  // opened (once), it fills `kept`.
  std::function<void(Machine&, const std::string& first_piece)> before_first_piece;
  // By the piece's index: the digest of each piece that an earlier run left whole under its
  // name, as its list names it. Such a piece is not written again: the script's bytes for it
  // go to the null device, through the digests, and must give the same digest.
  std::vector<std::optional<platform::Digest>> kept;
  // Where every piece begins with the input's header (--header): its size, which the list
  // records for a join, and how many of the bytes written next are the header again, which the
  // whole holds once.
  uint64_t header_size = 0;
  uint64_t whole_skip = 0;

  // The recovery pieces (--parity) are made of the pieces' bytes as they reach the files: told
  // each time the script opens a piece, with the count of pieces then (the new one counted),
  // and of every byte written to the last of `pieces`.
  std::function<void(Machine&, size_t count)> piece_opened;
  std::function<void(const void* data, size_t size)> bytes_written;
};

// The script opened `name` as its output file (m.io->fo): the piece before it is complete.
void sums_output_opened(Machine& m, const std::string& name);

// The output file was closed whole and is in place under its name.
void sums_piece_complete(Machine& m);

// The one place a piece is complete: the output file `name` (m.io->fo) was closed whole and is
// in place under its name, or it is a piece an earlier run left whole. The checksum list names
// it first; then, where the run names its pieces, its name goes out as a line of its own. The
// work file is no piece.
void piece_complete(Machine& m, const std::string& name);

// Bytes reach the file of `s`.
inline void sums_written(PieceSums* sums, bool is_output, const void* data, size_t size) {
  if (sums == nullptr || !is_output || !sums->writing_piece) return;
  sums->piece.update(data, size);
  if (sums->bytes_written) sums->bytes_written(data, size);
  if (sums->whole_skip > 0) {
    const size_t skipped = sums->whole_skip < size ? static_cast<size_t>(sums->whole_skip) : size;
    sums->whole_skip -= skipped;
    data = static_cast<const uint8_t*>(data) + skipped;
    size -= skipped;
  }
  sums->whole.update(data, size);
}

// The run's files are closed: the last piece and the whole are complete.
void sums_finish(PieceSums& sums);

}  // namespace hewcut
