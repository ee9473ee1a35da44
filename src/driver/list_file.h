// The list file of the batch: lines in the form of a directory listing (base name in columns
// 1 to 8, extension from column 10), from which the names of the input files are built.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hewcut {

// The longest line piece the list is read in; a longer line is read as several pieces, each
// judged as a line of its own. A line piece keeps its line feed and the carriage return
// before it. No line is ever held whole, so a line of any length (a file without a line
// feed) costs no more memory than a short one.
constexpr size_t kListLineLimit = 127;

// The list file's line pieces of at most kListLineLimit bytes, each ending after its line
// feed or where the limit or the end of the file cuts it, one at a time, from a file read in
// blocks as they are needed: the reader holds one block and one piece, whatever the size of
// the file.
class ListLineReader {
 public:
  // Reads up to `size` bytes into `data`: the count, 0 at the end, -1 when the read failed.
  using Source = std::function<int64_t(uint8_t* data, size_t size)>;

  explicit ListLineReader(Source source, size_t block_size = 64 * 1024);

  enum class Next { kLine, kEnd, kFailed };

  // The next line piece in *line; kEnd after the last one, kFailed when a read failed (the
  // piece being read then is dropped, and every later call fails as well).
  Next next(std::string* line);

 private:
  Source source_;
  std::vector<uint8_t> block_;
  size_t next_ = 0;
  size_t end_ = 0;
  bool failed_ = false;
};

// Whether a line is an entry: it begins with a letter, a digit or a punctuation character
// other than '.', so that the header and summary lines (a leading space), empty lines, and
// the entries for the directory itself and its parent are skipped.
bool is_list_entry(std::string_view line);

// The file name an entry line names: the bytes up to the first space or the end of the line
// (at most 19), '.', and the bytes from the tenth byte up to the next space or the end of the
// line (at most 19). The end of the line is where its line-end bytes (CR, LF) or a NUL begin;
// they never become part of the name, and a line that ends before its tenth byte has no
// extension. An entry without extension yields a name ending in '.', which names the same
// file. Nothing when the line is not an entry.
std::optional<std::string> list_entry_name(std::string_view line);

// What the batch says of a list file none of whose lines is an entry (an empty file, one of
// header and summary lines only), which selects nothing to split: "LIST names no file".
std::string names_no_file(const std::string& list_name);

}  // namespace hewcut
