// The options a Linux user writes (-b 10M, -l 1000, --at='\0a', ...): read from the command
// line, checked before anything is opened, and turned into the dialog's answers for each input,
// so that a run with options asks nothing and does what the same answers typed would do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hewcut {

class LinePattern;

// The way of splitting that the options ask for, and its settings. Texts are kept as the user
// wrote them: the dialog shows its answers as given.
struct AnswerPlan {
  enum class Way { kSize, kNumber, kLines, kRecords, kMatch, kLineBytes, kPattern };
  Way way = Way::kSize;
  std::string size;            // -b or -C, as written
  int64_t pieces = 0;          // -n N
  bool to_line_end = false;    // -n l/N
  std::string at;              // --at, escapes as written; empty: none (-C: the line end)
  char kind = '2';             // --kind: '1' start, '2' end, '3' drop
  std::string every;           // --every, as written; empty: the dialog's default
  std::string lines;           // -l
  std::string record_length;   // -r
  bool crlf = false;           // --crlf
  bool seven_bit = false;      // --7bit
  std::string dir;             // --dir, ending in a separator; empty: next to the input
  bool pause = false;          // --pause
  std::optional<std::string> prefix;  // --prefix: the pieces are PREFIX.001, ...; else the base name
  int digits = 0;              // --digits: the width of the pieces' numbers; 0: as the count needs
  std::optional<std::string> match;  // --match: the pattern, as written (way kPattern)
  bool skip = false;           // --skip: the lines before the first match are dropped
  std::string header;          // --header: the records at the top of every piece, as written; empty: none
  bool csv = false;            // --csv: records are CSV's (an LF in a quoted field ends none)
  // --match: the pattern, compiled once for every input.
  std::shared_ptr<const LinePattern> pattern;

  // Whether the driver cuts the pieces itself (the script's kind 5): --match, --csv, --header.
  bool driver_cuts() const { return match.has_value() || csv || !header.empty(); }
};

// What the options part of a command line says: the plan and the input names, or why the
// command line is refused (one line, without its line end).
struct OptionsLine {
  AnswerPlan plan;
  std::vector<std::string> inputs;
  bool replace_input = false;           // /d
  bool sums = false;                    // --sums or /s
  bool sync = false;                    // --sync
  bool resume = false;                  // --resume
  bool verbose = false;                 // -v, --verbose: each piece's name when it is complete
  bool quiet = false;                   // -q, --quiet: nothing but failures (wins over -v)
  bool progress = false;                // --progress
  int jobs = 0;                         // --jobs=N: threads that copy pieces; 0: as the CPUs allow
  std::optional<std::string> filter;    // --filter=COMMAND: each piece's bytes go to COMMAND
  int parity = 0;                       // --parity=K: K recovery pieces (implies sums); 0: none
  std::optional<std::string> output_dir;  // /o and its text
  std::string refusal;
};

// The most threads --jobs may ask for, and how many copy the pieces when it is not given (as
// many as the CPUs the process may use, up to this).
inline constexpr int kMostJobs = 256;
inline constexpr int kDefaultMostJobs = 8;
inline constexpr char kJobsRefusal[] = "from 1 to 256 threads copy the pieces";

// The threads that --jobs=N or HEWCUT_JOBS=N ask for: N in decimal digits, 1 to kMostJobs;
// nothing for any other text.
std::optional<int> jobs_count(std::string_view text);

// The longest record the script's record layout holds: the field pool less the code and the
// other fields (the script refuses a longer one with this figure).
inline constexpr int64_t kLargestRecordLength = 39693;

// Why "-" is no input of the DOS form (the dialog reads its answers from standard input).
inline constexpr char kStandardInputRefusal[] =
    "- names standard input, which the options read as an input (hewcut -b 10M -); here the input must be a "
    "file";

// Whether the arguments use the options: one of them, before a "--", begins with '-' and is
// more than "-" (--help and --version are answered before this is asked).
bool uses_options(const std::vector<std::string>& args);

// Reads a command line that uses the options. Every argument that is not an option, /d or /o
// is an input name; "--" ends the options.
OptionsLine parse_options(const std::vector<std::string>& args);

// The dialog's answers, in the order the questions come, for an input of `input_size` bytes
// (`size_known`: false for an input that is no regular file, whose size is not told). -n depends
// on the size, and so does a count of lines, records or occurrences above 4294967295, the most a
// piece counts: beyond the input's size it is the same as that size. When the answers cannot be
// given (such a count for an input of 4 GiB or more), nothing is returned and `refusal` says why.
// A size or count above 2147483647 is handed over in plain digits (the script takes those only
// in the options form).
std::optional<std::vector<std::string>> answers_for(const AnswerPlan& plan, uint64_t input_size,
                                                    std::string* refusal, bool size_known = true);

// The number forms of the dialog. A count: digits, with commas between thousands (10,000); a
// size: a count that may end in K, M or G (powers of 1024, also KiB, MiB, GiB) or KB, MB or GB
// (powers of 1000), in either case; white space before them and blanks after. The value, or
// nothing when the text has another form or the value is above 9223372036854775807, 2^63 - 1
// (`too_large` tells which).
std::optional<int64_t> read_count(const std::string& text, bool* too_large);
std::optional<int64_t> read_size(const std::string& text, bool* too_large);

// The help lines of the options, one an option.
const char* options_help();

}  // namespace hewcut
