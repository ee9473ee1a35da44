// The recovery pieces of a split (--parity=K): BASE.P01 to BASE.PK beside the pieces, made of
// the pieces' bytes by an erasure code over GF(2^8), so that the join can rebuild up to K pieces
// that are missing or differ from their line in the checksum list.
//
// The pieces are the code's data vectors, each taken as padded with zero bytes to the length of
// the longest (the padding is only in the code: the pieces on disk keep their lengths). Byte i
// of recovery piece r (from 0) is the sum over the pieces c (from 0) of
// recovery_coefficient(K, r, c) times byte i of piece c. The coefficients are a Cauchy matrix
// whose columns are scaled so that its first row is all 1: every square part of it has an
// inverse, so any K of the pieces and recovery pieces can be rebuilt from the others, and with
// K = 1 the one recovery piece is the pieces' exclusive or. Its points need the pieces and the
// recovery pieces together to be at most 256: kMostCodedPieces.
//
// A recovery piece is its header, then its code bytes (as many as the longest piece has). The
// header, in little-endian numbers:
//   8 bytes  "HEWCUTRP", the magic
//   4 bytes  the format's version, 1
//   4 bytes  K, the recovery pieces the split made
//   4 bytes  this one's index, 1 to K
//   4 bytes  n, the count of pieces
//   8 bytes  the length of the longest piece
//   8 bytes  for each piece in order, its length
// The checksum list names every recovery piece, so that a damaged one is known and not used.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/checksum_list.h"
#include "platform/piece_names.h"

namespace hewcut {

struct Machine;
struct PieceSums;

// The most recovery pieces a split may have (their names have two digits), and the most pieces
// and recovery pieces the code covers together.
inline constexpr int kMostRecoveryPieces = 99;
inline constexpr int kMostCodedPieces = 256;

// The most pieces a split with `made` recovery pieces may have.
inline uint64_t most_pieces_with(int made) { return static_cast<uint64_t>(kMostCodedPieces - made); }

// Why a split into `count` pieces cannot have `made` recovery pieces; empty when it can.
std::string parity_count_refusal(int made, uint64_t count);

// The name of recovery piece `index` (from 1) of the pieces whose names begin with `stem`
// ("data/BIG." gives "data/BIG.P01").
std::string recovery_piece_name(const std::string& stem, int index);

// The index of a recovery piece's file name after the pieces' stem (platform/piece_names.h).
using platform::recovery_index;

// The coefficient of piece `piece` (from 0) in recovery piece `row` (from 0) of a split with
// `made` recovery pieces.
uint8_t recovery_coefficient(int made, int row, int piece);

struct RecoveryHeader {
  int made = 0;   // K
  int index = 0;  // 1 to K
  uint64_t longest = 0;
  std::vector<uint64_t> lengths;
  uint64_t size() const { return 32 + 8 * static_cast<uint64_t>(lengths.size()); }
};
std::string recovery_header_bytes(const RecoveryHeader& header);

// The header at the start of a recovery piece of `file_size` bytes, read through `handle`;
// nothing where the file holds no header of a recovery piece of that size.
std::optional<RecoveryHeader> read_recovery_header(int handle, uint64_t file_size);

// The matrix (lost.size() rows of `count` coefficients) that gives the pieces `lost` (their
// indexes, from 0) of a split into `count` pieces with `made` recovery pieces from the others
// and the recovery pieces `rows` (indexes from 0, as many as are lost): its columns are the
// pieces that are not lost, in order, then those recovery pieces in the order given. Nothing
// where it has no such matrix (never, for a code as above).
std::optional<std::vector<uint8_t>> rebuilding_matrix(int made, int count, const std::vector<int>& lost,
                                                      const std::vector<int>& rows);

// The code bytes of a split's recovery pieces, made as the pieces' bytes are written. Each
// recovery piece's code is kept in its part file from the first piece on, after room for the
// header: each chunk of a piece's bytes is multiplied into the code at its offset (read back,
// added to, written again; where no earlier piece reached, the chunk's multiple alone), so that
// the process holds a chunk or two whatever the pieces' sizes. The part files are held through the
// run (platform::make_part_held) and removed with the temporary file when it fails.
class RecoveryPieces {
 public:
  // `expected` is the count of pieces where it is known before the split starts: the header
  // then has its room from the start, and the code is not moved at the end.
  RecoveryPieces(int made, std::optional<uint64_t> expected);
  ~RecoveryPieces();
  RecoveryPieces(const RecoveryPieces&) = delete;
  RecoveryPieces& operator=(const RecoveryPieces&) = delete;

  // The script opened piece `count` (from 1), `name`, of the input `input_name`: the run ends
  // there when the code does not cover so many pieces. The first piece's name gives the
  // recovery pieces' names, whose part files are made then, with the same checks as a piece's:
  // one whose name may not be written (a link, the input, another input of the batch) is not
  // made, and is reported when the split has succeeded. A failed write of the code ends the
  // process with status 1, the piece being written removed.
  void piece_opened(Machine& m, size_t count, const std::string& name, const std::string& input_name);
  // Bytes reach the last piece opened.
  void add(Machine& m, const void* data, size_t size);

  // The split succeeded, every piece complete: puts BASE.P01 to BASE.PK in place beside the
  // pieces, each given its header, and returns their lines for the checksum list. One whose
  // name may not be written is not put in place: its failure is reported, the batch's status
  // is 1, and no line names it. A failed write ends the process with status 1.
  std::vector<ChecksumEntry> write(Machine& m, const PieceSums& sums);

 private:
  struct Code;
  void flush(Machine& m);
  void multiply_in(Machine& m, uint64_t offset, const uint8_t* data, size_t size);
  [[noreturn]] void fail_writing(Machine& m, const Code& code);

  int made_;
  uint64_t room_;  // the bytes before the code in each part file
  std::vector<Code> codes_;
  std::vector<uint64_t> lengths_;  // of the pieces so far
  uint64_t code_length_ = 0;       // the code's bytes written so far: the longest piece's so far
  std::vector<uint8_t> column_;    // the coefficients of the piece being written
  std::unique_ptr<uint8_t[]> buffer_;   // a chunk of the code, read back
  std::unique_ptr<uint8_t[]> pending_;  // small writes' bytes, gathered into a chunk
  size_t pending_size_ = 0;
};

// Makes `sums` tell `recovery` of the pieces' bytes as they are written. The recovery pieces'
// code lives as long as the sums do (a failure that ends the process closes the last piece
// after the run's own call has unwound).
void follow_pieces(Machine& m, const std::shared_ptr<RecoveryPieces>& recovery, PieceSums& sums,
                   const std::string& input_name);

}  // namespace hewcut
