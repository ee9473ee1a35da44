// The fused loops against the statements they stand for: each loop of the splitting script,
// with a small frame around it, run over one input twice, fused and statement by statement;
// the output file, every counter and every byte of the field pool must come out the same, and
// the fused run must have fused. The frame records the input's position and field 1 at every
// piece boundary, so that a loop leaving at the wrong place or with the wrong bytes shows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fast/fused_loops.h"
#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "io/piece_sums.h"
#include "io/stream.h"
#include "platform/copy.h"
#include "platform/file.h"
#include "registers/fields.h"
#include "tests/test_support.h"

namespace hewcut {
namespace {

using testing::FileRun;

// What the frames do at a piece boundary: count it, and fold the input's position, the last
// line end and field 1's length into counters 94 to 96.
constexpr char kBoundary[] =
    "    Increment 91\n"
    "    GetPosition 92\n"
    "    Calculate 94+92=94\n"
    "    GetEndByte 93\n"
    "    Calculate 95+93=95\n"
    "    GetLength 1,92\n"
    "    Calculate 96+92=96\n";

constexpr char kLineLoop[] =
    "42: ReadText 1\n"
    "    GetEndByte 81\n"
    "    IfCounter 81=\"-1\\0,@80\n"
    "    IfCounter 81=\"10\\0,@81\n"
    "    SetCounter 83=13\n"
    "    TakeText 1,98\n"
    "    WriteText 1,\"\\r\\n\\0\n"
    "82: SetCounter 82=#81\n"
    "    Decrement ^2,@42\n"
    "110: PeekByte 97\n"
    "    IfCounter 97=\"10\\0&82=\"13\\0,@111\n"
    "    IfCounter 97=\"-1\\0,@42\n"
    "    Goto @41\n"
    "80: TakeText 1,98\n"
    "    SetCounter 82=-1\n"
    "    Goto @42\n"
    "81: TakeText 1,98\n"
    "    IfCounter 98=\"0\\0&82=\"13\\0,@83\n"
    "    WriteText \"\\n\\0\n"
    "    SetCounter 83=10\n"
    "    Goto @82\n"
    "83: SetCounter 82=10\n"
    "    Goto @42\n"
    "111: ReadText 1\n"
    "    SetCounter 82=10\n"
    "    Goto @110\n";

constexpr char kRecordLoop[] =
    "65: ReadText 1\n"
    "    TakeText 1,98\n"
    "    WriteText 1,7\n"
    "    Decrement ^2,@65\n"
    "    PeekByte 97\n"
    "    IfCounter 97=\"-1\\0,@65\n"
    "    Goto @63\n";

constexpr char kMatchLoop[] =
    "29: GetPosition 1\n"
    "    ReadBlock 1\n"
    "    Increment 50\n"
    "    PutCharCode 20,(#50)1\n"
    "    Decrement 50\n"
    "    Find 1,7,48\n"
    "    FindBlock (#50)1,(#40)7,48\n"
    "    IfCounter 48>\"0\\0,@30\n"
    "    IfCounter 50<\"24000\\0,@21\n"
    "    WriteBlock (23920)1\n"
    "    GetPosition 1\n"
    "    Calculate 1-\"80\\0=1\n"
    "    SetPosition 1\n"
    "    Goto @29\n"
    "30: IfString 6=\"2\\0,@31\n"
    "    IfString 6=\"3\\0,@33\n"
    "    Decrement 48\n"
    "    WriteBlock (#48)1\n"
    "    Decrement 61,{Gosub}@17\n"
    "    WriteBlock (#40)7\n"
    "    Calculate 1+48=1\n"
    "    Calculate 1+40=1\n"
    "    SetPosition 1\n"
    "    Goto @29\n"
    "31: Calculate 48+40=48\n"
    "    Decrement 48\n"
    "    WriteBlock (#48)1\n"
    "    Calculate 1+48=122\n"
    "    IfCounter 61=\"1\\0,{SetPosition}122\n"
    "    IfCounter 61=\"1\\0,{ReadBlock}11\n"
    "    Decrement 61,{Gosub}@17\n"
    "    Calculate 1+48=1\n"
    "    SetPosition 1\n"
    "    Goto @29\n"
    "33: Decrement 48\n"
    "    WriteBlock (#48)1\n"
    "    Calculate 1+48=122\n"
    "    Calculate 122+40=122\n"
    "    IfCounter 61=\"1\\0,{SetPosition}122\n"
    "    IfCounter 61=\"1\\0,{ReadBlock}11\n"
    "    Decrement 61,{Gosub}@17\n"
    "    Calculate 48+40=48\n"
    "    Calculate 1+48=1\n"
    "    SetPosition 1\n"
    "    Goto @29\n";

constexpr char kSizeLoop[] =
    "19: GetPosition 1\n"
    "    ReadBlock 1\n"
    "    Increment 50\n"
    "    PutCharCode 45,(#50)1\n"
    "    Decrement 50\n"
    "    IfCounter 3=\"0\\0,@20\n"
    "    WriteBlock (#50)1\n"
    "    Decrement 3\n"
    "    Goto @19\n";

struct Outcome {
  std::string out;
  std::vector<int32_t> counters;
  std::vector<uint8_t> fields;
  int16_t field_end;
  uint64_t fused;
  uint64_t kernel_bytes;
};

struct LoopRun {
  std::string script;  // lays out its fields first
};

// A SetText statement that puts the bytes (no NUL among them) into the field.
std::string set_text(int field, std::string_view bytes) {
  std::string statement = "    SetText " + std::to_string(field) + "=\"";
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

TEST(FusedLoops, LineModeLeavesWhatTheStatementsLeave) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast paths: there is nothing to compare";
  struct Row {
    const char* why;
    int count;      // lines a piece
    bool level7;    // 8-bit to 7-bit conversion
    std::string input;
    const char* nul = "00";  // what ReadText stores for a NUL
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
  };
  for (const Row& row : rows) {
    LoopRun setup;
    setup.script = std::string("    DefineFields 200\n") +
                   (row.level7 ? "    SetLevel 7\n    SetIgnored {9A},{9A}\n" : "    SetLevel 8\n") +
                   "    StoreNulAs {" + row.nul + "}\n" +
                   "    SetDelimiters {0D},{0A}\n"
                   "    SetIgnored {1A},{1A}\n"
                   "    SetCounter 82=-1\n"
                   "    SetCounter 83=0\n"
                   "41: SetCounter 2=" + std::to_string(row.count) + "\n" + kBoundary + kLineLoop +
                   "64: Stop\n";
    expect_same(setup, row.input, row.why);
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
  };
  for (const Row& row : rows) {
    LoopRun setup;
    setup.script = "    DefineFields " + std::to_string(row.length) + ",80,80,80,80,80,80\n" +
                   std::string(
                       "    SetLevel 8\n"
                       "    SetIgnored {0A},{1A}\n") +
                   (row.nul_ends ? "    SetDelimiters {00}\n    StoreNulAs {80}\n"
                                 : "    SetDelimiters {0A},{0A}\n    StoreNulAs {00}\n") +
                   set_text(7, row.after) + "63: SetCounter 2=" + std::to_string(row.count) + "\n" + kBoundary + kRecordLoop +
                   "64: Stop\n";
    expect_same(setup, row.input, row.why);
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
  for (const Row& row : rows) {
    LoopRun setup;
    setup.script = std::string(
                       "    DefineFields 24000,80,80,80,80,80,80,80,1,1,1\n") +
                   set_text(6, row.kind) + set_text(7, row.pattern) +
                   std::string("    GetLength 7,40\n") +
                   (row.nul_at > 0 ? "    SetCounter 100=0\n    PutCharCode 100,(" + std::to_string(row.nul_at) + ")7\n"
                                   : std::string()) +
                   "    SetCounter 60=" + std::to_string(row.every) + "\n"
                   "    SetCounter 61=#60\n" + kMatchLoop +
                   "17: SetCounter 61=#60\n" + kBoundary +
                   "    Return\n"
                   "21: WriteBlock (#50)1\n"
                   "    Stop\n"
                   "64: Stop\n";
    expect_same(setup, row.input, row.why);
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
  for (const Row& row : rows) {
    LoopRun setup;
    setup.script = std::string("    DefineFields 24000,80,80,80,80,80,80\n") +
                   "16: Gosub @17\n"
                   "    SetCounter 2=" + std::to_string(row.size) + "\n" +
                   "    Calculate 2/\"24000\\0=3\n" + kSizeLoop +
                   "20: IfCounter 4^<50,@21\n"
                   "    WriteBlock (#4)1\n"
                   "    Calculate 1+4=1\n"
                   "    SetPosition 1\n"
                   "    Goto @16\n"
                   "17: Increment 49\n" + kBoundary +
                   "    Return\n"
                   "21: WriteBlock (#50)1\n"
                   "    Stop\n"
                   "64: Stop\n";
    const Outcome fused = expect_same(setup, row.input, row.why, row.sums);
    if (row.kernel && host_copies_in_kernel()) {
      EXPECT_GT(fused.kernel_bytes, 0u) << row.why << ": no block went inside the kernel";
    } else {
      EXPECT_EQ(fused.kernel_bytes, 0u) << row.why;
    }
  }
}

}  // namespace
}  // namespace hewcut
