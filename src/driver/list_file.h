// The list file of the batch: lines in the form of a directory listing (base name in columns
// 1 to 8, extension from column 10), from which the names of the input files are built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hewcut {

// The longest line piece the list is read in; a longer line is read as several pieces, each
// judged as a line of its own. A line piece keeps its line feed and the carriage return
// before it.
constexpr size_t kListLineLimit = 127;

// Splits the list file's bytes into line pieces of at most kListLineLimit bytes, each ending
// after its line feed or where the limit or the end of the file cuts it.
std::vector<std::string> split_list_lines(std::span<const uint8_t> bytes);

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

}  // namespace hewcut
