// The names of a split's pieces: a stem (BIG., or the prefix and a dot) and the piece's number
// in decimal digits. One place turns a number into its digits and digits back into a number,
// for the engine's naming of each piece, the join, the checksum list and what a split leaves.
//
// Two ways of numbering:
// - a fixed width: every number has `width` digits, zeros in front (BIG.007, BIG.0007); a
//   number that needs more digits has no name in it;
// - widening names, for a split whose count of pieces is not known before it starts: 001 to
//   899 as with width 3, then a 9 in front and one digit more for each further range:
//   90000 to 98999 (pieces 900 to 9899), 9900000 to 9989999 (9900 to 99899), and so on. Every
//   name then sorts after all earlier ones and before all later ones, byte by byte and under
//   the C and UTF-8 collations, and no name of the pieces before a range changes.
// Width 3 and widening names share 001 to 899: the family of width 3 reads both spellings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hewcut::platform {

// The largest piece number: the engine counts pieces in a 32-bit counter.
inline constexpr uint32_t kLargestPieceNumber = 2147483647;

// The widest fixed width a piece's number may be given.
inline constexpr int kWidestPieceNumber = 18;

struct PieceNumbering {
  int width = 3;          // the digits of every number; with widening, of 1 to 899
  bool widening = false;  // widening names (width 3 alone)
};

// The digits of piece `number` (1 or more); nothing when the numbering has no name for it.
std::optional<std::string> piece_digits(const PieceNumbering& numbering, uint32_t number);

// The number that `digits` names in the family of `width`: `width` digits, and for width 3 also
// a widening name. Nothing for another text, for 0, and above kLargestPieceNumber.
std::optional<uint32_t> piece_number(std::string_view digits, int width);

// The digits a count of pieces needs at a fixed width: at least 3.
int width_for_count(uint64_t count);

// A name split at the digits it ends in: the stem (with the directory part) and the digits,
// which lie in the last component after something else. Nothing when the name ends in no
// digit, or its last component is digits alone.
struct PieceNameParts {
  std::string stem;
  std::string digits;
};
std::optional<PieceNameParts> split_piece_name(const std::string& name);

// The index (1 to 99) of a recovery piece's file name after the pieces' stem ("P01" gives 1),
// in either case; nothing for any other text.
std::optional<int> recovery_index(std::string_view after_stem);

}  // namespace hewcut::platform
