// The fused loops against the statements they stand for: each loop of the splitting script,
// with a small frame around it, run over one input twice, fused and statement by statement;
// the output file, every counter and every byte of the field pool must come out the same, and
// the fused run must have fused. The frame records the input's position and field 1 at every
// piece boundary, so that a loop leaving at the wrong place or with the wrong bytes shows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fast/fused_loops.h"
#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "io/piece_sums.h"
#include "io/pieces_ahead.h"
#include "io/run_files.h"
#include "io/stream.h"
#include "io/write_guard.h"
#include "platform/copy.h"
#include "platform/file.h"
#include "platform/span_copies.h"
#include "registers/fields.h"
#include "tests/test_support.h"

namespace hewcut {
namespace {

using testing::FileRun;

// Hole values: a register's or a label's number for each hole of a loop (script/loops.hws),
// and for the holes the frames around the loops use.
using Values = std::map<std::string, std::string>;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with every {$NAME} replaced by its value.
std::string fill(std::string text, const Values& values) {
  for (size_t at = text.find("{$"); at != std::string::npos; at = text.find("{$", at)) {
    const size_t end = text.find('}', at);
    const std::string name = text.substr(at + 2, end - at - 2);
    const auto value = values.find(name);
    if (value == values.end()) {
      ADD_FAILURE() << "no value for the hole " << name;
      return text;
    }
    text.replace(at, end + 1 - at, value->second);
  }
  return text;
}

// The statements of a loop as the patterns write them, the holes filled.
std::string loop_statements(const std::string& loop, const Values& values) {
  static const std::string patterns = read_text(HEWCUT_SOURCE_DIR "/script/loops.hws");
  std::istringstream in(patterns);
  std::string statements;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("%loop ", 0) == 0) inside = line == "%loop " + loop;
    if (inside && !line.empty() && line[0] != '%' && line[0] != '#') statements += line + "\n";
  }
  EXPECT_FALSE(statements.empty()) << "no loop " << loop;
  return fill(statements, values);
}

Values with(Values values, const Values& changes) {
  for (const auto& [name, value] : changes) values[name] = value;
  return values;
}

// A DefineFields statement: `count` fields of 80 bytes, those named in `sizes` (by hole)
// of their size.
std::string define_fields(const Values& values, int count, const std::map<std::string, int>& sizes) {
  std::vector<int> capacities(static_cast<size_t>(count), 80);
  for (const auto& [hole, size] : sizes) {
    const int field = std::stoi(values.at(hole));
    if (field > count) capacities.resize(static_cast<size_t>(field), 80);
    capacities[static_cast<size_t>(field - 1)] = size;
  }
  std::string statement = "    DefineFields ";
  for (size_t i = 0; i < capacities.size(); ++i) statement += (i > 0 ? "," : "") + std::to_string(capacities[i]);
  return statement + "\n";
}

// The registers and labels of the script's loops, and the variants of them that must fuse the
// same: the loops' own holes only, the frames' registers (counters 2, 49, 60, 91 to 96, 100;
// labels 16, 17, 21, 64) left alone. The last moves the loop too: statements before it.
struct Variant {
  const char* why;
  Values lines, records, match, size;
  const char* before = "";
};

const Values kLines = {{"count", "2"},   {"end_byte", "81"}, {"last_end", "82"}, {"piece_end", "83"},
                       {"peek", "97"},   {"taken", "98"},    {"line", "1"},      {"top", "42"},
                       {"counted", "82"}, {"full", "110"},   {"no_end", "80"},   {"lf", "81"},
                       {"crlf_lf", "83"}, {"lf_after_cr", "111"}, {"next_piece", "41"}};
const Values kRecords = {{"count", "2"}, {"peek", "97"}, {"taken", "98"},     {"line", "1"},
                         {"record_end", "7"}, {"top", "65"}, {"next_piece", "63"}};
const Values kMatch = {{"start", "1"},  {"guard", "20"},       {"break_length", "40"}, {"found", "48"},
                       {"left", "61"},  {"after", "122"},      {"block", "1"},         {"kind", "6"},
                       {"break_string", "7"}, {"after_byte", "11"}, {"top", "29"},    {"hit", "30"},
                       {"kind2", "31"}, {"kind3", "33"},       {"last_block", "21"},   {"next_piece", "17"}};
const Values kSize = {{"start", "1"}, {"guard", "45"}, {"left", "3"}, {"block", "1"}, {"top", "19"}, {"rest", "20"}};

const Variant kVariants[] = {
    {"the script's registers and labels", kLines, kRecords, kMatch, kSize},
    {"counters renumbered",
     with(kLines, {{"count", "7"}, {"end_byte", "300"}, {"last_end", "12"}, {"piece_end", "1000"}, {"peek", "5"},
                   {"taken", "450"}}),
     with(kRecords, {{"count", "8"}, {"peek", "301"}, {"taken", "4"}}),
     with(kMatch, {{"start", "70"}, {"guard", "2"}, {"break_length", "900"}, {"found", "11"}, {"left", "33"},
                   {"after", "1"}}),
     with(kSize, {{"start", "9"}, {"guard", "1"}, {"left", "30"}})},
    {"fields renumbered", with(kLines, {{"line", "3"}}), with(kRecords, {{"line", "2"}, {"record_end", "9"}}),
     with(kMatch, {{"block", "4"}, {"kind", "1"}, {"break_string", "12"}, {"after_byte", "2"}}),
     with(kSize, {{"block", "5"}})},
    {"labels renamed, the loop further on",
     with(kLines, {{"top", "200"}, {"counted", "7"}, {"full", "9"}, {"no_end", "1"}, {"lf", "250"}, {"crlf_lf", "99"},
                   {"lf_after_cr", "2"}, {"next_piece", "130"}}),
     with(kRecords, {{"top", "3"}, {"next_piece", "250"}}),
     with(kMatch, {{"top", "1"}, {"hit", "2"}, {"kind2", "3"}, {"kind3", "4"}, {"last_block", "5"},
                   {"next_piece", "6"}}),
     with(kSize, {{"top", "1"}, {"rest", "2"}}), "    SetCounter 200=0\n    SetCounter 201=0\n"},
};

// What the frames do at a piece boundary: count it, and fold the input's position, the last
// line end and the length of the loop's field `field` into counters 94 to 96.
std::string boundary(const char* field) {
  return std::string(
             "    Increment 91\n"
             "    GetPosition 92\n"
             "    Calculate 94+92=94\n"
             "    GetEndByte 93\n"
             "    Calculate 95+93=95\n"
             "    GetLength {$") + field + "},92\n"
             "    Calculate 96+92=96\n";
}

struct Outcome {
  std::string out;
  std::vector<int32_t> counters;
  std::vector<uint8_t> fields;
  int16_t field_end;
  uint64_t fused;
  uint64_t kernel_bytes;
  uint64_t passed = 0;  // iterations passed over in pieces made ahead
};

struct LoopRun {
  std::string script;  // lays out its fields first
};

// A SetText statement that puts the bytes (no NUL among them) into the field.
std::string set_text(const std::string& field, std::string_view bytes) {
  std::string statement = "    SetText " + field + "=\"";
  for (unsigned char c : bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    statement += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
  }
  return statement + "\\0\n";
}

Outcome run_once(const LoopRun& setup, const std::string& input, bool fused, bool sums = false) {
  FileRun run(setup.script, {}, input);
  run.m.fast_paths = fused;
  if (sums) run.m.io->sums = std::make_unique<PieceSums>();
  run.run();
  Outcome o;
  o.out = run.dir.read("out");
  o.counters.assign(run.m.counters.begin(), run.m.counters.end());
  o.fields.assign(run.m.code_buffer.begin() + field_pool_start(run.m), run.m.code_buffer.end());
  o.field_end = run.m.io->field_end;
  o.fused = run.m.fast->fused.iterations;
  o.kernel_bytes = run.m.fast->fused.kernel_bytes;
  return o;
}

// Compares the fused run with the statements' run; the fused run's outcome is returned.
Outcome expect_same(const LoopRun& setup, const std::string& input, const std::string& why, bool sums = false) {
  const Outcome fused = run_once(setup, input, true, sums);
  const Outcome plain = run_once(setup, input, false, sums);
  EXPECT_GT(fused.fused, 0u) << why << ": nothing was fused";
  EXPECT_EQ(plain.fused, 0u) << why;
  EXPECT_TRUE(fused.out == plain.out) << why << ": output " << fused.out.size() << " bytes, statements give "
                                      << plain.out.size();
  for (size_t i = 0; i < fused.counters.size(); ++i) {
    EXPECT_EQ(fused.counters[i], plain.counters[i]) << why << ": counter " << i + 1;
  }
  size_t differ = 0;
  while (differ < fused.fields.size() && fused.fields[differ] == plain.fields[differ]) ++differ;
  EXPECT_EQ(differ, fused.fields.size()) << why << ": the field pool differs at byte " << differ;
  EXPECT_EQ(fused.field_end, plain.field_end) << why;
  return fused;
}

// Lines from an alphabet, ends chosen at random among `ends`, lengths up to `longest`.
std::string lines(unsigned seed, size_t size, std::vector<std::string> ends, size_t longest,
                  std::string alphabet = "abcdefgh ") {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    size_t n = rng() % (longest + 1);
    for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    s += ends[rng() % ends.size()];
  }
  s.resize(size);
  return s;
}

std::string random_bytes(unsigned seed, size_t size) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string without_ctrl_z(std::string s) {
  for (char& c : s) {
    if (c == '\x1a') c = 'z';
  }
  return s;
}

// The reading modes of the line way: a DOS text's (a line ends at CR, LF or CR LF; 1A ends the
// input, and the ignored pair holds a byte that never reaches the test), and a text's as Unix has
// it (a line ends at LF alone; 1A is data and no byte is dropped).
constexpr const char* kDosLines = "    SetDelimiters {0D},{0A}\n    SetIgnored {1A},{1A}\n";
constexpr const char* kUnixLines = "    KeepCtrlZ\n    SetDelimiters {0A},{0A}\n    ClearIgnored\n";

TEST(FusedLoops, LineModeLeavesWhatTheStatementsLeave) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast paths: there is nothing to compare";
  struct Row {
    const char* why;
    int count;      // lines a piece
    bool level7;    // 8-bit to 7-bit conversion
    std::string input;
    const char* nul = "00";  // what ReadText stores for a NUL
    const char* modes = kDosLines;
  } rows[] = {
      {"LF lines, pieces ending mid-buffer", 7, false, lines(1, 100000, {"\n"}, 90)},
      {"CR LF lines: the LF after a CR is no line", 5, false, lines(2, 100000, {"\r\n"}, 90)},
      {"lone CRs end lines and get CR LF", 3, false, lines(3, 50000, {"\r"}, 60)},
      {"mixed ends and empty lines", 4, false, lines(4, 100000, {"\n", "\r\n", "\r", "\n\n", "\r\r\n"}, 40)},
      {"a line end in every piece", 1, false, lines(5, 40000, {"\n", "\r\n"}, 30)},
      {"lines longer than field 1 come in parts", 3, false, lines(6, 100000, {"\n", "\r\n"}, 700)},
      {"lines of exactly the field's size", 2, false, lines(7, 60000, {"\n"}, 0, "") + std::string(200, 'x') + "\n" +
                                                          std::string(199, 'y') + "\n" + std::string(201, 'z') + "\n"},
      {"NUL and high bytes among the lines", 6, false,
       lines(8, 100000, {"\n", "\r\n"}, 80, std::string("abc\0\x9a\xff", 6))},
      {"NUL bytes stored as 80", 6, false, lines(8, 100000, {"\n", "\r\n"}, 80, std::string("abc\0\x9a\xff", 6)), "80"},
      {"NUL and 80 bytes at level 7", 6, true, lines(14, 100000, {"\n", "\r\n"}, 80, std::string("ab\0\x80", 4))},
      {"pieces that end at a CR LF, at the end of the input", 4, false, lines(15, 1000, {"\r\n"}, 0, "") },
      {"a Ctrl-Z ends the input", 6, false, lines(12, 70000, {"\n"}, 80) + "\x1a" + lines(13, 100, {"\n"}, 80)},
      {"high bytes at level 7", 6, true, lines(9, 100000, {"\n", "\r\n"}, 80, "ab\xe1\x9a\x8d\x8a")},
      {"a last line without its end", 10, false, lines(10, 99999, {"\n"}, 50) + "tail"},
      {"random bytes", 9, false, random_bytes(11, 100000)},
      {"a Unix text: Ctrl-Z, CR and NUL bytes of LF lines", 6, false,
       lines(16, 100000, {"\n", "\r\n", "\x1a\n"}, 80, std::string("a\x1a\r\0\x9a", 5)), "00", kUnixLines},
      {"a Unix text at level 7: 9A is 1A, 8A ends a line", 6, true,
       lines(17, 100000, {"\n", "\x8a"}, 80, "a\x1a\x9a\r\x8d"), "00", kUnixLines},
      {"random bytes as a Unix text", 9, false, random_bytes(18, 100000), "00", kUnixLines},
  };
  for (const Variant& variant : kVariants) {
    for (const Row& row : rows) {
      const Values& v = variant.lines;
      LoopRun setup;
      setup.script = variant.before + define_fields(v, 1, {{"line", 200}}) +
                     (row.level7 ? "    SetLevel 7\n    SetIgnored {9A},{9A}\n" : "    SetLevel 8\n") +
                     "    StoreNulAs {" + row.nul + "}\n" +
                     fill(std::string(row.modes) +
                          "    SetCounter {$last_end}=-1\n"
                          "    SetCounter {$piece_end}=0\n"
                          "{$next_piece}: SetCounter {$count}=" + std::to_string(row.count) + "\n" + boundary("line"),
                          v) +
                     loop_statements("lines", v) + "64: Stop\n";
      expect_same(setup, row.input, std::string(variant.why) + ", " + row.why);
    }
  }
}

// The line way over pieces that threads copy ahead (io/pieces_ahead.h), where the loop passes
// over all lines of a piece but its last at once: the frame stops at each piece's end, and
// the test closes it and opens the next, BIG.001 on, as the splitting script names them. The
// pieces, and at each piece's end every counter and the field pool, come out as the
// statements leave them, run with one thread; the rows that must pass over lines do. *pieces:
// each piece's name and bytes, then the field pool and the counters as its end left them.
Outcome run_in_pieces(const std::string& script, const std::string& input, bool fused, std::string* pieces) {
  FileRun run(script, {}, input);
  Machine& m = run.m;
  m.fast_paths = fused;
  m.io->ahead.jobs = fused ? 4 : 1;
  EXPECT_TRUE(open_run_input(m, run.dir.file("in")));
  // Counter 197 (index 196) is set at the end of the input.
  for (int piece = 1; piece < 1000 && m.counter_at(196) == 0; ++piece) {
    const std::string name = "BIG." + std::string(piece < 10 ? "00" : piece < 100 ? "0" : "") + std::to_string(piece);
    EXPECT_EQ(open_for_writing(m, m.io->fo, run.dir.file(name), true), "") << name;
    testing::run_here(m);
    stream_close(m, m.io->fo);
    *pieces += name + ": " + run.dir.read(name) + "\n";
    pieces->append(m.code_buffer.begin() + field_pool_start(m), m.code_buffer.end());
    for (const int32_t c : m.counters) *pieces += std::to_string(c) + ",";
  }
  end_pieces_ahead(m);
  close_run_files(m);
  Outcome o;
  o.counters.assign(m.counters.begin(), m.counters.end());
  o.fields.assign(m.code_buffer.begin() + field_pool_start(m), m.code_buffer.end());
  o.field_end = m.io->field_end;
  o.fused = m.fast->fused.iterations;
  o.passed = m.fast->fused.passed;
  return o;
}

TEST(FusedLoops, LinesOfPiecesMadeAheadArePassedOverAsTheStatementsReadThem) {
  if (!kFastPaths || !platform::span_copies_available()) GTEST_SKIP() << "no pieces made ahead here";
  // Lines of one length: each piece a span as long as the first.
  const auto even = [](size_t count, const std::string& end, char letter) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += std::string(80 - end.size(), static_cast<char>(letter + i % 20)) + end;
    return text;
  };
  struct Row {
    const char* why;
    std::string input;
    bool passes;  // whether lines are passed over
    const char* modes = kDosLines;
    const char* nul = "00";  // what ReadText stores for a NUL
  } rows[] = {
      {"LF lines of one length", even(20000, "\n", 'a'), true},
      {"CR LF lines of one length: the LF after each CR read as a line of its own", even(20000, "\r\n", 'a'), true},
      {"LF lines of many lengths: older, longer lines show in the field past the newer's NUL",
       lines(1, 1600000, {"\n"}, 150), true},
      {"CR LF lines of many lengths, empty ones among them", lines(2, 1600000, {"\r\n", "\r\n\r\n"}, 190), true},
      {"LF and CR LF lines mixed: each piece is read", lines(3, 1600000, {"\n", "\r\n"}, 150), false},
      {"lone CRs among the lines, which the loop completes with LF", lines(4, 1600000, {"\n", "\r"}, 150), false},
      {"a line longer than the field in each piece", lines(5, 1600000, {"\n"}, 150) + std::string(300, 'x') + "\n", true},
      {"a Unix text: a CR is a byte of its line", lines(6, 1600000, {"\n", "\r\n"}, 150), true, kUnixLines},
      {"NUL bytes in every piece, which the text path stores as 80", lines(7, 1600000, {"\n"}, 150, std::string("ab\0", 3)),
       false, kDosLines, "80"},
  };
  const Values& v = kLines;
  for (const Row& row : rows) {
    const std::string script =
        "    IfCounter 199=\"1\\0,@77\n" + define_fields(v, 1, {{"line", 200}}) + "    SetLevel 8\n" +
        "    StoreNulAs {" + row.nul + "}\n" +
        fill(std::string(row.modes) +
                 "    SetCounter {$last_end}=-1\n"
                 "    SetCounter {$piece_end}=0\n"
                 "    SetCounter 199=1\n"
                 "77: SetCounter {$count}=4000\n" + boundary("line"),
             v) +
        loop_statements("lines", v) + fill("{$next_piece}: Stop\n", v) + "64: SetCounter 197=1\n    Stop\n";
    std::string fused_pieces;
    std::string plain_pieces;
    const Outcome fused = run_in_pieces(script, row.input, true, &fused_pieces);
    const Outcome plain = run_in_pieces(script, row.input, false, &plain_pieces);
    EXPECT_GT(fused.fused, 0u) << row.why << ": nothing was fused";
    EXPECT_EQ(fused.passed > 0, row.passes) << row.why << ": " << fused.passed << " lines passed over";
    EXPECT_TRUE(fused_pieces == plain_pieces) << row.why;
    EXPECT_EQ(fused.counters, plain.counters) << row.why;
    size_t differ = 0;
    while (differ < fused.fields.size() && fused.fields[differ] == plain.fields[differ]) ++differ;
    EXPECT_EQ(differ, fused.fields.size()) << row.why << ": the field pool differs at byte " << differ;
    EXPECT_EQ(fused.field_end, plain.field_end) << row.why;
  }
}

TEST(FusedLoops, RecordModeLeavesWhatTheStatementsLeave) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast paths: there is nothing to compare";
  struct Row {
    const char* why;
    uint16_t length;    // record length: field 1's capacity
    int count;          // records a piece
    const char* after;  // field 7: what follows each record
    std::string input;
    bool nul_ends = false;  // a NUL ends a record early (stored as 80 otherwise kept)
    bool unix_text = false;  // 1A is data, and only LF is dropped
  } rows[] = {
      {"records of 100 with CR LF", 100, 7, "\r\n", lines(1, 100000, {""}, 1000)},
      {"records of 1 without an end", 1, 1000, "", lines(2, 50000, {""}, 1000)},
      {"records across the buffer's end", 333, 2, "\r\n", lines(3, 100000, {""}, 1000)},
      {"ignored LF and NUL delimiters inside records", 50, 5, "", lines(4, 100000, {"\n", std::string(1, '\0')}, 120),
       true},
      {"ignored LF and NUL bytes inside records", 50, 5, "", lines(4, 100000, {"\n", std::string(1, '\0')}, 120)},
      {"records that end where a piece does, LF after them", 10, 5, "\r\n", lines(7, 1000, {""}, 1000) + "\n\n"},
      {"Ctrl-Z ends the records", 64, 3, "", lines(5, 30000, {""}, 1000) + "\x1a" + "after"},
      {"random bytes but Ctrl-Z", 20, 4, "\r\n", without_ctrl_z(random_bytes(6, 100000))},
      {"random bytes as a Unix text, Ctrl-Z among them", 20, 4, "\r\n", random_bytes(19, 100000), false, true},
  };
  for (const Variant& variant : kVariants) {
    for (const Row& row : rows) {
      const Values& v = variant.records;
      LoopRun setup;
      setup.script = variant.before + define_fields(v, 7, {{"line", row.length}, {"record_end", 80}}) +
                     std::string(row.unix_text ? "    SetLevel 8\n    KeepCtrlZ\n    SetIgnored {0A},{0A}\n"
                                               : "    SetLevel 8\n    SetIgnored {0A},{1A}\n") +
                     (row.nul_ends ? "    SetDelimiters {00}\n    StoreNulAs {80}\n"
                                   : "    SetDelimiters {0A},{0A}\n    StoreNulAs {00}\n") +
                     fill(set_text("{$record_end}", row.after) + "{$next_piece}: SetCounter {$count}=" +
                              std::to_string(row.count) + "\n" + boundary("line"),
                          v) +
                     loop_statements("records", v) + "64: Stop\n";
      expect_same(setup, row.input, std::string(variant.why) + ", " + row.why);
    }
  }
}

TEST(FusedLoops, TheMatchWayLeavesWhatTheStatementsLeave) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast paths: there is nothing to compare";
  // Break strings near the 24000-byte blocks' ends and across them.
  std::string straddling = lines(1, 200000, {""}, 1000, "ab");
  for (size_t at : {23998u, 24001u, 47999u, 71990u, 143800u}) straddling.replace(at, 3, "XYZ");
  struct Row {
    const char* why;
    const char* kind;
    const char* pattern;
    int every;  // occurrences a piece
    std::string input;
    int nul_at = 0;  // where a NUL byte replaces the pattern's byte (from 1), its length kept
  } rows[] = {
      {"kind 2 on LF lines", "2", "\n", 100, lines(1, 300000, {"\n"}, 90)},
      {"kind 1 on LF lines", "1", "\n", 3, lines(2, 300000, {"\n"}, 90)},
      {"kind 3 on CR LF lines", "3", "\r\n", 7, lines(3, 300000, {"\r\n"}, 90)},
      {"every occurrence a piece", "2", "\n", 1, lines(4, 100000, {"\n"}, 200)},
      {"rare occurrences: blocks without one", "2", "MARK", 1, lines(5, 300000, {"\n", "\nMARK"}, 30000)},
      {"occurrences across block ends", "1", "XYZ", 1, straddling},
      {"NUL bytes among the lines", "2", "\n", 5, lines(7, 300000, {"\n", std::string(1, '\0')}, 500)},
      {"NUL bytes before every occurrence", "1", "MARK", 1, lines(9, 300000, {std::string("\0MARK", 5)}, 3000)},
      {"the input ends with a breaking occurrence", "3", "MARK", 2, lines(10, 100000, {"MARK"}, 20000) + "MARK"},
      {"a break string holding NUL", "1", "M?RK", 2, lines(11, 300000, {std::string("M\0RK", 4), "M"}, 3000), 2},
      {"random bytes, a two-byte string", "3", "\xa7\x01", 2, random_bytes(8, 300000)},
  };
  for (const Variant& variant : kVariants) {
    for (const Row& row : rows) {
      const Values& v = variant.match;
      LoopRun setup;
      setup.script = variant.before +
                     define_fields(v, 11, {{"block", 24000}, {"after_byte", 1}, {"kind", 80}, {"break_string", 80}}) +
                     fill(set_text("{$kind}", row.kind) + set_text("{$break_string}", row.pattern) +
                              "    GetLength {$break_string},{$break_length}\n" +
                              (row.nul_at > 0 ? "    SetCounter 100=0\n    PutCharCode 100,(" +
                                                    std::to_string(row.nul_at) + "){$break_string}\n"
                                              : std::string()) +
                              "    SetCounter 60=" + std::to_string(row.every) + "\n"
                              "    SetCounter {$left}=#60\n",
                          v) +
                     loop_statements("match", v) +
                     fill("{$next_piece}: SetCounter {$left}=#60\n" + boundary("block") +
                              "    Return\n"
                              "{$last_block}: WriteBlock (#50){$block}\n"
                              "    Stop\n"
                              "64: Stop\n",
                          v);
      expect_same(setup, row.input, std::string(variant.why) + ", " + row.why);
    }
  }
}

// The match way over pieces that threads copy ahead, where the loop passes over a piece's
// blocks up to the one that holds its last occurrence at once: the frame names and opens the
// pieces as the splitting script does (BIG.001 on, in the test's directory) and folds, at each
// piece's end, the counters the loop leaves and its block field's bytes into counters; the
// pieces and the engine's state at the end come out as the statements leave them with one
// thread, and the rows that must pass over blocks do.
TEST(FusedLoops, BlocksOfPiecesMadeAheadArePassedOverAsTheStatementsReadThem) {
  if (!kFastPaths || !platform::span_copies_available()) GTEST_SKIP() << "no pieces made ahead here";
  // Lines of one length: the pieces of a count of them are spans of one length.
  std::string even;
  for (int i = 0; i < 30000; ++i) even += std::string(79, static_cast<char>('a' + i % 23)) + "\n";
  std::string marked = even;  // a marker every 4000 lines
  for (size_t at = 4000 * 80; at < marked.size(); at += 4000 * 80) marked.replace(at, 4, "MARK");
  std::string far = even;  // markers 2 MB apart: many blocks without one
  for (size_t at = 25000 * 80; at < far.size(); at += 25000 * 80) far.replace(at, 4, "MARK");
  struct Row {
    const char* why;
    const char* kind;
    const char* pattern;
    int every;
    std::string input;
    bool passes;
  } rows[] = {
      {"LF ending every 4000th line's piece", "2", "\n", 4000, even, true},
      {"a marker starting each piece", "1", "MARK", 1, marked, true},
      {"a marker ending each second piece, blocks without one between", "2", "MARK", 2, marked + far, true},
      {"a marker dropped at each break: the pieces are no spans", "3", "MARK", 1, marked, false},
      {"a break string longer than the bytes a block keeps back", "2",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1, even, false},
  };
  // The frame's fields: the names' stem, the piece's number, its name.
  const Values v = with(kMatch, {{"stem", "12"}, {"number", "13"}, {"name", "14"}});
  for (const Row& row : rows) {
    const std::string script =
        define_fields(v, 14, {{"block", 24000}, {"after_byte", 1}, {"kind", 80}, {"break_string", 120}, {"stem", 200},
                              {"number", 3}, {"name", 250}}) +
        "    SetPadChar 0\n" +
        fill(set_text("{$kind}", row.kind) + set_text("{$break_string}", row.pattern) + set_text("{$stem}", "BIG.") +
                 "    GetLength {$break_string},{$break_length}\n"
                 "    SetCounter 60=" + std::to_string(row.every) + "\n"
                 "    SetCounter 190=1\n"
                 "    Gosub @{$next_piece}\n",
             v) +
        loop_statements("match", v) +
        fill("{$next_piece}: SetCounter {$left}=#60\n" + boundary("block") +
                 "    Calculate 180+{$found}=180\n"
                 "    Calculate 181+{$after}=181\n"
                 "    Calculate 182+{$start}=182\n"
                 "    NumberToText 190,{$number}\n"
                 "    PadLeft {$number}\n"
                 "    Copy {$stem},{$name}\n"
                 "    Append {$number},{$name}\n"
                 "    OpenOutput {$name}\n"
                 "    Increment 190\n"
                 "    Return\n"
                 "{$last_block}: WriteBlock (#50){$block}\n"
                 "    Stop\n"
                 "64: Stop\n",
             v);
    Outcome outcome[2];
    std::string pieces[2];
    for (const bool fused : {true, false}) {
      FileRun run(script, {}, row.input);
      Machine& m = run.m;
      m.fast_paths = fused;
      m.io->ahead.jobs = fused ? 4 : 1;
      // The pieces are named in the test's directory.
      const std::filesystem::path before = std::filesystem::current_path();
      std::filesystem::current_path(run.dir.path());
      run.run();
      end_pieces_ahead(m);
      std::filesystem::current_path(before);
      for (const std::string& name : run.dir.list()) pieces[fused] += name + ": " + run.dir.read(name) + "\n";
      Outcome& o = outcome[fused];
      o.counters.assign(m.counters.begin(), m.counters.end());
      o.fields.assign(m.code_buffer.begin() + field_pool_start(m), m.code_buffer.end());
      o.field_end = m.io->field_end;
      o.fused = m.fast->fused.iterations;
      o.passed = m.fast->fused.passed;
    }
    EXPECT_GT(outcome[1].fused, 0u) << row.why << ": nothing was fused";
    EXPECT_EQ(outcome[1].passed > 0, row.passes) << row.why << ": " << outcome[1].passed << " iterations passed over";
    EXPECT_TRUE(pieces[1] == pieces[0]) << row.why;
    EXPECT_EQ(outcome[1].counters, outcome[0].counters) << row.why;
    size_t differ = 0;
    while (differ < outcome[1].fields.size() && outcome[1].fields[differ] == outcome[0].fields[differ]) ++differ;
    EXPECT_EQ(differ, outcome[1].fields.size()) << row.why << ": the field pool differs at byte " << differ;
  }
}

// Whether this host copies between two files inside its kernel at all (Windows does not).
bool host_copies_in_kernel() {
  testing::TempDir dir;
  dir.write("in", "x");
  dir.write("out", "");
  const int from = platform::open_file(dir.file("in"), platform::OpenMode::kRead);
  const int to = platform::open_file(dir.file("out"), platform::OpenMode::kWriteCreate);
  uint64_t copied = 0;
  const bool copies = platform::copy_in_kernel(from, 0, to, 1, &copied) == platform::CopyFailure::kNone;
  platform::close_file(from);
  platform::close_file(to);
  return copies;
}

// The size way: the piece's full blocks, the rest of it from one more block, the input put
// back after it. Long runs of blocks are copied inside the kernel; field 1, counter 1 and the
// positions must still come out as the statements leave them.
TEST(FusedLoops, TheSizeWayLeavesWhatTheStatementsLeave) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast paths: there is nothing to compare";
  struct Row {
    const char* why;
    int size;       // bytes a piece
    bool kernel;    // whether blocks are to go inside the kernel
    bool sums;      // a checksum list is taken of what is written
    std::string input;
  } rows[] = {
      {"pieces of a block and a byte", 24001, false, false, random_bytes(1, 100000)},
      {"pieces of a few blocks, through the process", 100000, false, false, random_bytes(2, 450000)},
      {"pieces of many blocks, inside the kernel", 250000, true, false, random_bytes(3, 1100000)},
      {"pieces of whole blocks ending at the end of the input", 24000 * 12, true, false, random_bytes(4, 24000 * 36)},
      {"the input ends inside a run of blocks", 1000000, true, false, random_bytes(5, 1300000)},
      {"the input ends one block after a run", 24000 * 20, true, false, random_bytes(6, 24000 * 30 + 24000)},
      {"the input ends a byte into the block after a run", 24000 * 20, true, false, random_bytes(7, 24000 * 10 + 1)},
      {"an input shorter than a block", 500000, false, false, random_bytes(9, 23999)},
      {"with a checksum list, every byte through the process", 250000, false, true, random_bytes(8, 1100000)},
  };
  const bool kernel_copies = host_copies_in_kernel();
  for (const Variant& variant : kVariants) {
    for (const Row& row : rows) {
      // Calculate's remainder goes to the counter after the quotient's.
      const Values v = with(variant.size, {{"rest_bytes", std::to_string(std::stoi(variant.size.at("left")) + 1)}});
      const std::string why = std::string(variant.why) + ", " + row.why;
      LoopRun setup;
      setup.script = variant.before + define_fields(v, 7, {{"block", 24000}}) +
                     fill("16: Gosub @17\n"
                          "    SetCounter 2=" + std::to_string(row.size) + "\n" +
                              "    Calculate 2/\"24000\\0={$left}\n",
                          v) +
                     loop_statements("size", v) +
                     fill("{$rest}: IfCounter {$rest_bytes}^<50,@21\n"
                          "    WriteBlock (#{$rest_bytes}){$block}\n"
                          "    Calculate {$start}+{$rest_bytes}={$start}\n"
                          "    SetPosition {$start}\n"
                          "    Goto @16\n"
                          "17: Increment 49\n" + boundary("block") +
                              "    Return\n"
                              "21: WriteBlock (#50){$block}\n"
                              "    Stop\n"
                              "64: Stop\n",
                          v);
      const Outcome fused = expect_same(setup, row.input, why, row.sums);
      if (row.kernel && kernel_copies) {
        EXPECT_GT(fused.kernel_bytes, 0u) << why << ": no block went inside the kernel";
      } else {
        EXPECT_EQ(fused.kernel_bytes, 0u) << why;
      }
    }
  }
}

// Whether the loop's statements, edited, are found as the loop where the first of them is.
bool fuses(const std::string& loop, const Values& values, const std::string& from, const std::string& to) {
  // One blank between a statement's parts, as the edits write them.
  std::string script;
  for (const char c : loop_statements(loop, values)) {
    if (c != ' ' || script.empty() || script.back() != ' ') script += c;
  }
  if (!from.empty()) {
    const size_t at = script.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) script.replace(at, from.size(), to);
  }
  FullMachine m;
  testing::assemble(m, script);
  find_fused_loops(m);
  return m.fast->fused.at(m.labels[static_cast<size_t>(std::stoi(values.at("top")))]) != LoopShape::kNone;
}

// A loop whose statements mean anything else than the pattern's is not fused, even where only
// one byte or one register differs; the same loop unchanged is.
TEST(FusedLoops, OnlyTheLoopsOfThePatternsAreFound) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast paths: nothing is fused";
  struct Row {
    const char* why;
    const char* loop;
    Values values;
    std::string from, to;  // an edit of the loop's statements
    bool fused = false;
  } rows[] = {
      {"the size loop as it is", "size", kSize, "", "", true},
      {"the left counter tested for 1, not 0", "size", kSize, "IfCounter 3=\"0", "IfCounter 3=\"1"},
      {"the left counter counted up", "size", kSize, "Decrement 3\n", "Increment 3\n"},
      {"the left counter is the guard's", "size", with(kSize, {{"left", "45"}}), "", ""},
      {"the left counter is ReadBlock's count", "size", with(kSize, {{"left", "50"}}), "", ""},
      {"the block read into another field than it is written from", "size", kSize, "ReadBlock 1", "ReadBlock 2"},
      {"the top label on the statement after the loop's first", "size", kSize, "19: GetPosition 1\n ReadBlock 1",
       " GetPosition 1\n19: ReadBlock 1"},
      {"the match loop as it is", "match", kMatch, "", "", true},
      {"all but 100 bytes written of a block without the string", "match", kMatch, "WriteBlock (23920)1",
       "WriteBlock (23900)1"},
      {"kind 3 tested for another text", "match", kMatch, "IfString 6=\"3", "IfString 6=\"4"},
      {"the kind field is the break string's", "match", with(kMatch, {{"kind", "7"}}), "", ""},
      {"the line loop as it is", "lines", kLines, "", "", true},
      {"the line end kept in another counter than the one tested", "lines", kLines, "SetCounter 82=#81",
       "SetCounter 82=#84"},
      {"a lone CR written with LF", "lines", kLines, "WriteText 1,\"\\r\\n", "WriteText 1,\"\\n"},
      {"the piece's full test not where the count goes on", "lines", kLines, "110: PeekByte 97\n", "PeekByte 97\n110: "},
      {"the record loop as it is", "records", kRecords, "", "", true},
      {"records counted without the end test", "records", kRecords, "Decrement ^2", "Decrement 2"},
      {"the record end is the record itself", "records", with(kRecords, {{"record_end", "1"}}), "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fuses(row.loop, row.values, row.from, row.to), row.fused) << row.why;
  }
}

// The splitting script holds each loop once, as the patterns write it: an edit of the script
// that unfused one would show here.
TEST(FusedLoops, TheSplittingScriptHoldsEachLoop) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast paths: nothing is fused";
  FullMachine m;
  testing::assemble(m, read_text(HEWCUT_SOURCE_DIR "/script/split.hws"));
  find_fused_loops(m);
  for (const LoopShape shape : {LoopShape::kLines, LoopShape::kRecords, LoopShape::kMatch, LoopShape::kSize}) {
    int found = 0;
    for (const FoundLoop& loop : m.fast->fused.found) found += loop.shape == shape ? 1 : 0;
    EXPECT_EQ(found, 1) << "loop shape " << static_cast<int>(shape);
  }
}

}  // namespace
}  // namespace hewcut
