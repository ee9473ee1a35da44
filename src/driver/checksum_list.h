// The checksum list of a split (BASE.SHA256 beside the pieces BASE001, BASE002, ...) in the
// format that sha256sum -c reads: a line for each piece, then a line for the pieces joined in
// order under the input's name, every name relative to the list's directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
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

// The list's name for the pieces of which `piece` is one: the piece's name with the digits it
// ends in replaced by SHA256. Nothing when the name does not end in a digit.
std::optional<std::string> checksum_list_name(const std::string& piece);

// The first line of a list whose split has not finished: a comment (sha256sum -c passes over a
// line that begins with '#'), naming the input by the name its whole's line will have, with
// the input's size and the time it was last changed, in microseconds since 1970:
//   # unfinished split of BIG.TXT (40000000 bytes, changed at 1766651234.123456)
// A name that holds a backslash, a carriage return or a line feed is written escaped, as in
// checksum_line.
struct UnfinishedMark {
  std::string input;  // the file's name alone
  int64_t size = 0;
  int64_t changed_microseconds = 0;
};
std::string unfinished_line(const UnfinishedMark& mark);

// The mark read back from a line (without its line end); nothing when the line is no mark.
std::optional<UnfinishedMark> parse_unfinished_line(std::string_view line);

// The first line of a list whose pieces each begin with the input's header (--header): a
// comment with the header's size, which the whole's line holds once, at its start.
//   # every piece begins with the header of 57 bytes
std::string header_line(uint64_t size);

// The size read back from such a line (without its line end); nothing when the line is none.
std::optional<uint64_t> parse_header_line(std::string_view line);

// Reads a checksum list whole through one handle: its text, and the identity of the file read.
// kCannotOpen and kFailed leave the host's reason for last_error(); a file longer than any
// list of a few million pieces is kTooLong.
enum class ListRead { kRead, kCannotOpen, kFailed, kTooLong };
ListRead read_list_file(const std::string& name, std::string* text, platform::FileIdentity* identity);

// A run that takes up an interrupted split of the input `input_name` (now as `now` says), whose
// first piece is `first_piece`: the list of those pieces must be the unfinished list of this
// input, named the same, of the same size and time of change. Each piece the list names that is
// whole under its name (a regular file of the digest listed) is kept in `sums.kept`, and the
// run makes the others. Otherwise the run ends (fail_run) with a message that says why.
void take_up_split(Machine& m, PieceSums& sums, const std::string& input_name, const UnfinishedMark& now,
                   const std::string& first_piece);

// The list of a run in progress. It appears beside the first piece when that piece is
// complete, its first line the mark, and takes a line at once for every piece that is complete
// after it; when the run succeeds, it is put in place whole as a list of a finished split
// (without the mark, a line for the whole at its end), so that it never names a piece that is
// not complete under its name, nor reads as finished before the split is. The list is one of
// the run's files: refused where a piece would be (the message, and the batch's status 1,
// at the end of a run that succeeded). A failed write ends the process with status 1.
class GrowingList {
 public:
  GrowingList(std::string input_name, int64_t input_size, int64_t input_changed);
  ~GrowingList();
  GrowingList(const GrowingList&) = delete;
  GrowingList& operator=(const GrowingList&) = delete;

  // The last of the pieces is complete.
  void piece_complete(Machine& m, const PieceSums& sums);
  // The run succeeded, and every piece is complete; `recovery` are the lines of its recovery
  // pieces (--parity), which come after the pieces' and before the whole's.
  void finish(Machine& m, const PieceSums& sums, const std::vector<ChecksumEntry>& recovery = {});

 private:
  void start(Machine& m, const PieceSums& sums);
  void write(Machine& m, int handle, const std::string& text);

  std::string input_name_;
  UnfinishedMark mark_;
  std::string name_;       // the list's name; empty before the first piece is complete
  std::string refusal_;    // why the list may not be written, when it may not
  int handle_ = -1;        // the list in place, unfinished
};

}  // namespace hewcut
