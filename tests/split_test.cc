// The splitting application end to end: the built program run in a temporary directory with
// its answers on the command line (/ans=) or on standard input, checked by the pieces it
// leaves (names and bytes), its console transcript and its exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace hewcut {
namespace {

using testing::crlf_lines;
using testing::on_console;
using testing::Outcome;
using testing::pattern_bytes;
using testing::piece_name;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

using Pieces = std::map<std::string, std::string>;
using namespace std::string_literals;

// The pieces that the program left: every file of the directory except the input.
Pieces pieces_in(const TempDir& dir, std::string_view input_name) {
  Pieces pieces;
  for (const std::string& name : dir.list()) {
    if (name != input_name) pieces[name] = dir.read(name);
  }
  return pieces;
}

// The names of the pieces, one a line.
std::string names_of(const Pieces& pieces) {
  std::string names;
  for (const auto& [name, bytes] : pieces) names += name + " (" + std::to_string(bytes.size()) + " bytes)\n";
  return names;
}

// Compares pieces that may be large: a difference is told by the piece and the first byte that
// differs, not by the bytes themselves.
void expect_pieces(const Pieces& found, const Pieces& expected) {
  EXPECT_EQ(names_of(found), names_of(expected));
  for (const auto& [name, bytes] : expected) {
    const auto it = found.find(name);
    if (it == found.end() || it->second == bytes) continue;
    size_t at = 0;
    while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
    ADD_FAILURE() << name << " differs first at byte " << at;
  }
}

// Names the parts BIG.001, BIG.002, ...
Pieces numbered(const std::vector<std::string>& parts, const std::string& base = "BIG.") {
  Pieces pieces;
  for (size_t i = 0; i < parts.size(); ++i) pieces[piece_name(base, static_cast<int>(i + 1))] = parts[i];
  return pieces;
}

// The size loop with the break refinement, as the pieces must come out: each piece takes its
// N bytes and runs on to the first occurrence that begins at or after the cut (kinds 1 and 3)
// or that ends at or after it (kind 2: a piece whose N bytes end with the break string takes
// nothing more), the occurrence going by the choice. The last piece holds what is left; no
// empty piece follows an input that ends with a break.
std::vector<std::string> refined_size_split(const std::string& in, size_t n, const std::string& brk, char choice) {
  std::vector<std::string> parts(1);
  size_t pos = 0;
  for (;;) {
    const size_t cut = pos + n;
    const size_t from = choice == '2' ? std::max(pos, cut - std::min(cut, brk.size())) : cut;
    const size_t found = cut >= in.size() ? std::string::npos : in.find(brk, from);
    if (found == std::string::npos) {
      parts.back() += in.substr(pos);
      return parts;
    }
    parts.back() += in.substr(pos, found - pos);
    if (choice == '2') parts.back() += brk;
    pos = found + brk.size();
    if (choice != '1' && pos == in.size()) return parts;
    parts.emplace_back();
    if (choice == '1') parts.back() += brk;
  }
}

struct SplitRun {
  Outcome outcome;
  Pieces pieces;
};

SplitRun run_split(const std::string& input, const std::vector<std::string>& args, std::string_view answers_on_stdin = {}) {
  TempDir dir;
  dir.write("BIG.TXT", input);
  std::vector<std::string> full{"BIG.TXT"};
  full.insert(full.end(), args.begin(), args.end());
  SplitRun run;
  run.outcome = run_program(program_path(), full, dir.path(), answers_on_stdin);
  run.pieces = pieces_in(dir, "BIG.TXT");
  EXPECT_EQ(dir.read("BIG.TXT"), input) << "the input file changed";
  return run;
}

// One unattended run per case: the input, the /ans= switch, and the pieces it must give.
struct PiecesCase {
  const char* what;
  std::string input;
  std::string answers;
  std::vector<std::string> parts;
};

void check_pieces(const std::vector<PiecesCase>& cases) {
  for (const PiecesCase& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitRun run = run_split(c.input, {c.answers});
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    EXPECT_EQ(run.pieces, numbered(c.parts));
  }
}

constexpr std::string_view kBanner = "Hewmaster v3.1-B\nLike the program? Please contribute.\n\n";

// One unattended run, byte for byte: banner, every prompt with its echo, the pieces.
TEST(SplitApplication, SizeRunTranscriptIsExact) {
  const std::string input = pattern_bytes(25000);
  const SplitRun run = run_split(input, {"/ans=s,10000,n,,n"});
  EXPECT_EQ(run.outcome.exit_status, 0);
  const std::string expected = on_console(std::string(kBanner) +
                                          "Break to Size, Match, or Line count (S/M/L) ? s\r\n"
                                          "How large should each file be (in bytes) ? 10000\n"
                                          "Do you need to break at a line or string (Y/N) ? n\n"
                                          "File breaks are output to which drive (default=ONE YOU ARE ON NOW): \n"
                                          "Do you wish to pause after each file break (default=N)? n\n"
                                          " --> BIG.001\n --> BIG.002\n --> BIG.003\n");
  EXPECT_EQ(run.outcome.output, expected);
  EXPECT_EQ(run.pieces, numbered({input.substr(0, 10000), input.substr(10000, 10000), input.substr(20000)}));
}

// Size mode cuts exactly as the system's split does, block boundaries and exact multiples
// included, except that an empty input still gets its (empty) first piece.
TEST(SplitApplication, SizeModeMatchesSplit) {
  struct Case {
    size_t input_size;
    size_t piece_size;
  };
  const Case cases[] = {{25000, 10000}, {20000, 10000}, {48000, 24000}, {100000, 30000},
                        {24000, 24000}, {10000, 24000}, {72001, 24000}, {1, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input_size) + " bytes in pieces of " + std::to_string(c.piece_size));
    const std::string input = pattern_bytes(c.input_size, static_cast<uint32_t>(c.input_size));
    const SplitRun run = run_split(input, {"/ans=s," + std::to_string(c.piece_size) + ",n,,n"});
    EXPECT_EQ(run.outcome.exit_status, 0);

    TempDir reference;
    reference.write("in", input);
    const Outcome split = run_program("/usr/bin/split", {"-b", std::to_string(c.piece_size), "-a", "3",
                                                         "--numeric-suffixes=1", "in", "BIG."},
                                      reference.path());
    ASSERT_EQ(split.exit_status, 0);
    EXPECT_EQ(run.pieces, pieces_in(reference, "in"));
  }
  const SplitRun empty = run_split("", {"/ans=s,10000,n,,n"});
  EXPECT_EQ(empty.outcome.exit_status, 0);
  EXPECT_EQ(empty.pieces, numbered({""}));
}

// Size mode carried on to a break string: every piece ends (2), or the next begins (1), with
// the first occurrence after its N bytes, or the occurrence is dropped (3).
TEST(SplitApplication, SizeModeCarriedToBreakString) {
  const std::string input = crlf_lines(3000);
  for (const char choice : {'1', '2', '3'}) {
    SCOPED_TRACE(std::string("choice ") + choice);
    const SplitRun run = run_split(input, {std::string("/ans=s,30000,y,\\0d\\0a,") + choice + ",,n"});
    EXPECT_EQ(run.outcome.exit_status, 0);
    EXPECT_EQ(run.pieces, numbered(refined_size_split(input, 30000, "\r\n", choice)));
  }
  // Break strings across the 24000-byte blocks that the break string is looked for in.
  std::string across = pattern_bytes(100000, 9);
  for (char& c : across) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 20);
  for (const size_t at : {47999, 71999, 95990}) across.replace(at, 2, "\r\n");
  for (const char choice : {'1', '2', '3'}) {
    SCOPED_TRACE(std::string("across blocks, choice ") + choice);
    const SplitRun run = run_split(across, {std::string("/ans=s,24000,y,\\0d\\0a,") + choice + ",,n"});
    EXPECT_EQ(run.outcome.exit_status, 0);
    EXPECT_EQ(run.pieces, numbered(refined_size_split(across, 24000, "\r\n", choice)));
  }
  check_pieces({
      {"size 0 breaks at every occurrence", "ab\r\ncd\r\nef", "/ans=s,0,y,\\0d\\0a,2,,n", {"ab\r\n", "cd\r\n", "ef"}},
      {"size 0, the input ending with the break: no empty piece after it", "ab\r\ncd\r\n",
       "/ans=s,0,y,\\0d\\0a,2,,n", {"ab\r\n", "cd\r\n"}},
      {"kind 3, the input ending with the break: no empty piece after it", "ab\r\ncd\r\n",
       "/ans=s,0,y,\\0d\\0a,3,,n", {"ab", "cd"}},
      {"NUL bytes before the break strings", "ab\0cd\nef\0gh\nij"s, "/ans=s,1,y,\\0a,2,,n",
       {"ab\0cd\n"s, "ef\0gh\n"s, "ij"}},
      {"kind 2, N bytes ending with the break string: nothing more", "aaaa\nbbbb\n", "/ans=s,5,y,\\0a,2,,n",
       {"aaaa\n", "bbbb\n"}},
      {"kind 2, a break string across the cut ends the piece", "ab, cd, ef", "/ans=s,3,y,\\2c\\20,2,,n",
       {"ab, ", "cd, ", "ef"}},
      {"kind 1, a break string across the cut stays in the piece", "ab, cd, ef", "/ans=s,3,y,\\2c\\20,1,,n",
       {"ab, cd", ", ef"}},
      {"kind 3, a break string across the cut stays in the piece", "ab, cd, ef", "/ans=s,3,y,\\2c\\20,3,,n",
       {"ab, cd", "ef"}},
      {"kind 3, N bytes ending with the break string: the next one breaks", "aaaa\nbbbb\n", "/ans=s,5,y,\\0a,3,,n",
       {"aaaa\nbbbb"}},
  });
}

// Match mode: the kinds of break, k occurrences per piece with the first-piece rule, hex
// escapes in the break string, and an occurrence across the 24000-byte block boundary.
TEST(SplitApplication, MatchModeBreaks) {
  std::string records;
  for (int i = 1; i <= 8; ++i) records += "#record" + std::to_string(i) + "\n";
  auto record = [](int i) { return "#record" + std::to_string(i) + "\n"; };
  auto without_hash = [](int i) { return "record" + std::to_string(i) + "\n"; };
  std::string seven_lines;
  for (int i = 1; i <= 7; ++i) seven_lines += "line " + std::to_string(i) + "\r\n";
  std::string straddling = pattern_bytes(23997, 3);
  for (char& c : straddling) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 20);
  straddling += "MARKER" + std::string(100, 'z');
  const std::string straddling_nul = straddling.substr(0, 23998) + "MA\0RK"s + std::string(100, 'z');

  check_pieces({
      {"AxBxC, choice 1", "AxBxC", "/ans=m,x,1,1,,n", {"A", "xB", "xC"}},
      {"AxBxC, choice 2", "AxBxC", "/ans=m,x,2,1,,n", {"Ax", "Bx", "C"}},
      {"AxBxC, choice 3", "AxBxC", "/ans=m,x,3,,,n", {"A", "B", "C"}},
      {"eight records, k 3, choice 1",
       records,
       "/ans=m,#,1,3,,n",
       {record(1) + record(2) + record(3), record(4) + record(5) + record(6), record(7) + record(8)}},
      {"eight records, k 3, choice 3",
       records,
       "/ans=m,\\23,3,3,,n",
       {without_hash(1) + without_hash(2) + without_hash(3), without_hash(4) + without_hash(5) + without_hash(6),
        without_hash(7) + without_hash(8)}},
      {"seven CR LF lines, k 3, choice 2",
       seven_lines,
       "/ans=m,\\0D\\0a,2,3,,n",
       {seven_lines.substr(0, 24), seven_lines.substr(24, 24), seven_lines.substr(48)}},
      {"input beginning with the break string", "xAB", "/ans=m,x,1,1,,n", {"", "xAB"}},
      {"input ending with a breaking occurrence, choice 2: no empty piece after it", "ABx", "/ans=m,x,2,1,,n",
       {"ABx"}},
      {"input ending with a breaking occurrence, choice 3: no empty piece after it", "AxBx", "/ans=m,x,3,1,,n",
       {"A", "B"}},
      {"input ending with a breaking occurrence, choice 1: it starts the last piece", "ABx", "/ans=m,x,1,1,,n",
       {"AB", "x"}},
      {"four lines, two a piece", "a\nb\nc\nd\n", "/ans=m,\\0a,2,2,,n", {"a\nb\n", "c\nd\n"}},
      {"NUL bytes before the break strings", "\0aMARKb\0cMARKd"s, "/ans=m,MARK,1,1,,n",
       {"\0a"s, "MARKb\0c"s, "MARKd"}},
      {"a break string holding NUL bytes, choice 2", "a\0\0b\0c\0\0\0d"s, "/ans=m,\\00\\00,2,1,,n",
       {"a\0\0"s, "b\0c\0\0"s, "\0d"s}},
      {"a break string that is one NUL byte, choice 3", "a\0b\0\0c"s, "/ans=m,\\00,3,1,,n", {"a", "b", "", "c"}},
      {"NUL inside the break string, across the block boundary", straddling_nul, "/ans=m,MA\\00RK,1,1,,n",
       {straddling_nul.substr(0, 23998), straddling_nul.substr(23998)}},
      {"zero occurrences: no break", "AxBxC", "/ans=m,x,3,0,,n", {"ABC"}},
      {"occurrence across the block boundary",
       straddling,
       "/ans=m,MARKER,1,1,,n",
       {straddling.substr(0, 23997), straddling.substr(23997)}},
  });
}

// Line mode: k lines a piece; a line that CR or CR LF ends written with CR LF, one that LF
// ends as read; 7-bit conversion; a last line without its line end written all the same; lines
// of any length copied whole.
TEST(SplitApplication, LineModePieces) {
  const std::string long_line(30000, 'x');
  const std::string field_line(24000, 'f');
  const std::string last_line(50000, 'z');
  check_pieces({
      {"three lines, two a piece", "a\r\nb\r\nc\r\n", "/ans=l,v,2,n,,n", {"a\r\nb\r\n", "c\r\n"}},
      {"four lines, two a piece: no empty piece after them", "a\r\nb\r\nc\r\nd\r\n", "/ans=l,v,2,n,,n",
       {"a\r\nb\r\n", "c\r\nd\r\n"}},
      {"lines ended by CR alone", "a\rb\rc\r", "/ans=l,v,5,n,,n", {"a\r\nb\r\nc\r\n"}},
      {"NUL bytes are written as NUL", "\0a\r\0\r\nb\0\0c\n\0"s, "/ans=l,v,9,n,,n", {"\0a\r\n\0\r\nb\0\0c\n\0"s}},
      {"a line that begins with NUL after a CR is no LF of a CR LF", "x\r\0abc\n"s, "/ans=l,v,9,n,,n",
       {"x\r\n\0abc\n"s}},
      {"a last line of a NUL gets the CR LF of CR text", "a\r\n\0"s, "/ans=l,v,9,n,,n", {"a\r\n\0\r\n"s}},
      {"7-bit conversion: a NUL stays, 80 loses its bit 7 as every byte does", "\xE9t\xE9\r\nx\x00y\x80\r\n"s,
       "/ans=l,v,9,y,,n", {"iti\r\nx\0y\0\r\n"s}},
      {"a high CR ends a line at level 7", "ab\x8D" "cd\r\n", "/ans=l,v,9,y,,n", {"ab\r\ncd\r\n"}},
      {"last line without CR", "a\r\nb\r\nc", "/ans=l,v,2,n,,n", {"a\r\nb\r\n", "c\r\n"}},
      {"mixed line ends: each line once, none lost", "a\nb\r\nc\rd\n", "/ans=l,v,2,n,,n", {"a\nb\r\n", "c\r\nd\n"}},
      {"LF then CR are two line ends", "a\n\rb\n", "/ans=l,v,5,n,,n", {"a\n\r\nb\n"}},
      {"a CR LF split by the end of a piece stays one line end", "a\r\nb\r\nc\r\n", "/ans=l,v,1,n,,n",
       {"a\r\n", "b\r\n", "c\r\n"}},
      {"a full piece, its last CR LF, then empty lines", "a\r\n\n\n", "/ans=l,v,1,n,,n", {"a\r\n", "\n", "\n"}},
      {"a line longer than the field, CR LF text", long_line + "\r\ny\r\n", "/ans=l,v,1,n,,n",
       {long_line + "\r\n", "y\r\n"}},
      {"a line exactly as long as the field", field_line + "\r\ny\n", "/ans=l,v,1,n,,n", {field_line + "\r\n", "y\n"}},
      {"a long last line without its LF", "a\n" + last_line, "/ans=l,v,1,n,,n", {"a\n", last_line}},
      {"one line without any line end", "abc", "/ans=l,v,5,n,,n", {"abc"}},
      {"a high LF ends a line at level 7", "a\x8A" "b\n", "/ans=l,v,9,y,,n", {"a\nb\n"}},
      {"a 9A byte at level 7 stays, as 1A", "a\x9A" "b\n", "/ans=l,v,9,y,,n", {"a\x1A" "b\n"}},
  });
}

// On text with LF line ends -l N gives the pieces of the system's split -l N, byte for byte,
// also where the lines fill the last piece exactly; only an empty input, of which split makes
// nothing, still gives its one empty piece.
TEST(SplitApplication, LinesOptionMatchesSplitOnLfText) {
  std::string numbered_lines;
  for (int i = 1; i <= 1000; ++i) numbered_lines += "line " + std::to_string(i) + "\n";
  std::string many_lines;
  for (int i = 1; i <= 200000; ++i) many_lines += std::to_string(i) + "\n";
  const std::string huge = "x\n" + std::string(100000, 'y') + "\nz\n";
  struct Case {
    const char* what;
    std::string input;
    int lines;
  };
  const Case cases[] = {
      {"a count that divides the lines", numbered_lines, 100},
      {"a count that does not", numbered_lines, 300},
      {"200,000 lines, 100,000 a piece", many_lines, 100000},
      {"one line a piece", "a\nb\nc\n", 1},
      {"a last line without its LF", "a\nb\nc", 2},
      {"a last line without its LF filling the last piece", "a\nb\nc\nd", 2},
      {"one line", "only\n", 1},
      {"one line without its LF", "only", 3},
      {"an empty line alone", "\n", 1},
      {"empty lines", "\n\na\n\n\nb\n", 2},
      {"NUL bytes in lines", "abc\0def\nline2\n\0\n\0"s, 1},
      {"a line of 100,000 bytes", huge, 1},
      {"more lines a piece than the text has", "a\nb\n", 10},
      {"an empty input", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitRun run = run_split(c.input, {"-v", "-l", std::to_string(c.lines)});
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    TempDir reference;
    reference.write("in", c.input);
    const Outcome split = run_program("/usr/bin/split", {"-l", std::to_string(c.lines), "-a", "3",
                                                         "--numeric-suffixes=1", "in", "BIG."},
                                      reference.path());
    ASSERT_EQ(split.exit_status, 0);
    Pieces expected = pieces_in(reference, "in");
    if (c.input.empty()) {
      ASSERT_TRUE(expected.empty());
      expected["BIG.001"] = "";
    }
    expect_pieces(run.pieces, expected);
    // Every piece made is named (-v), in order, and no other.
    std::string named;
    for (const auto& [name, bytes] : expected) named += name + "\n";
    EXPECT_EQ(run.outcome.output, named);
  }
}

// In the options form a text is as this host has it: a Ctrl-Z (1A) is a byte like any other,
// nothing ends the input before its end, and a line ends at LF alone, so that -l N gives the
// pieces of the system's split -l N whatever bytes the input holds. The record way and --7bit
// carry 1A through as well: their pieces are split's of the input as the way changes it (-r LEN
// --every=N: the line feeds dropped, by -b LEN*N; --7bit: every byte's bit 7 cleared). The
// program without the fast paths leaves the same pieces.
TEST(SplitApplication, OptionsFormTakesEveryByteAsSplitDoes) {
  std::string log;  // 30,001 lines with one stray Ctrl-Z halfway
  for (int i = 1; i <= 30001; ++i) log += "2026-12-25 13:" + std::to_string(i % 60) + " GET /item/" + std::to_string(i) + "\n";
  log.insert(log.size() / 2, 1, '\x1A');
  std::string every_byte;  // every byte value in turn, 40 times over
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  }
  std::string each_byte_a_line;
  for (int b = 0; b < 256; ++b) each_byte_a_line += std::string(1, static_cast<char>(b)) + "\n";
  std::string hundred_lines;
  for (int i = 0; i < 100; ++i) hundred_lines += "line " + std::to_string(i) + "\n";
  std::string z_before_lf;
  for (int i = 0; i < 50; ++i) z_before_lf += "record " + std::to_string(i) + "\x1A\n";
  std::string nul_and_z;
  for (int i = 0; i < 300; ++i) nul_and_z += "\0\x1A"s + std::string(static_cast<size_t>(i % 7), '\0') + "\x1A" + "\n";
  // Longer than the line field (24000 bytes), with Ctrl-Z at and around its end.
  std::string long_line(60000, 'x');
  for (size_t at : {size_t{0}, size_t{23999}, size_t{24000}, size_t{24001}, size_t{47999}, size_t{59999}}) {
    long_line[at] = '\x1A';
  }
  enum class Reference { kAsIs, kSevenBit, kNoLineFeeds, kSevenBitNoLineFeeds };
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> args;        // hewcut's options
    std::vector<std::string> split_args;  // split's
    Reference reference;
  };
  const Case cases[] = {
      {"a stray Ctrl-Z in a 30,001-line log", log, {"-l", "10000"}, {"-l", "10000"}, Reference::kAsIs},
      {"a Ctrl-Z in the middle of a line", "ab\x1A" "cd\nef\n", {"-l", "1"}, {"-l", "1"}, Reference::kAsIs},
      {"a Ctrl-Z at the end, after the last LF", "a\nb\n\x1A", {"-l", "1"}, {"-l", "1"}, Reference::kAsIs},
      {"a Ctrl-Z at the end of a last line without its LF", "a\nb\x1A", {"-l", "1"}, {"-l", "1"}, Reference::kAsIs},
      {"a Ctrl-Z right at a piece's end, more lines after it", hundred_lines + "\x1A" + hundred_lines, {"-l", "100"},
       {"-l", "100"}, Reference::kAsIs},
      {"a file of Ctrl-Z bytes alone", std::string(3000, '\x1A'), {"-l", "1"}, {"-l", "1"}, Reference::kAsIs},
      {"a Ctrl-Z right before each LF", z_before_lf, {"-l", "7"}, {"-l", "7"}, Reference::kAsIs},
      {"Ctrl-Z bytes and LFs alone", std::string(500, '\x1A') + "\n\x1A\n\n\x1A\x1A\n", {"-l", "2"}, {"-l", "2"},
       Reference::kAsIs},
      {"NUL and Ctrl-Z together", nul_and_z, {"-l", "13"}, {"-l", "13"}, Reference::kAsIs},
      {"every byte value in turn", every_byte, {"-l", "3"}, {"-l", "3"}, Reference::kAsIs},
      {"each byte value a line of its own", each_byte_a_line, {"-l", "16"}, {"-l", "16"}, Reference::kAsIs},
      {"a lone CR is a byte of its line, CR LF a CR and the line's LF", "a\rb\rc\nd\r\n\re\r", {"-l", "1"},
       {"-l", "1"}, Reference::kAsIs},
      {"a last line after CR LF lines, without its LF, as read", "a\r\nb\r\nc", {"-l", "2"}, {"-l", "2"},
       Reference::kAsIs},
      {"a line longer than the field, Ctrl-Z at its parts' ends", long_line + "\ny\x1A\n", {"-l", "1"}, {"-l", "1"},
       Reference::kAsIs},
      {"--7bit: 9A is a 1A of its line, 8A an LF that ends it", every_byte, {"-l", "5", "--7bit"}, {"-l", "5"},
       Reference::kSevenBit},
      {"--7bit: a stray Ctrl-Z in the log", log, {"-l", "7000", "--7bit"}, {"-l", "7000"}, Reference::kSevenBit},
      {"records carry Ctrl-Z through", log, {"-r", "10", "--every=300"}, {"-b", "3000"}, Reference::kNoLineFeeds},
      {"records of every byte value", every_byte, {"-r", "7", "--every=50"}, {"-b", "350"}, Reference::kNoLineFeeds},
      {"records of Ctrl-Z bytes alone, the last one short", std::string(1003, '\x1A'), {"-r", "10", "--every=10"},
       {"-b", "100"}, Reference::kNoLineFeeds},
      {"records with --7bit: 9A a 1A, 8A a line feed dropped", every_byte, {"-r", "5", "--every=9", "--7bit"},
       {"-b", "45"}, Reference::kSevenBitNoLineFeeds},
  };
  std::vector<std::string> programs = {program_path()};
  if (!testing::plain_program_path().empty()) programs.push_back(testing::plain_program_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = c.input;
    if (c.reference == Reference::kSevenBit || c.reference == Reference::kSevenBitNoLineFeeds) {
      for (char& b : changed) b = static_cast<char>(static_cast<unsigned char>(b) & 0x7F);
    }
    if (c.reference == Reference::kNoLineFeeds || c.reference == Reference::kSevenBitNoLineFeeds) {
      changed.erase(std::remove(changed.begin(), changed.end(), '\n'), changed.end());
    }
    TempDir reference;
    reference.write("in", changed);
    std::vector<std::string> split_args = c.split_args;
    split_args.insert(split_args.end(), {"-a", "3", "--numeric-suffixes=1", "in", "BIG."});
    const Outcome split = run_program("/usr/bin/split", split_args, reference.path());
    ASSERT_EQ(split.exit_status, 0) << split.output;
    const Pieces expected = pieces_in(reference, "in");
    for (const std::string& program : programs) {
      SCOPED_TRACE(program);
      TempDir dir;
      dir.write("BIG.TXT", c.input);
      std::vector<std::string> args = c.args;
      args.push_back("BIG.TXT");
      const Outcome run = run_program(program, args, dir.path());
      EXPECT_EQ(run.exit_status, 0) << run.errors;
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(dir.read("BIG.TXT"), c.input) << "the input file changed";
      expect_pieces(pieces_in(dir, "BIG.TXT"), expected);
    }
  }
}

// The dialog form makes the same pieces and announces each: 4000 lines, 1000 a piece.
TEST(SplitApplication, LineModeAnnouncesNoPieceAfterTheLast) {
  std::string input;
  for (int i = 1; i <= 4000; ++i) input += std::to_string(i) + "\n";
  const SplitRun run = run_split(input, {"/ans=l,v,1000,n,,n"});
  EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
  EXPECT_EQ(run.pieces.size(), 4u);
  EXPECT_TRUE(run.outcome.output.ends_with(on_console(" --> BIG.003\n --> BIG.004\n"))) << run.outcome.output;
}

// Line and record mode stop at a Ctrl-Z byte. When anything but more Ctrl-Z bytes follows it,
// the run says where it stopped and how much is left out, and fails; the pieces up to it stay.
// The size way takes every byte.
TEST(SplitApplication, CtrlZEndsTextAndSaysWhatIsLeftOut) {
  struct Case {
    const char* what;
    std::string input;
    std::string answers;
    int status;
    std::string message;  // the run's last line, or "" for none
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"a line with data after it", "a\r\nb\x1A" "c\r\nd\r\n", "/ans=l,v,9,n,,n", 1,
       "Stopped at a Ctrl-Z at byte 4; 6 bytes after it are not in the pieces", {"a\r\nb\r\n"}},
      {"the text ends in Ctrl-Z padding", "a\nb\n\x1A\x1A\x1A", "/ans=l,v,9,n,,n", 0, "", {"a\nb\n"}},
      {"the text ends in one Ctrl-Z", "a\r\n\x1A", "/ans=l,v,9,n,,n", 0, "", {"a\r\n"}},
      {"a NUL after it is a byte left out", "a\n\x1A\0"s, "/ans=l,v,9,n,,n", 1,
       "Stopped at a Ctrl-Z at byte 2; 1 bytes after it are not in the pieces", {"a\n"}},
      {"at level 7 a 9A byte after it is data, not Ctrl-Z", "a\n\x1A\x9A", "/ans=l,v,9,y,,n", 1,
       "Stopped at a Ctrl-Z at byte 2; 1 bytes after it are not in the pieces", {"a\n"}},
      {"records with data after it", "abcdefghijklm\x1Azz", "/ans=l,f,5,n,2,n,y,,n", 1,
       "Stopped at a Ctrl-Z at byte 13; 2 bytes after it are not in the pieces", {"abcdefghij", "klm"}},
      {"records padded with Ctrl-Z", "abcdefghij\x1A\x1A", "/ans=l,f,5,n,2,n,y,,n", 0, "", {"abcdefghij"}},
      {"records with data after a Ctrl-Z right at a piece's end", "abcdefghij\x1Azz", "/ans=l,f,5,n,2,n,y,,n", 1,
       "Stopped at a Ctrl-Z at byte 10; 2 bytes after it are not in the pieces", {"abcdefghij"}},
      {"lines with data after a Ctrl-Z right at a piece's end", "a\nb\n\x1Axy", "/ans=l,v,2,n,,n", 1,
       "Stopped at a Ctrl-Z at byte 4; 2 bytes after it are not in the pieces", {"a\nb\n"}},
      {"a Ctrl-Z right after the CR LF that ends a piece", "a\r\nb\r\n\x1A", "/ans=l,v,1,n,,n", 0, "",
       {"a\r\n", "b\r\n"}},
      {"the size way is for any file", "a\x1A" "b", "/ans=s,2,n,,n", 0, "", {"a\x1A", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitRun run = run_split(c.input, {c.answers});
    EXPECT_EQ(run.outcome.exit_status, c.status) << run.outcome.output;
    if (c.message.empty()) {
      EXPECT_EQ(run.outcome.output.find("Ctrl-Z"), std::string::npos) << run.outcome.output;
    } else {
      EXPECT_TRUE(run.outcome.output.ends_with("\n\n" + c.message + "\n")) << run.outcome.output;
    }
    EXPECT_EQ(run.pieces, numbered(c.parts));
  }
}

// A Ctrl-Z early in a file of more than 4 GiB: the offsets are exact beyond what a counter
// holds (the file is sparse: zeros after the first bytes).
TEST(SplitApplication, CtrlZOffsetsBeyondFourGiB) {
  TempDir dir;
  dir.write("BIG.TXT", "a\n\x1A" "b");
  ASSERT_EQ(::truncate(dir.file("BIG.TXT").c_str(), (int64_t{5} << 30) + 3), 0);
  const Outcome run = run_program(program_path(), {"BIG.TXT", "/ans=l,v,9,n,,n"}, dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(run.output.ends_with("Stopped at a Ctrl-Z at byte 2; 5368709120 bytes after it are not in the pieces\n"))
      << run.output;
  EXPECT_EQ(dir.read("BIG.001"), "a\n");
}

// Line mode on CR LF text cuts where the system's split -l does.
TEST(SplitApplication, LineModeMatchesSplitOnCrLfText) {
  const std::string input = crlf_lines(2500);
  const SplitRun run = run_split(input, {"/ans=l,v,300,n,,n"});
  EXPECT_EQ(run.outcome.exit_status, 0);
  TempDir reference;
  reference.write("in", input);
  const Outcome split =
      run_program("/usr/bin/split", {"-l", "300", "-a", "3", "--numeric-suffixes=1", "in", "BIG."}, reference.path());
  ASSERT_EQ(split.exit_status, 0);
  EXPECT_EQ(run.pieces, pieces_in(reference, "in"));
}

// Record mode takes its answers from standard input (keys and lines mixed): records of 10
// with CR LF, two a piece; the last short record is written with its line end.
TEST(SplitApplication, RecordModeFromStandardInput) {
  const std::string input = "abcdefghijklmnopqrstuvwxyzABCDEFGHI";  // 35 characters
  // Q1 l, Q9 f, Q12 10, Q13 n, Q14 2, Q15 y, Q16 y, Q7 Enter, Q8 n.
  const SplitRun run = run_split(input, {}, "l\nf\n10\nn\n2\ny\ny\n\nn\n");
  EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
  EXPECT_NE(run.outcome.output.find(on_console(
                "Each file will be 24 characters large. Is this OK (Y/N) ? y\n")),
            std::string::npos)
      << run.outcome.output;
  EXPECT_EQ(run.pieces, numbered({"abcdefghij\r\nklmnopqrst\r\n", "uvwxyzABCD\r\nEFGHI\r\n"}));
}

// Records keep every byte but their line feeds: a NUL is a byte of its record, which keeps its
// length, and no empty piece follows the last, also where the input ends with a dropped line
// feed.
TEST(SplitApplication, RecordsKeepTheirLengthAndMakeNoEmptyPiece) {
  std::string two_hundred_thousand;
  for (int i = 0; i < 200000; ++i) two_hundred_thousand += static_cast<char>('a' + i % 26);
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> args;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"a NUL inside a record", "ABCDE\0GHIJKLMNOPQRST"s, {"-r", "10", "--every=1"}, {"ABCDE\0GHIJ"s, "KLMNOPQRST"}},
      {"NUL records with CR LF", "\0\0\0\0ABCD"s, {"-r", "4", "--every=1", "--crlf"}, {"\0\0\0\0\r\n"s, "ABCD\r\n"}},
      {"a last short record that begins with NUL", "ABCDEFGHIJ\0K"s, {"-r", "10", "--every=1", "--crlf"},
       {"ABCDEFGHIJ\r\n", "\0K\r\n"s}},
      {"7-bit conversion: 80 loses its bit 7 and stays in its record", "AB\x80\xC1\x80" "CDE"s,
       {"-r", "4", "--every=1", "--7bit"}, {"AB\0A"s, "\0CDE"s}},
      {"line feeds dropped, the input ending with one", "ABC\nDE\nFGHIJ\n", {"-r", "5", "--every=1"},
       {"ABCDE", "FGHIJ"}},
      {"200,000 bytes, 1000 records of 100 a piece", two_hundred_thousand, {"-r", "100", "--every=1000"},
       {two_hundred_thousand.substr(0, 100000), two_hundred_thousand.substr(100000)}},
      {"an empty input gives one empty piece", "", {"-r", "10", "--every=1"}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitRun run = run_split(c.input, c.args);
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    expect_pieces(run.pieces, numbered(c.parts));
  }
}

// Answers from a pipe or a file come one a line, for every way of splitting: a one-key
// question takes the first character of its line, an empty line is Enter, and a CR LF answer
// file reads as an LF one. When the lines run out the run ends naming the question.
TEST(SplitApplication, AnswersOneALineOnStandardInput) {
  const std::string bytes = pattern_bytes(25000);
  const std::vector<std::string> by_size = {bytes.substr(0, 10000), bytes.substr(10000, 10000), bytes.substr(20000)};
  struct Case {
    const char* what;
    std::string input;
    std::string answers;
    int status;
    std::string last_line;  // the transcript's last line
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"size", bytes, "s\n10000\nn\n\nn\n", 0, " --> BIG.003", by_size},
      {"size, from a CR LF answer file", bytes, "s\r\n10000\r\nn\r\n\r\nn\r\n", 0, " --> BIG.003", by_size},
      {"a one-key answer may be a word", bytes, "size\n10000\nno\n\nno\n", 0, " --> BIG.003", by_size},
      {"match", "a\nb\nc\nd\ne\n", "m\n\\0a\n2\n2\n\nn\n", 0, " --> BIG.003", {"a\nb\n", "c\nd\n", "e\n"}},
      {"lines", "a\nb\nc\n", "l\nv\n2\nn\n\nn\n", 0, " --> BIG.002", {"a\nb\n", "c\n"}},
      {"records", "abcdefghijklmnopqrstuvwxyzABCDEFGHI", "l\nf\n10\nn\n2\ny\ny\n\nn\n", 0, " --> BIG.002",
       {"abcdefghij\r\nklmnopqrst\r\n", "uvwxyzABCD\r\nEFGHI\r\n"}},
      {"a last answer without its line end", bytes, "s\n10000\nn\n\nn", 0, " --> BIG.003", by_size},
      {"no line left for a one-key question", bytes, "s\n10000\n", 1,
       "No answer left on standard input for: Do you need to break at a line or string (Y/N) ?", {}},
      {"no line left for a number", "a\n", "l\nv\n", 1, "No answer left on standard input for: How many lines per file?",
       {}},
      {"nothing on standard input", "a\n", "", 1,
       "No answer left on standard input for: Break to Size, Match, or Line count (S/M/L) ?", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitRun run = run_split(c.input, {}, c.answers);
    EXPECT_EQ(run.outcome.exit_status, c.status) << run.outcome.output;
    EXPECT_TRUE(run.outcome.output.ends_with("\n" + c.last_line + "\n")) << run.outcome.output;
    EXPECT_EQ(run.outcome.output.find("\n["), std::string::npos) << "a statement was shown";
    EXPECT_EQ(run.pieces, numbered(c.parts));
  }
}

// /ans= in every way, records included; answers used up: a question with a default takes it,
// one without ends the run naming its prompt.
TEST(SplitApplication, AnswersInAdvanceAndWhenTheyRunOut) {
  const std::string records = "abcdefghijklmnopqrstuvwxyzABCDEFGHI";
  const std::vector<std::string> record_parts = {"abcdefghij\r\nklmnopqrst\r\n", "uvwxyzABCD\r\nEFGHI\r\n"};
  struct Case {
    const char* what;
    std::string input;
    std::string answers;
    int status;
    std::string last_line;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"records", records, "/ans=l,f,10,n,2,y,y,,n", 0, " --> BIG.002", record_parts},
      {"records, with the drive and pause defaults", records, "/ans=l,f,10,n,2,y,y", 0, " --> BIG.002",
       record_parts},
      {"the occurrences default too", "AxBxC", "/ans=m,x,2", 0, " --> BIG.003", {"Ax", "Bx", "C"}},
      {"no answer for a count", "a\n", "/ans=l,v", 1, "No answer left in /ans= for: How many lines per file?", {}},
      {"no answer for a one-key question", "a\n", "/ans=l", 1,
       "No answer left in /ans= for: Are line lengths Fixed or Variable (F/V) ?", {}},
      {"no answer for the kind of break", "AxB", "/ans=m,x", 1, "No answer left in /ans= for: Choose:", {}},
      {"no answer for the record confirmation, which names the size", records, "/ans=l,f,10,n,2,y", 1,
       "No answer left in /ans= for: Each file will be 24 characters large. Is this OK (Y/N) ?", {}},
      {"a refused answer, then none", "a\n", "/ans=s,abc", 1,
       "No answer left in /ans= for: How large should each file be (in bytes) ?", {}},
      {"eleven answers", "a\n", "/ans=s,1,n,,n,,,,,,,", 1, "No more than 10 answers can be given in /ans=", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitRun run = run_split(c.input, {c.answers});
    EXPECT_EQ(run.outcome.exit_status, c.status) << run.outcome.output;
    EXPECT_TRUE(run.outcome.output.ends_with("\n" + c.last_line + "\n")) << run.outcome.output;
    EXPECT_EQ(run.outcome.output.find("\n["), std::string::npos) << "a statement was shown";
    EXPECT_EQ(run.pieces, numbered(c.parts));
  }
}

// Record mode answered by /ans= and by the same answers on standard input: the same pieces.
TEST(SplitApplication, RecordModeTakesTheSameAnswersInAdvanceAsFromAPipe) {
  const std::string input = crlf_lines(300);
  const SplitRun in_advance = run_split(input, {"/ans=l,f,300,n,7,n,y,,n"});
  const SplitRun piped = run_split(input, {}, "l\nf\n300\nn\n7\nn\ny\n\nn\n");
  EXPECT_EQ(in_advance.outcome.exit_status, piped.outcome.exit_status);
  EXPECT_GE(in_advance.pieces.size(), 5u);
  EXPECT_EQ(in_advance.pieces, piped.pieces);
}

// A size may carry a unit; counts are digits with commas. Every other form is refused with a
// message saying what the answer may be, and the question is asked again (here answered 10000,
// or 2 lines). The answers come on standard input, where an answer may hold a comma.
TEST(SplitApplication, SizesWithUnitsAndRefusedForms) {
  const std::string kSizeForm =
      "A size is written in digits, with commas between thousands (10,000), and may end in K, M or G";
  const std::string kCountForm = "A count is written in digits, with commas between thousands (10,000)";
  const std::string kPieceTooLarge = "A piece holds at most 2147483647 bytes (2 GiB less one byte)";
  const std::string kAsk = "How large should each file be (in bytes) ? ";
  auto times = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  struct Accepted {
    const char* answer;
    size_t piece;
  };
  const Accepted accepted[] = {
      {"1K", 1024},          {"1k", 1024},     {"1KiB", 1024},    {"1kib", 1024},       {"1KB", 1000},
      {"1kb", 1000},         {"1 K", 1024},    {"2,000", 2000},   {" 1500 ", 1500},     {"1M", 1048576},
      {"1MB", 1000000},      {"1,500KB", 1500000}, {"010", 10},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(c.answer);
    const std::string input = pattern_bytes(c.piece + 5, 5);
    const SplitRun run = run_split(input, {}, std::string("s\n") + c.answer + "\nn\n\nn\n");
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    EXPECT_EQ(run.pieces, numbered({input.substr(0, c.piece), input.substr(c.piece)}));
    EXPECT_EQ(run.outcome.output.find('\a'), std::string::npos) << "refused: " << run.outcome.output;
  }
  // The largest sizes of each unit fit; one unit more does not (the input is small: one piece).
  struct Limit {
    const char* answer;
    const std::string* message;  // nullptr: accepted
  };
  const Limit limits[] = {
      {"2147483647", nullptr},       {"2097151K", nullptr},       {"2047M", nullptr},
      {"1G", nullptr},               {"2GB", nullptr},            {"2147483648", &kPieceTooLarge},
      {"2097152K", &kPieceTooLarge}, {"2048M", &kPieceTooLarge},  {"2G", &kPieceTooLarge},
      {"3GB", &kPieceTooLarge},      {"1.5e6", &kSizeForm},       {"1.5M", &kSizeForm},
      {"10X", &kSizeForm},           {"10MBs", &kSizeForm},       {"1,5", &kSizeForm},
      {"1,0000", &kSizeForm},        {",100", &kSizeForm},        {"-5", &kSizeForm},
      {"M", &kSizeForm},             {"1 000", &kSizeForm},
  };
  for (const Limit& c : limits) {
    SCOPED_TRACE(c.answer);
    const SplitRun run = run_split("abc", {}, std::string("s\n") + c.answer + "\n10000\nn\n\nn\n");
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    if (c.message == nullptr) {
      EXPECT_EQ(run.outcome.output.find('\a'), std::string::npos) << run.outcome.output;
      EXPECT_EQ(times(run.outcome.output, kAsk), 1u);
    } else {
      EXPECT_NE(run.outcome.output.find("\n\a" + *c.message), std::string::npos) << run.outcome.output;
      EXPECT_EQ(times(run.outcome.output, kAsk), 2u) << "asked again: " << run.outcome.output;
    }
    EXPECT_EQ(run.pieces, numbered({"abc"}));
  }
  // Counts take digits and commas only.
  for (const char* answer : {"10K", "1.5", "2e3", "-2", "two", "1,0"}) {
    SCOPED_TRACE(answer);
    const SplitRun run = run_split("a\nb\nc\n", {}, std::string("l\nv\n") + answer + "\n2\nn\n\nn\n");
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    EXPECT_NE(run.outcome.output.find("\n\a" + kCountForm + "\n"), std::string::npos) << run.outcome.output;
    EXPECT_EQ(run.pieces, numbered({"a\nb\n", "c\n"}));
  }
  const SplitRun grouped = run_split("a\nb\nc\n", {}, "l\nv\n1,000\nn\n\nn\n");
  EXPECT_EQ(grouped.outcome.exit_status, 0) << grouped.outcome.output;
  EXPECT_EQ(grouped.pieces, numbered({"a\nb\nc\n"}));
}

// The mends of the dialog: answers that would make the loops run without end are refused
// with a message and the question is asked again.
TEST(SplitApplication, AnswersThatWouldNeverEndAreAskedAgain) {
  {
    SCOPED_TRACE("piece size 0 without a break string");
    const std::string input = pattern_bytes(25000);
    const SplitRun run = run_split(input, {"/ans=s,0,n,10000,n,,n"});
    EXPECT_EQ(run.outcome.exit_status, 0);
    EXPECT_NE(run.outcome.output.find(on_console("\n\aThe piece size must be at least 1 byte\n"
                                                 "How large should each file be (in bytes) ? 10000\n")),
              std::string::npos)
        << run.outcome.output;
    EXPECT_EQ(run.pieces, numbered({input.substr(0, 10000), input.substr(10000, 10000), input.substr(20000)}));
  }
  {
    SCOPED_TRACE("empty break string");
    const SplitRun run = run_split("AxBxC", {"/ans=m,,x,2,1,,n"});
    EXPECT_EQ(run.outcome.exit_status, 0);
    const std::string again = on_console("\n\aThe break string is empty\nBreak string (use \\xx for hex code");
    const size_t first = run.outcome.output.find(again);
    ASSERT_NE(first, std::string::npos) << run.outcome.output;
    EXPECT_EQ(run.outcome.output.find(again, first + 1), std::string::npos) << "asked again twice";
    EXPECT_EQ(run.pieces, numbered({"Ax", "Bx", "C"}));
  }
  {
    SCOPED_TRACE("record length 0 and one the field pool cannot hold");
    const std::string input = "abcdefghij";
    const SplitRun run = run_split(input, {}, "l\nf\n0\n41507\n5\nn\n2\nn\ny\n\nn\n");
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    const std::string message = on_console("\n\aThe record length must be from 1 to 39693\n");
    const size_t first = run.outcome.output.find(message);
    ASSERT_NE(first, std::string::npos) << run.outcome.output;
    EXPECT_NE(run.outcome.output.find(message, first + 1), std::string::npos);
    EXPECT_EQ(run.pieces, numbered({"abcdefghij"}));
  }
}

// The pause before every piece, with the drive prefix: the disk-change prompt names the
// drive, the key comes from the keyboard (here standard input) whatever the answer list says.
TEST(SplitApplication, PauseWithADrivePrefix) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("usb").c_str(), 0755), 0);
  const std::string input = pattern_bytes(15000);
  dir.write("BIG.TXT", input);
  const Outcome outcome = run_program(program_path(), {"BIG.TXT", "/ans=s,10000,n,b,y"}, dir.path(), "\n\n",
                                      {"HEWCUT_DRIVE_B=" + dir.file("usb")});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  const std::string pause = "\nInsert new disk in drive B:\nPress any key to continue. \n";
  EXPECT_NE(outcome.output.find(on_console("(default=N)? y\n" + pause + " --> B:BIG.001\n" + pause +
                                           " --> B:BIG.002\n")),
            std::string::npos)
      << outcome.output;
  EXPECT_EQ(dir.read("usb/BIG.001"), input.substr(0, 10000));
  EXPECT_EQ(dir.read("usb/BIG.002"), input.substr(10000));
}

// An invalid hex code in the break string is reported and the break string asked again; the
// dialog then goes on in the way already chosen.
TEST(SplitApplication, InvalidHexCodeAsksForTheBreakStringAgain) {
  for (const char* bad : {"\\0", "\\g1", "a\\\\"}) {
    SCOPED_TRACE(bad);
    const SplitRun run = run_split("AxBxC", {std::string("/ans=m,") + bad + ",\\78,2,1,,n"});
    EXPECT_EQ(run.outcome.exit_status, 0) << run.outcome.output;
    EXPECT_NE(run.outcome.output.find(on_console("\n\aInvalid hex code in match definition\nBreak string")),
              std::string::npos)
        << run.outcome.output;
    EXPECT_EQ(run.pieces, numbered({"Ax", "Bx", "C"}));
  }
}

// Every file of a batch gets the same answers and the same pieces, whatever the run before
// left in the counters.
TEST(SplitApplication, EveryFileOfABatchIsSplitAlike) {
  TempDir dir;
  const std::string a = pattern_bytes(25000, 11);
  const std::string b = pattern_bytes(25000, 12);
  dir.write("A.TXT", a);
  dir.write("B.TXT", b);
  const Outcome outcome = run_program(program_path(), {"*.TXT", "/ans=s,10000,n,,n"}, dir.path());
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.output.find(on_console("\xFE A.TXT\n")), 0u) << outcome.output;
  EXPECT_NE(outcome.output.find(on_console(" --> A.003\n\xFE B.TXT\n")), std::string::npos) << outcome.output;
  Pieces expected = numbered({a.substr(0, 10000), a.substr(10000, 10000), a.substr(20000)}, "A.");
  expected.merge(numbered({b.substr(0, 10000), b.substr(10000, 10000), b.substr(20000)}, "B."));
  Pieces found = pieces_in(dir, "A.TXT");
  found.erase("B.TXT");
  EXPECT_EQ(found, expected);
}

// Answers typed into a pipe: the one-key echoes (an Enter among them, the CR the script
// prints before its own CR LF), a refused answer with its bell and the pieces reach the
// console with one line feed for every line end and no carriage return at all.
TEST(SplitApplication, ConsoleLinesEndInOneLineFeedInAPipe) {
  const std::string input = pattern_bytes(25000);
  const SplitRun run = run_split(input, {}, "s\n0\nn\n10000\nn\n\n\n");
  EXPECT_EQ(run.outcome.exit_status, 0);
  EXPECT_EQ(run.outcome.output,
            "Hewmaster v3.1-B\nLike the program? Please contribute.\n\n"
            "Break to Size, Match, or Line count (S/M/L) ? s\n"
            "How large should each file be (in bytes) ? Do you need to break at a line or string (Y/N) ? n\n"
            "\n\aThe piece size must be at least 1 byte\n"
            "How large should each file be (in bytes) ? Do you need to break at a line or string (Y/N) ? n\n"
            "File breaks are output to which drive (default=ONE YOU ARE ON NOW): \n"
            "Do you wish to pause after each file break (default=N)? \n"
            " --> BIG.001\n --> BIG.002\n --> BIG.003\n");
  EXPECT_EQ(run.outcome.output.find('\r'), std::string::npos);
  EXPECT_EQ(run.pieces, numbered({input.substr(0, 10000), input.substr(10000, 10000), input.substr(20000)}));
}

// The announcement of each file a pattern matched: the byte 254 on a console of the C
// locale, the square it shows (U+25A0) where the locale's character set is UTF-8. A 0xFE
// byte in a file's name is the name's own and never changes.
TEST(SplitApplication, AnnouncementFollowsTheLocale) {
  const std::string square = "\xE2\x96\xA0";
  struct Case {
    const char* why;
    std::vector<std::string> env;
    std::string mark;
  };
  const Case cases[] = {
      {"no locale set", {}, "\xFE"},
      {"the C locale", {"LANG=C"}, "\xFE"},
      {"a UTF-8 locale", {"LANG=C.UTF-8"}, square},
      {"LC_ALL goes before a UTF-8 LANG", {"LC_ALL=C", "LANG=en_US.UTF-8"}, "\xFE"},
      {"an empty LC_ALL is passed over", {"LC_ALL=", "LC_CTYPE=en_US.utf8"}, square},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    dir.write("A.TXT", "a");
    dir.write("B\xFE.TXT", "b");
    const Outcome outcome = run_program(program_path(), {"*.TXT", "/ans=s,10000,n,,n"}, dir.path(), {}, c.env);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.output.find(c.mark + " A.TXT\n"), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find(" --> A.001\n" + c.mark + " B\xFE.TXT\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(dir.read("B\xFE.001"), "b");
  }
}

// A standard output that refuses every write (a full device) is reported, the pieces are
// still written whole, and the process ends with status 1 instead of claiming success.
TEST(SplitApplication, LostConsoleOutputIsAFailure) {
  TempDir dir;
  const std::string input = pattern_bytes(25000);
  dir.write("BIG.TXT", input);
  const Outcome outcome =
      run_program("/bin/sh", {"-c", "exec \"$0\" BIG.TXT /ans=s,10000,n,,n >/dev/full 2>err", program_path()},
                  dir.path());
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(dir.read("err"), "\nError in writing standard output: No space left on device\n");
  EXPECT_EQ(dir.read("BIG.001") + dir.read("BIG.002") + dir.read("BIG.003"), input);
}

// A run that would need piece 1000 ends with status 1 and its message alone after the last
// piece (no statement's frame), pieces 001 to 999 complete.
TEST(SplitApplication, PieceThousandEndsTheRun) {
  const std::string input = pattern_bytes(1001);
  const SplitRun run = run_split(input, {"/ans=s,1,n,,n"});
  EXPECT_EQ(run.outcome.exit_status, 1);
  const std::string end = on_console(" --> BIG.999\n\n\aNo more than 999 pieces can be made\n");
  ASSERT_GE(run.outcome.output.size(), end.size());
  EXPECT_EQ(run.outcome.output.substr(run.outcome.output.size() - end.size()), end);
  ASSERT_EQ(run.pieces.size(), 999u);
  for (int i = 1; i <= 999; ++i) {
    const auto it = run.pieces.find(piece_name("BIG.", i));
    ASSERT_NE(it, run.pieces.end()) << i;
    EXPECT_EQ(it->second, input.substr(static_cast<size_t>(i - 1), 1)) << i;
  }
}

// The usage text, and the answer list running out (the question then ends the run).
TEST(SplitApplication, UsageAndExhaustedAnswers) {
  TempDir dir;
  const Outcome usage = run_program(program_path(), {}, dir.path());
  EXPECT_EQ(usage.exit_status, 1);  // nothing was split
  EXPECT_EQ(usage.output, on_console(std::string(kBanner) +
                                     "usage:\n"
                                     "    HEWCUT [@]FILENAME [/ans=x,x,x,x...]\n\n"
                                     "where FILENAME is a large file to be broken\n"
                                     "-or- @FILENAME is an optional directory list file\n"
                                     "/ans=x,x,... is an optional auto-answer for prompts\n"
                                     "   example: /ans=s,10000,y,\\0d\\0a,2,,n\n"));
  EXPECT_TRUE(dir.list().empty());

  const SplitRun exhausted = run_split("abc", {"/ans="});
  EXPECT_EQ(exhausted.outcome.exit_status, 1);
  EXPECT_TRUE(exhausted.outcome.output.ends_with(
      on_console("\r\nNo answer left in /ans= for: Break to Size, Match, or Line count (S/M/L) ?\r\n")))
      << exhausted.outcome.output;
  EXPECT_TRUE(exhausted.pieces.empty());
}

}  // namespace
}  // namespace hewcut
