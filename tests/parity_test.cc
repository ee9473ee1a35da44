// Recovery pieces (--parity=K), end to end: the built program splits with them and joins with
// --join in a temporary directory. Any K of the pieces and recovery pieces may be missing or
// damaged: the join gives the input back byte for byte and says which pieces it rebuilt; with
// one more it joins nothing, names them, and leaves nothing behind. The pieces on disk keep
// their own lengths, and a later split does not take an earlier one's recovery pieces for its
// own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/program_runs.h"
#include "tests/terminal_run.h"

namespace hewcut {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;
using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

Outcome hewcut(const TempDir& dir, const Args& args) { return run_program(program_path(), args, dir.path()); }

std::string piece(int number) { return testing::piece_name("BIG.", number); }
std::string recovery(int index) { return std::string("BIG.P0") + static_cast<char>('0' + index); }

// LF lines of 1 to 90 letters, so that pieces of lines have many lengths.
std::string lf_lines(size_t count, uint32_t seed) {
  std::string lf;
  for (char c : testing::crlf_lines(count, seed)) {
    if (c != '\r') lf += c;
  }
  return lf;
}

// Every regular file below the directory, by name, with its bytes (hidden names too, so that a
// temporary file left behind shows).
Files snapshot(const TempDir& dir) { return testing::regular_files_below(dir.path()); }

void lay_out(const TempDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) dir.write(name, bytes);
}

// What is done to a file of the split.
enum class Damage { kDeleted, kByteFlipped, kCutShort };

// The damaged file in `files`: gone, a byte in its middle changed (an empty one gains a byte),
// or cut to half its length (an empty one is given two bytes).
void damage(Files* files, const std::string& name, Damage how) {
  std::string& bytes = (*files)[name];
  switch (how) {
    case Damage::kDeleted:
      files->erase(name);
      return;
    case Damage::kByteFlipped:
      if (bytes.empty()) {
        bytes = "x";
      } else {
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
      }
      return;
    case Damage::kCutShort:
      bytes = bytes.empty() ? "xx" : bytes.substr(0, bytes.size() / 2);
      return;
  }
}

// Every choice of at most `most` of `names`, the smaller first.
std::vector<std::vector<std::string>> choices(const std::vector<std::string>& names, size_t most) {
  std::vector<std::vector<std::string>> all{{}};
  for (const std::string& name : names) {
    const size_t before = all.size();
    for (size_t i = 0; i < before; ++i) {
      if (all[i].size() >= most) continue;
      std::vector<std::string> with = all[i];
      with.push_back(name);
      all.push_back(with);
    }
  }
  all.erase(all.begin());  // none lost: the plain join, which the join tests cover
  return all;
}

struct Split {
  const char* what;
  std::string input;
  Args args;
  int pieces;
  int made;  // K
};

// The splits of the tables: pieces of one length and a shorter last, of many lengths, each
// with the input's header, one piece, one empty piece.
std::vector<Split> splits() {
  return {
      {"by size, the last piece shorter", pattern_bytes(25000, 5), {"-b", "7000", "--parity=2"}, 4, 2},
      {"three pieces, all three rebuilt at once", pattern_bytes(9000, 6), {"-b", "3000", "--parity=3"}, 3, 3},
      {"-n, pieces of one length", pattern_bytes(10001, 7), {"-n", "3", "--parity=1"}, 3, 1},
      {"by lines: pieces of many lengths", lf_lines(40, 8), {"-l", "7", "--parity=2"}, 6, 2},
      {"one piece", pattern_bytes(500, 9), {"-b", "1000", "--parity=1"}, 1, 1},
      {"an empty input: one empty piece", "", {"-b", "1000", "--parity=2"}, 1, 2},
      {"by lines, pieces across the code's chunks, the count not known before", lf_lines(24000, 25),
       {"-l", "7000", "--parity=2"}, 4, 2},
      {"by lines, the header on top of every piece, which the whole holds once", "name,value\n" + lf_lines(30, 10),
       {"-l", "10", "--header", "--parity=2"}, 3, 2},
  };
}

// Splits the input in a directory of its own; the files it made, the input among them.
Files split_once(const Split& s) {
  TempDir dir;
  dir.write("BIG.TXT", s.input);
  Args args = s.args;
  args.push_back("BIG.TXT");
  const Outcome run = hewcut(dir, args);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  return snapshot(dir);
}

// Any K of the pieces and recovery pieces deleted, a byte changed or cut short, in every
// mixture: the join gives the input back, says each piece it rebuilt and each recovery piece
// it could not use, and changes no file but its output (the damaged pieces stay as they are).
TEST(Parity, AnyKOfThePiecesAndRecoveryPiecesLostAreRebuilt) {
  for (const Split& s : splits()) {
    SCOPED_TRACE(s.what);
    const Files made = split_once(s);
    ASSERT_TRUE(made.count(recovery(s.made)) && !made.count(recovery(s.made + 1)));
    std::vector<std::string> names;
    for (int n = 1; n <= s.pieces; ++n) names.push_back(piece(n));
    for (int r = 1; r <= s.made; ++r) names.push_back(recovery(r));
    for (const std::vector<std::string>& lost : choices(names, static_cast<size_t>(s.made))) {
      for (int turn = 0; turn < 3; ++turn) {
        Files files = made;
        std::string notices_of_recovery;
        std::string rebuilt;
        for (size_t k = 0; k < lost.size(); ++k) {
          const auto how = static_cast<Damage>((static_cast<size_t>(turn) + k) % 3);
          damage(&files, lost[k], how);
          if (lost[k].rfind("BIG.P", 0) == 0) {
            notices_of_recovery += "hewcut: " + lost[k] +
                                   (how == Damage::kDeleted ? ": missing, or not a regular file: it is not used\n"
                                                            : ": differs from its line in BIG.SHA256: it is not used\n");
          } else {
            rebuilt += "hewcut: " + lost[k] + ": rebuilt from the recovery pieces\n";
          }
        }
        std::string said;
        for (const std::string& name : lost) said += name + (name == lost.back() ? "" : ", ");
        SCOPED_TRACE(said + " damaged, turn " + std::to_string(turn));
        TempDir dir;
        lay_out(dir, files);
        const Outcome join = hewcut(dir, {"--join", "BIG.001", "OUT"});
        EXPECT_EQ(join.exit_status, 0) << join.errors;
        EXPECT_EQ(join.errors, notices_of_recovery + rebuilt);
        Files expected = files;
        expected["OUT"] = s.input;
        const Files after = snapshot(dir);
        EXPECT_TRUE(after == expected) << (after.count("OUT") ? "OUT has " + std::to_string(after.at("OUT").size()) +
                                                                    " bytes, the input " + std::to_string(s.input.size())
                                                              : "no OUT");
      }
    }
  }
}

// -q leaves out the notices, -v says how many pieces were rebuilt.
TEST(Parity, TheJoinSaysWhatItRebuiltAsAsked) {
  const Split s = splits().front();
  Files files = split_once(s);
  damage(&files, piece(3), Damage::kDeleted);
  struct Case {
    const char* what;
    Args flags;
    std::string output;
    std::string errors;
  };
  const Case cases[] = {
      {"quiet: nothing", {"-q"}, "", ""},
      {"verbose: the notice, and the count on standard output", {"-v"},
       "Joined 4 pieces into OUT, 1 rebuilt from the recovery pieces: every piece and the whole match BIG.SHA256\n",
       "hewcut: BIG.003: rebuilt from the recovery pieces\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    lay_out(dir, files);
    Args args{"--join", "BIG.001", "OUT"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome join = hewcut(dir, args);
    EXPECT_EQ(join.exit_status, 0);
    EXPECT_EQ(join.output, c.output);
    EXPECT_EQ(join.errors, c.errors);
    EXPECT_EQ(dir.read("OUT"), s.input);
  }
}

// One more lost than the recovery pieces can rebuild: nothing is joined, the pieces are
// named, the status is 1 and the directory is as it was.
TEST(Parity, MoreLostThanRecoveryPiecesJoinNothing) {
  struct Case {
    const char* what;
    size_t split;  // in splits()
    std::vector<std::pair<std::string, Damage>> lost;
    std::string errors;
  };
  const Case cases[] = {
      {"K = 1: two pieces deleted", 2, {{piece(1), Damage::kDeleted}, {piece(3), Damage::kDeleted}},
       "hewcut: BIG.001, BIG.003: missing or differ from their lines in BIG.SHA256, and the 1 whole recovery piece "
       "rebuilds 1 piece at most: nothing was joined\n"},
      {"K = 2: one deleted, one changed, one cut short",
       0,
       {{piece(1), Damage::kDeleted}, {piece(2), Damage::kByteFlipped}, {piece(4), Damage::kCutShort}},
       "hewcut: BIG.001, BIG.002, BIG.004: missing or differ from their lines in BIG.SHA256, and the 2 whole recovery "
       "pieces rebuild 2 pieces at most: nothing was joined\n"},
      {"K = 2: one piece and both recovery pieces lost",
       0,
       {{piece(2), Damage::kByteFlipped}, {recovery(1), Damage::kDeleted}, {recovery(2), Damage::kCutShort}},
       "hewcut: BIG.P01: missing, or not a regular file: it is not used\n"
       "hewcut: BIG.P02: differs from its line in BIG.SHA256: it is not used\n"
       "hewcut: BIG.002: missing or differs from its line in BIG.SHA256, and no recovery piece is whole: nothing was "
       "joined\n"},
      {"K = 1: the one piece and its recovery piece", 4, {{piece(1), Damage::kDeleted}, {recovery(1), Damage::kByteFlipped}},
       "hewcut: BIG.P01: differs from its line in BIG.SHA256: it is not used\n"
       "hewcut: BIG.001: missing or differs from its line in BIG.SHA256, and no recovery piece is whole: nothing was "
       "joined\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files = split_once(splits()[c.split]);
    for (const auto& [name, how] : c.lost) damage(&files, name, how);
    TempDir dir;
    lay_out(dir, files);
    const Outcome join = hewcut(dir, {"--join", "BIG.001", "OUT"});
    EXPECT_EQ(join.exit_status, 1);
    EXPECT_EQ(join.errors, c.errors);
    EXPECT_TRUE(snapshot(dir) == files) << "the join left or changed a file";
  }
}

// A recovery piece is its header, then the code; with K = 1 the code is the exclusive or of
// the pieces, each padded with zero bytes to the longest, whose real lengths the header keeps.
// The code is made in its part file a chunk (64 KiB) at a time: the rows cross the chunks'
// bounds, with later pieces longer than the ones before (where the code past the earlier
// pieces is a piece's bytes alone), and a count of pieces known before the split (the header's
// room made at once) or not (the code moved up to the header at the end).
TEST(Parity, ARecoveryPieceRecordsThePiecesLengths) {
  struct Case {
    const char* what;
    std::string input;
    Args args;
    size_t pieces;
  };
  const Case cases[] = {
      {"lines of many lengths, the count not known before", lf_lines(40, 8), {"-l", "7"}, 6},
      {"pieces larger than a chunk, the last one shorter, the count known", pattern_bytes(700000, 15), {"-b", "300000"}, 3},
      {"pieces of one length across a chunk's bound, from -n", pattern_bytes(1000003, 16), {"-n", "3"}, 3},
      {"lines across the chunks' bounds, each piece but the last longer than the ones before, the count not known",
       lf_lines(24000, 23),
       {"-l", "7000"}, 4},
      {"an empty input: one empty piece, the header alone", "", {"-b", "1000"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("BIG.TXT", c.input);
    Args args = c.args;
    args.insert(args.end(), {"--parity=1", "BIG.TXT"});
    ASSERT_EQ(hewcut(dir, args).exit_status, 0);
    std::vector<std::string> pieces;
    for (int n = 1; dir.exists(piece(n)); ++n) pieces.push_back(dir.read(piece(n)));
    ASSERT_EQ(pieces.size(), c.pieces);
    size_t longest = 0;
    std::string joined;
    for (const std::string& p : pieces) {
      longest = std::max(longest, p.size());
      joined += p;
    }
    ASSERT_TRUE(joined == c.input) << "the pieces on disk are the input, unpadded";
    auto number = [](uint64_t value, int bytes) {
      std::string out;
      for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
      return out;
    };
    std::string expected =
        "HEWCUTRP" + number(1, 4) + number(1, 4) + number(1, 4) + number(pieces.size(), 4) + number(longest, 8);
    for (const std::string& p : pieces) expected += number(p.size(), 8);
    std::string code(longest, '\0');
    for (const std::string& p : pieces) {
      for (size_t i = 0; i < p.size(); ++i) code[i] = static_cast<char>(code[i] ^ p[i]);
    }
    const std::string made = dir.read("BIG.P01");
    EXPECT_EQ(made.size(), expected.size() + code.size());
    EXPECT_TRUE(made == expected + code);
    // The list names it after the pieces, before the whole; no part file is left.
    const std::vector<std::string> list = testing::lines_of(dir.read("BIG.SHA256"));
    ASSERT_EQ(list.size(), pieces.size() + 2);
    EXPECT_EQ(list[pieces.size()].substr(64), "  BIG.P01");
    EXPECT_EQ(list[pieces.size() + 1].substr(64), "  BIG.TXT");
    EXPECT_EQ(dir.list().size(), pieces.size() + 3);
  }
}

// The code covers 256 pieces and recovery pieces together: a split known to make more is
// refused before anything is written; one whose count shows as it goes ends before the piece
// beyond, the pieces before it complete and no recovery piece made. The options that cannot
// go with --parity are refused before anything is opened.
TEST(Parity, WhatTheCodeCannotCoverIsRefused) {
  struct Case {
    const char* what;
    Args args;
    std::string errors;
    int last_piece;  // the last piece left; 0: none
  };
  const Case cases[] = {
      {"280 pieces by size, K = 2", {"-b", "10", "--parity=2", "BIG.TXT"},
       "hewcut: BIG.TXT: its 280 pieces and 2 recovery pieces are more than the code covers: with --parity=2, at most "
       "254 pieces (256 pieces and recovery pieces together)\n",
       0},
      {"234 pieces by size, K = 3: within the code's reach", {"-b", "12", "--parity=3", "BIG.TXT"}, "", -1},
      {"by lines, one to a piece: the count shows as the split goes", {"-l", "1", "--parity=99", "BIG.TXT"},
       "hewcut: BIG.TXT: No more than 157 pieces can be made with --parity=99: the code covers 256 pieces and recovery "
       "pieces together\n",
       157},
      {"no recovery piece", {"-b", "10", "--parity=0", "BIG.TXT"}, "hewcut: --parity=0: the count must be at least 1\n", 0},
      {"more than two digits name", {"-b", "10", "--parity=100", "BIG.TXT"},
       "hewcut: --parity=100: a split has from 1 to 99 recovery pieces\n", 0},
      {"with a filter", {"-b", "10", "--parity=1", "--filter=cat", "BIG.TXT"},
       "hewcut: --parity cannot be given with --filter: the filter makes the pieces' files, and the recovery pieces "
       "could not rebuild them\n",
       0},
      {"resumed", {"-b", "10", "--parity=1", "--sums", "--resume", "BIG.TXT"},
       "hewcut: --resume cannot be given with --parity: the recovery pieces are made of every piece's bytes as they "
       "are written\n",
       0},
  };
  // 2800 bytes in 200 lines of 14.
  std::string input;
  for (int i = 0; i < 200; ++i) input += "line " + std::string(8, static_cast<char>('a' + i % 26)) + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("BIG.TXT", input);
    const Outcome run = hewcut(dir, c.args);
    EXPECT_EQ(run.errors, c.errors);
    if (c.last_piece < 0) {
      // Within the code's reach: made, and the join gives the input back.
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_TRUE(dir.exists("BIG.P03"));
      EXPECT_EQ(hewcut(dir, {"--join", "BIG.001", "OUT"}).exit_status, 0);
      EXPECT_EQ(dir.read("OUT"), input);
      continue;
    }
    EXPECT_EQ(run.exit_status, 1);
    std::vector<std::string> expected{"BIG.TXT"};
    if (c.last_piece > 0) expected.push_back("BIG.SHA256");
    for (int n = 1; n <= c.last_piece; ++n) expected.push_back(piece(n));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.list(), expected);
  }
}

// The recovery pieces of an earlier split beyond this run's K (all of them, for a run without
// --parity) are what it left, and go after a run that succeeded; one that is no regular file
// stays.
TEST(Parity, AnEarlierSplitsRecoveryPiecesAreLeftovers) {
  TempDir dir;
  dir.write("BIG.TXT", pattern_bytes(9000, 4));
  ASSERT_EQ(hewcut(dir, {"-b", "3000", "--parity=3", "BIG.TXT"}).exit_status, 0);
  fs::create_symlink("BIG.TXT", dir.file("BIG.P04"));
  struct Step {
    const char* what;
    Args args;
    std::string errors;
    std::vector<std::string> after;
  };
  const Step steps[] = {
      {"K = 1 after K = 3", {"-b", "3000", "--parity=1", "BIG.TXT"},
       "hewcut: BIG.P02: removed, left by an earlier split\n"
       "hewcut: BIG.P03: removed, left by an earlier split\n"
       "hewcut: BIG.P04: not removed, as it is not one of these pieces: it is a symbolic link\n",
       {"BIG.001", "BIG.002", "BIG.003", "BIG.P01", "BIG.P04", "BIG.SHA256", "BIG.TXT"}},
      {"no list, and no recovery pieces", {"-b", "3000", "BIG.TXT"},
       "hewcut: BIG.P01: removed, left by an earlier split\n"
       "hewcut: BIG.P04: not removed, as it is not one of these pieces: it is a symbolic link\n"
       "hewcut: BIG.SHA256: removed, left by an earlier split\n",
       {"BIG.001", "BIG.002", "BIG.003", "BIG.P04", "BIG.TXT"}},
      {"K = 2 again: the link is still no recovery piece of it", {"-b", "3000", "--parity=2", "BIG.TXT"},
       "hewcut: BIG.P04: not removed, as it is not one of these pieces: it is a symbolic link\n",
       {"BIG.001", "BIG.002", "BIG.003", "BIG.P01", "BIG.P02", "BIG.P04", "BIG.SHA256", "BIG.TXT"}},
      {"a list without recovery pieces", {"-b", "3000", "--sums", "BIG.TXT"},
       "hewcut: BIG.P01: removed, left by an earlier split\n"
       "hewcut: BIG.P02: removed, left by an earlier split\n"
       "hewcut: BIG.P04: not removed, as it is not one of these pieces: it is a symbolic link\n",
       {"BIG.001", "BIG.002", "BIG.003", "BIG.P04", "BIG.SHA256", "BIG.TXT"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const Outcome run = hewcut(dir, step.args);
    EXPECT_EQ(run.errors, step.errors);
    EXPECT_EQ(dir.list(), step.after);
  }
}

// A recovery piece whose code cannot be written (a file size limit of 3072 bytes, which the
// pieces are within and the code after the header's room is not) ends the run as the first
// piece's bytes go into the code, when the second piece has begun: the recovery piece's part
// file and the second piece's are removed, the first piece is whole, the list stays
// unfinished, and an earlier split's leftovers stay.
TEST(Parity, AFailedWriteOfARecoveryPieceEndsTheRun) {
  TempDir dir;
  const std::string input = pattern_bytes(30000, 14);
  dir.write("BIG.TXT", input);
  dir.write("BIG.P02", "an earlier split's");
  const Outcome run = run_program("/bin/sh", {"-c", "ulimit -f 6; exec \"$0\" -b 3000 --parity=1 BIG.TXT", program_path()},
                                  dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, "hewcut: BIG.P01: File too large\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"BIG.001", "BIG.P02", "BIG.SHA256", "BIG.TXT"}));
  EXPECT_TRUE(dir.read("BIG.001") == input.substr(0, 3000));
  EXPECT_EQ(dir.read("BIG.P02"), "an earlier split's");
  EXPECT_EQ(dir.read("BIG.SHA256").rfind("# unfinished split of BIG.TXT", 0), 0u);
}

// The recovery pieces' part files are there from the first piece on. A break signal in the
// middle of the split removes them with the piece being written; a run killed outright leaves
// them, and the next run over the same pieces removes them, as it does the pieces' part files.
TEST(Parity, ARecoveryPiecesPartFileGoesWithABrokenOffRunOrTheNextRun) {
  struct Case {
    const char* what;
    int signal;
    bool left;  // the run leaves its part files
  };
  const Case cases[] = {
      {"a termination request, which the program handles", SIGTERM, false},
      {"killed outright", SIGKILL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // 4 GiB of zeros without a block on the disk: the split is still going when the signal comes.
    {
      const int fd = ::open(dir.file("BIG.TXT").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
      ::close(fd);
    }
    testing::TerminalRun run({"-v", "-b", "32M", "--parity=2", "BIG.TXT"}, dir.path());
    ASSERT_TRUE(run.wait_for_output("BIG.003")) << run.output();
    run.signal(c.signal);
    ASSERT_EQ(run.wait_for_end(), c.signal) << "the run ended before the signal";
    std::vector<std::string> hidden;
    for (const std::string& name : dir.list()) {
      if (name[0] == '.') hidden.push_back(name);
    }
    const std::vector<std::string> parts{".BIG.P01.hewcut-part", ".BIG.P02.hewcut-part"};
    for (const std::string& part : parts) {
      EXPECT_EQ(std::find(hidden.begin(), hidden.end(), part) != hidden.end(), c.left) << part;
    }
    if (!c.left) {
      EXPECT_EQ(hidden, std::vector<std::string>{}) << "a part file was left";
    }
    // The next run, without recovery pieces, over the same pieces' names.
    dir.write("BIG.TXT", pattern_bytes(5000, 18));
    const Outcome next = hewcut(dir, {"-b", "3000", "BIG.TXT"});
    EXPECT_EQ(next.exit_status, 0) << next.errors;
    for (const std::string& name : dir.list()) EXPECT_NE(name[0], '.') << name << " was left";
  }
}

// A stream's pieces are files like any other: read once from standard input, they get their
// recovery pieces, and the join rebuilds one of them.
TEST(Parity, AStreamsPiecesHaveRecoveryPiecesToo) {
  TempDir dir;
  const std::string input = pattern_bytes(10000, 13);
  const Outcome split = run_program(program_path(), {"-b", "3000", "--parity=1", "-"}, dir.path(), input);
  ASSERT_EQ(split.exit_status, 0) << split.errors;
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"x.001", "x.002", "x.003", "x.004", "x.P01", "x.SHA256"}));
  fs::remove(dir.file("x.004"));
  const Outcome join = hewcut(dir, {"--join", "x.001", "OUT"});
  EXPECT_EQ(join.exit_status, 0);
  EXPECT_EQ(join.errors, "hewcut: x.004: rebuilt from the recovery pieces\n");
  EXPECT_EQ(dir.read("OUT"), input);
}

// The Windows program (under Wine, where HEWCUT_WINDOWS_PROGRAM names it), built without an
// erasure-code library, refuses --parity before anything is opened.
TEST(WindowsProgram, RefusesRecoveryPieces) {
  const auto windows = testing::windows_program_command();
  if (!windows) GTEST_SKIP() << "set HEWCUT_WINDOWS_PROGRAM to the Windows program (and HEWCUT_WINE to Wine)";
  TempDir dir;
  dir.write("BIG.TXT", "0123456789");
  // Wine is found on the PATH.
  Args args = {"-c", "exec \"$0\" \"$@\""};
  args.insert(args.end(), windows->begin(), windows->end());
  args.insert(args.end(), {"-b", "4", "--parity=1", "BIG.TXT"});
  const Outcome run = run_program("/bin/sh", args, dir.path(), {}, {"WINEDEBUG=-all"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(testing::with_line_feeds(run.errors),
            "hewcut: --parity: the Windows program makes no recovery pieces: it is built without an erasure-code "
            "library\n");
  EXPECT_TRUE(snapshot(dir) == (Files{{"BIG.TXT", "0123456789"}}));
}

}  // namespace
}  // namespace hewcut
