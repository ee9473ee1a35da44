// The checksum list of a split (BASE.SHA256 beside the pieces BASE001, BASE002, ...) in the
// format that sha256sum -c reads: a line for each piece, then a line for the pieces joined in
// order under the input's name, every name relative to the list's directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sha256.h"

namespace hewcut {

struct Machine;
struct PieceSums;

// One line, with its line feed: the digest in hex, two blanks and the name. A name that holds
// a backslash, a carriage return or a line feed is written escaped (\\, \r, \n) after a
// backslash at the start of the line, as sha256sum writes it.
std::string checksum_line(const platform::Digest& digest, const std::string& name);

struct ChecksumEntry {
  platform::Digest digest{};
  std::string name;
};

// A line of a list (without its line end) read back; nothing when it has another form.
std::optional<ChecksumEntry> parse_checksum_line(std::string_view line);

// The list's name for the pieces of which `piece` is one: the piece's name with its three
// digits replaced by SHA256. Nothing when the name does not end in three digits.
std::optional<std::string> checksum_list_name(const std::string& piece);

// Writes the list of a run that succeeded, beside its pieces; a run without pieces has none.
// The list is one of the run's files: refused (a message, the batch's status 1) where a piece
// would be. A failed write removes it and ends the process with status 1.
void write_checksum_list(Machine& m, const PieceSums& sums, const std::string& input_name);

}  // namespace hewcut
