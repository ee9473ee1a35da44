#include "tests/program_rows.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness.h"

namespace hewcut::testing {

namespace {

// ----- inputs ---------------------------------------------------------------------------

// Letters a to t only: no line end, no Ctrl-Z, no NUL, no capital, so that a break string made
// of other bytes occurs only where a row puts it.
std::string filler(size_t n, uint32_t seed) {
  std::string s = pattern_bytes(n, seed);
  for (char& c : s) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 20);
  return s;
}

// Filler with `mark` after each gap in turn: gaps[0] bytes, the mark, gaps[1] bytes, the mark,
// ..., then `tail` bytes. Match mode reads its next block right after an occurrence, so a gap
// is where the occurrence stands in that block.
std::string marked(std::string_view mark, const std::vector<size_t>& gaps, size_t tail, uint32_t seed) {
  std::string s;
  uint32_t part = seed;
  for (size_t gap : gaps) s += filler(gap, part++) + std::string(mark);
  return s + filler(tail, part);
}

// Gaps that put an occurrence just before, across and just after the end of a 24000-byte block
// (23998 to 24002 and beyond), across the end of a block read again after its last 80 bytes
// (47920), across the next block's end, and two occurrences side by side (gap 0).
const std::vector<size_t> kBoundaryGaps = {23990, 23995, 23996, 23997, 23998, 23999, 24000, 24001,
                                           24002, 24005, 47919, 47920, 47999, 48000, 100,   0};

// Lines of 0 to 119 letters, each ended by one of `ends` in a deterministic order.
std::string lines(size_t count, uint32_t seed, const std::vector<std::string>& ends) {
  std::string s;
  uint32_t x = seed;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    s += filler((x >> 16) % 120, x);
    s += ends[(x >> 8) % ends.size()];
  }
  return s;
}

const std::vector<std::string> kCrLf = {"\r\n"};
const std::vector<std::string> kLf = {"\n"};
const std::vector<std::string> kCr = {"\r"};
// CR LF, LF, CR, and LF then CR (two line ends).
const std::vector<std::string> kMixedEnds = {"\r\n", "\n", "\r", "\n\r"};

// Lines around field 1's capacity and several times it, each ended by `end`.
std::string long_lines(std::string_view end) {
  std::string s;
  uint32_t seed = 40;
  for (size_t length : {30000, 24000, 23999, 24001, 5, 48000, 0, 72001, 47999}) {
    s += filler(length, seed++) + std::string(end);
  }
  return s;
}

// Bytes of every value except Ctrl-Z, so that line and record mode read all of it.
std::string without_ctrl_z(std::string s) {
  for (char& c : s) {
    if (c == '\x1A') c = 'Z';
  }
  return s;
}

// Text with NUL bytes: NULs inside lines, at the start of lines, and a run of them.
std::string with_nuls(size_t count, uint32_t seed) {
  std::string s = lines(count, seed, kCrLf);
  for (size_t i = 0; i < s.size(); i += 97) {
    if (s[i] != '\r' && s[i] != '\n') s[i] = '\0';
  }
  return s + std::string(3000, '\0') + "end\r\n";
}

// ----- rows -----------------------------------------------------------------------------

// BIG.TXT split with the answers of /ans=.
Row given(std::string why, std::string input, std::string answers, int status = 0, std::string shows = {}) {
  return {std::move(why), {{"BIG.TXT", std::move(input)}}, {"BIG.TXT", std::move(answers)}, {}, status,
          std::move(shows)};
}

// BIG.TXT split with the answers one a line on standard input.
Row piped(std::string why, std::string input, std::string answers, int status = 0, std::string shows = {}) {
  return {std::move(why), {{"BIG.TXT", std::move(input)}}, {"BIG.TXT"}, std::move(answers), status, std::move(shows)};
}

// Record mode's answers on standard input: record length, 7-bit conversion, records per piece,
// CR LF after each record; then the piece size confirmed, the drive and no pause.
std::string record_answers(size_t length, char seven_bit, size_t per_piece, char crlf) {
  return "l\nf\n" + std::to_string(length) + "\n" + seven_bit + "\n" + std::to_string(per_piece) + "\n" + crlf +
         "\ny\n\nn\n";
}

// A break string as typed: letters as they are, every other byte as its hex code.
std::string typed(std::string_view mark) {
  static const char kHex[] = "0123456789abcdef";
  std::string answer;
  for (const unsigned char c : mark) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      answer += static_cast<char>(c);
    } else {
      answer += {'\\', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return answer;
}

}  // namespace

// ----- the tables -----------------------------------------------------------------------

std::vector<Row> size_way_rows() {
  const std::string random = pattern_bytes(300000, 1);
  const std::string crlf = crlf_lines(6500, 3);
  const std::string big = pattern_bytes(1300000, 20);
  std::string ten_byte_lines;
  for (int i = 0; i < 200; ++i) ten_byte_lines += filler(9, static_cast<uint32_t>(i)) + "\n";
  std::vector<Row> rows = {
      given("random bytes in pieces smaller than a block", random, "/ans=s,7000,n,,n", 0, " --> BIG.043"),
      given("random bytes in pieces of several blocks, the last ending at the end of the input", random,
            "/ans=s,50000,n,,n", 0, " --> BIG.006"),
      given("pieces of exactly one block", pattern_bytes(288000, 2), "/ans=s,24000,n,,n", 0, " --> BIG.012"),
      given("pieces of one byte", pattern_bytes(100, 3), "/ans=s,1,n,,n", 0, " --> BIG.100"),
      given("an empty input", "", "/ans=s,1000,n,,n", 0, " --> BIG.001"),
      given("NUL bytes", with_nuls(3000, 4), "/ans=s,9999,n,,n"),
      given("Ctrl-Z in the middle and at the end: data to the size way",
            random.substr(0, 20000) + "\x1A" + random.substr(20000, 30000) + "\x1A", "/ans=s,4096,n,,n"),
      given("CR LF text carried to CR LF, kind 2", crlf, "/ans=s,10000,y,\\0d\\0a,2,,n", 0, " --> BIG.030"),
      given("CR LF text carried to CR LF, kind 1", crlf, "/ans=s,10000,y,\\0d\\0a,1,,n"),
      given("CR LF text carried to CR LF, kind 3", crlf, "/ans=s,10000,y,\\0d\\0a,3,,n"),
      given("size 0 carried to every LF", lines(150, 6, kLf), "/ans=s,0,y,\\0a,2,,n", 0, " --> BIG.150"),
      given("a break string never found after the first piece", random, "/ans=s,30000,y,NOWHERE,2,,n"),
      given("the input ends with the break string", crlf.substr(0, 100000), "/ans=s,99990,y,\\0d\\0a,2,,n"),
      given("NUL bytes before the break strings, carried to LF", with_nuls(3000, 5), "/ans=s,20000,y,\\0a,2,,n"),
      given("pieces whose N bytes end with the break string", ten_byte_lines, "/ans=s,30,y,\\0a,2,,n", 0,
            " --> BIG.067"),
      given("LF lines carried to LF, kind 2, pieces of 2000", lines(3000, 9, kLf), "/ans=s,2000,y,\\0a,2,,n"),
      given("NUL bytes carried to a NUL", with_nuls(3000, 10), "/ans=s,5000,y,\\00,2,,n"),
      // Pieces of more blocks than the read window holds: most of their bytes are copied
      // inside the kernel.
      given("random bytes in pieces of many blocks", big, "/ans=s,250000,n,,n", 0, " --> BIG.006"),
      given("pieces of whole blocks, the last ending at the end of the input", pattern_bytes(24000 * 36, 21),
            "/ans=s,288000,n,,n", 0, " --> BIG.003"),
      given("the input ends inside a piece's blocks", big, "/ans=s,1000000,n,,n", 0, " --> BIG.002"),
      given("the input ends a byte into the block after a piece's blocks", pattern_bytes(24000 * 10 + 1, 22),
            "/ans=s,480000,n,,n", 0, " --> BIG.001"),
      given("CR LF text in pieces of many blocks, carried to CR LF", crlf_lines(17000, 23),
            "/ans=s,250000,y,\\0d\\0a,2,,n", 0, " --> BIG.004"),
      {"pieces of many blocks with a checksum list", {{"BIG.TXT", big}}, {"BIG.TXT", "/ans=s,250000,n,,n", "/s"}, {}, 0,
       " --> BIG.006"},
      // Standard input as the input, read as it comes down a pipe: the pieces x.001, ...
      {"standard input by size", {}, {"-b", "70000", "-"}, random},
      {"standard input carried to LF", {}, {"-b", "20000", "--at=\\0a", "-"}, lines(3000, 9, kLf)},
      {"standard input by LF lines", {}, {"-l", "700", "-"}, lines(3000, 9, kLf)},
  };
  // Break strings of one, two and several bytes at the block boundaries, in each kind of break;
  // the piece sizes put the refinement's blocks at the boundaries shifted by one and by 24000.
  const std::vector<std::string> marks = {"x", "\r\n", "MARKER"};
  for (size_t m = 0; m < marks.size(); ++m) {
    const std::string input = marked(marks[m], kBoundaryGaps, 30000, 7);
    for (const char kind : {'1', '2', '3'}) {
      const std::string size = (m + static_cast<size_t>(kind)) % 2 == 0 ? "1" : "24000";
      rows.push_back(given("size " + size + " carried to " + std::to_string(marks[m].size()) +
                               "-byte string at block boundaries, kind " + kind,
                           input, "/ans=s," + size + ",y," + typed(marks[m]) + "," + kind + ",,n"));
    }
  }
  return rows;
}

std::vector<Row> match_way_rows() {
  const std::string lf = lines(6000, 11, kLf);
  const std::string long_mark(60, 'Q');  // most of the 80 bytes a block is read again with
  std::vector<Row> rows = {
      given("LF lines, 100 to a piece", lf, "/ans=m,\\0a,2,100,,n", 0, " --> BIG.060"),
      given("CR LF lines by their CR LF, kind 1, 50 to a piece", lines(6000, 12, kCrLf), "/ans=m,\\0d\\0a,1,50,,n"),
      given("mixed line ends by LF, kind 3", lines(5000, 13, kMixedEnds), "/ans=m,\\0a,3,40,,n"),
      given("a byte of random bytes, 12 to a piece", pattern_bytes(300000, 14), "/ans=m,\\ff,2,12,,n"),
      given("a two-byte string that random bytes hold a few times", pattern_bytes(300000, 15),
            "/ans=m,\\fe\\ff,1,1,,n"),
      given("one occurrence a piece, small input", "AxBxCxx", "/ans=m,x,1,1,,n", 0, " --> BIG.005"),
      given("the input ends with a breaking occurrence", filler(50000, 16) + "MARK", "/ans=m,MARK,2,1,,n", 0,
            " --> BIG.001"),
      given("the input ends with the last of 3 occurrences, dropped", marked("MARK", {30000, 0, 20000}, 0, 18),
            "/ans=m,MARK,3,3,,n"),
      given("a NUL byte before every occurrence", marked(std::string("\0MARK", 5), std::vector<size_t>(500, 100), 7, 19),
            "/ans=m,MARK,1,1,,n", 0, " --> BIG.501"),
      given("NUL bytes all through, a two-byte string across the blocks", with_nuls(3000, 20),
            "/ans=m,\\0d\\0a,2,40,,n"),
      given("a break string holding NUL at the block boundaries",
            marked(std::string("\x1f\x8b\x08\0", 4), kBoundaryGaps, 3000, 22), "/ans=m,\\1f\\8b\\08\\00,1,1,,n", 0,
            " --> BIG.017"),
      given("no break at all: 0 occurrences a piece", lf, "/ans=m,\\0a,3,0,,n", 0, " --> BIG.001"),
      given("an empty input", "", "/ans=m,x,1,1,,n", 0, " --> BIG.001"),
      given("Ctrl-Z and NUL are data to the match way", with_nuls(2000, 17) + "\x1A" + "tail\r\n" + "\x1A",
            "/ans=m,\\0d\\0a,2,50,,n"),
  };
  // Break strings at the block boundaries in each kind of break, one or three occurrences a
  // piece (three: occurrences that do not break are passed over in the same blocks).
  const std::vector<std::string> marks = {"x", "\r\n", "MARKER", long_mark};
  for (size_t m = 0; m < marks.size(); ++m) {
    const std::string input = marked(marks[m], kBoundaryGaps, 30000, 21);
    for (const char kind : {'1', '2', '3'}) {
      const std::string count = (m + static_cast<size_t>(kind)) % 2 == 0 ? "1" : "3";
      rows.push_back(given(std::to_string(marks[m].size()) + "-byte string at block boundaries, kind " + kind + ", " +
                               count + " a piece",
                           input, "/ans=m," + typed(marks[m]) + "," + kind + "," + count + ",,n"));
    }
  }
  // The first block of the input: an occurrence just before, across and after its end, and one
  // more at 47999.
  const std::vector<std::pair<std::string, std::vector<size_t>>> first_block = {
      {"\r\n", {23998, 23999, 24000}}, {"MARKER", {23998, 23999, 24000, 24001, 24002}}};
  for (const auto& [mark, offsets] : first_block) {
    for (const size_t at : offsets) {
      rows.push_back(given(std::to_string(mark.size()) + "-byte string at offsets " + std::to_string(at) + " and 47999",
                           marked(mark, {at, 47999 - at - mark.size()}, 1000, static_cast<uint32_t>(at)),
                           "/ans=m," + typed(mark) + ",1,1,,n", 0, " --> BIG.003"));
    }
  }
  return rows;
}

std::vector<Row> line_and_record_rows() {
  const std::string crlf = lines(4500, 31, kCrLf);
  const std::string shorter_crlf = crlf.substr(0, crlf.find("\r\n", 90000) + 2);
  const std::string eight_bit = without_ctrl_z(pattern_bytes(300000, 32));
  std::string thousand_lines;
  for (int i = 1; i <= 1000; ++i) thousand_lines += "line " + std::to_string(i) + "\n";
  std::vector<Row> rows = {
      given("CR LF lines, 37 to a piece", crlf, "/ans=l,v,37,n,,n", 0, " --> BIG.122"),
      given("LF lines, 50 to a piece", lines(4500, 33, kLf), "/ans=l,v,50,n,,n"),
      given("lines ended by CR alone", lines(4500, 34, kCr), "/ans=l,v,50,n,,n"),
      given("mixed line ends, LF then CR among them", lines(4500, 35, kMixedEnds), "/ans=l,v,60,n,,n"),
      given("mixed line ends, one line a piece", lines(120, 36, kMixedEnds), "/ans=l,v,1,n,,n"),
      given("CR LF lines longer than field 1", long_lines("\r\n"), "/ans=l,v,1,n,,n"),
      given("LF lines longer than field 1", long_lines("\n"), "/ans=l,v,2,n,,n"),
      given("CR lines longer than field 1", long_lines("\r"), "/ans=l,v,1,n,,n"),
      given("a partial last line", shorter_crlf + "no line end", "/ans=l,v,37,n,,n"),
      given("a partial last line longer than field 1", lines(100, 37, kLf) + filler(50000, 38), "/ans=l,v,10,n,,n"),
      given("pieces that end exactly at the end of the input", thousand_lines, "/ans=l,v,100,n,,n", 0, " --> BIG.010"),
      given("CR LF pieces that end exactly at the end of the input", lines(400, 30, kCrLf), "/ans=l,v,100,n,,n", 0,
            " --> BIG.004"),
      given("a Ctrl-Z right at a piece's end", thousand_lines + "\x1A", "/ans=l,v,100,n,,n", 0, " --> BIG.010"),
      given("a Ctrl-Z right at a piece's end, bytes after it", thousand_lines + "\x1A" + "more\n", "/ans=l,v,100,n,,n",
            1, "Stopped at a Ctrl-Z at byte 8893; 5 bytes"),
      given("random bytes, without Ctrl-Z", eight_bit, "/ans=l,v,30,n,,n"),
      given("random bytes with 7-bit conversion", eight_bit, "/ans=l,v,30,y,,n"),
      given("NUL bytes in lines", with_nuls(3000, 39), "/ans=l,v,25,n,,n"),
      given("NUL and 80 bytes in lines with 7-bit conversion", with_nuls(3000, 29) + "\x80\x80\r\n",
            "/ans=l,v,25,y,,n"),
      given("an empty input", "", "/ans=l,v,10,n,,n", 0, " --> BIG.001"),
      given("random bytes stop at their first Ctrl-Z", pattern_bytes(300000, 40), "/ans=l,v,5,n,,n", 1,
            "Stopped at a Ctrl-Z"),
      given("Ctrl-Z in the middle, past several blocks", crlf.substr(0, 150000) + "\x1A" + crlf.substr(150000),
            "/ans=l,v,37,n,,n", 1, "Stopped at a Ctrl-Z"),
      given("Ctrl-Z at the end", crlf + "\x1A", "/ans=l,v,37,n,,n"),
      given("Ctrl-Z padding at the end, with 7-bit conversion", shorter_crlf + std::string(500, '\x1A'),
            "/ans=l,v,37,y,,n"),
      piped("records of 100 bytes, 20 to a piece", lines(3000, 41, kLf), record_answers(100, 'n', 20, 'n')),
      piped("records of 1 byte, 1 to a piece, with CR LF", filler(120, 42), record_answers(1, 'n', 1, 'y'), 0,
            " --> BIG.120"),
      piped("records longer than a block", filler(300000, 43), record_answers(30000, 'n', 2, 'y'), 0, " --> BIG.005"),
      piped("records of 8-bit bytes with 7-bit conversion", eight_bit, record_answers(333, 'y', 30, 'y')),
      piped("records with NUL bytes in them", with_nuls(3000, 44), record_answers(250, 'n', 40, 'n')),
      piped("records with NUL and 80 bytes, 7-bit conversion", with_nuls(3000, 48) + "\x80\x80",
            record_answers(250, 'y', 40, 'n')),
      piped("records that end exactly at the end of the input", filler(1000, 45), record_answers(10, 'n', 5, 'y'), 0,
            " --> BIG.020"),
      piped("records that end where a piece does, a dropped LF after them", filler(1000, 49) + "\n\n",
            record_answers(10, 'n', 5, 'n'), 0, " --> BIG.020"),
      piped("records with a Ctrl-Z right at a piece's end, bytes after it", filler(1000, 50) + "\x1A" + "more",
            record_answers(10, 'n', 5, 'n'), 1, "Stopped at a Ctrl-Z at byte 1000; 4 bytes"),
      piped("records stop at a Ctrl-Z in the middle", filler(100000, 46) + "\x1A" + filler(1000, 47),
            record_answers(64, 'n', 100, 'n'), 1, "Stopped at a Ctrl-Z"),
  };
  return rows;
}

std::vector<Row> batch_and_failure_rows() {
  const auto batch = [](std::string why, std::string a, std::string b, std::string answers) {
    return Row{std::move(why), {{"A.TXT", std::move(a)}, {"B.TXT", std::move(b)}}, {"*.TXT", std::move(answers)}, {}, 0,
               " --> B.001"};
  };
  Row in_the_way = given("a directory where piece 3 would go", lines(6000, 51, kCrLf), "/ans=l,v,100,n,,n", 1,
                         "Error in opening BIG.003");
  in_the_way.in_the_way = {"BIG.003"};
  Row in_the_kernel_way = given("a directory where piece 3 of many blocks would go", pattern_bytes(1300000, 60),
                                "/ans=s,250000,n,,n", 1, "Error in opening BIG.003");
  in_the_kernel_way.in_the_way = {"BIG.003"};
  std::vector<Row> rows = {
      batch("a batch by size carried to CR LF", lines(4000, 52, kCrLf), crlf_lines(3000, 53),
            "/ans=s,20000,y,\\0d\\0a,2,,n"),
      batch("a batch by size in pieces of many blocks", pattern_bytes(700000, 61), pattern_bytes(400000, 62),
            "/ans=s,250000,n,,n"),
      batch("a batch of match runs, the second input shorter", marked("MARKER", kBoundaryGaps, 100, 54),
            marked("MARKER", {23999, 5}, 10, 55), "/ans=m,MARKER,1,1,,n"),
      batch("a batch of line runs, the first ending in a partial line", lines(3000, 56, kMixedEnds) + "partial",
            lines(3000, 57, kLf), "/ans=l,v,40,n,,n"),
      batch("a batch of record runs", filler(100000, 58), filler(30000, 59), "/ans=l,f,80,n,50,y,y,,n"),
      in_the_way,
      in_the_kernel_way,
      given("Ctrl-Z with bytes after it", std::string("a\r\nb\x1A") + "c\r\nd\r\n", "/ans=l,v,9,n,,n", 1,
            "Stopped at a Ctrl-Z at byte 4; 6 bytes after it are not in the pieces"),
  };
  // Names that differ only in case, side by side (a directory that tells them apart): the name
  // as spelled is the file split, before any that matches it without regard to case, whether
  // it is typed or comes from a list file's line.
  const std::string lower = pattern_bytes(250, 63);
  const std::string upper = pattern_bytes(150, 64);
  const std::vector<std::pair<std::string, std::string>> both = {{"big.txt", lower}, {"BIG.TXT", upper}};
  rows.push_back(Row{"the lower-case name as typed, its upper-case twin beside it", both, {"-v", "-b", "100", "big.txt"}, {}, 0,
                     "BIG.003\n"});
  rows.push_back(Row{"the upper-case name as typed, its lower-case twin beside it", both, {"-v", "-b", "100", "BIG.TXT"}, {}, 0,
                     "BIG.002\n"});
  auto listed = both;
  listed.push_back({"LST", "big      txt       250 12-01-94   9:15a\r\n"});
  rows.push_back(Row{"a list file's line in lower case, the upper-case twin beside it", listed, {"-v", "-b", "100", "@LST"}, {},
                     0, "BIG.003\n"});
  return rows;
}

}  // namespace hewcut::testing
