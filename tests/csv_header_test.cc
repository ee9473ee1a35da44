// --csv and --header: pieces that never cut a CSV record (an LF inside a quoted field ends none)
// and that each begin with the input's header. Every piece is read by Python's csv module, which
// must take it whole, its rows in order (the header once) the input's; --join gives the input back.
// Each row runs through hewcut and, where this build has it, hewcut-plain.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::run_program;
using testing::TempDir;
using Args = std::vector<std::string>;


std::string python() {
  for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

// A CSV file of `rows` records after its header: fields with commas, doubled quotes, LFs and
// CR LFs inside quotes, empty fields, and rows of many lengths, each ended by `row_end`.
std::string csv_input(int rows, const std::string& row_end) {
  std::string text = "id,text,note" + row_end;
  for (int i = 1; i <= rows; ++i) {
    std::string note;
    switch (i % 6) {
      case 0: note = "\"a, b\""; break;
      case 1: note = "\"line one\nline two\""; break;
      case 2: note = "\"say \"\"hi\"\"\""; break;
      case 3: note = "\"cr lf\r\ninside\""; break;
      case 4: note = ""; break;
      default: note = "\"" + std::string(static_cast<size_t>(i % 97), 'x') + "\n\n\""; break;
    }
    text += std::to_string(i) + ",row " + std::to_string(i) + "," + note + row_end;
  }
  return text;
}

// Python's reading of the pieces: every piece read by csv.reader in strict mode, each but the
// first beginning with the input's header row (when `header`), and their rows in order, the
// header once, the input's rows. "OK", or what differs.
std::string python_verdict(const TempDir& dir, const std::string& input, const std::vector<std::string>& pieces,
                           bool header) {
  std::string script =
      "import csv, sys\n"
      "def rows(path):\n"
      "    with open(path, newline='') as f:\n"
      "        return list(csv.reader(f, strict=True))\n"
      "want = rows(sys.argv[1])\n"
      "header = sys.argv[2] == '1'\n"
      "got = []\n"
      "for i, path in enumerate(sys.argv[3:]):\n"
      "    r = rows(path)\n"
      "    if header and i > 0:\n"
      "        if not r or r[0] != want[0]:\n"
      "            print(path, 'does not begin with the header'); sys.exit(0)\n"
      "        r = r[1:]\n"
      "    got += r\n"
      "print('OK' if got == want else 'rows differ: %d against %d' % (len(got), len(want)))\n";
  dir.write("verdict.py", script);
  Args args = {dir.file("verdict.py"), dir.file(input), header ? "1" : "0"};
  for (const std::string& p : pieces) args.push_back(dir.file(p));
  const Outcome run = run_program(python(), args, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  return run.output;
}

std::vector<std::string> pieces_of(const TempDir& dir, const std::string& stem) {
  std::vector<std::string> names;
  for (const std::string& name : dir.list()) {
    if (name.rfind(stem + ".", 0) == 0 && name.find_first_not_of("0123456789", stem.size() + 1) == std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

TEST(CsvAndHeader, EveryPieceIsWholeCsvAndTheJoinIsTheInput) {
  if (python().empty()) GTEST_SKIP() << "no python3 to read the pieces with its csv module";
  const struct {
    const char* reason;
    Args options;
    bool header;
  } kCases[] = {
      {"records to a piece, with the header", {"-l", "7", "--csv", "--header"}, true},
      {"one record to a piece", {"-l", "1", "--csv"}, false},
      {"at most a size, with the header: quoted LFs at the pieces' ends", {"-C", "300", "--csv", "--header"}, true},
      {"at most a size smaller than some records, which are pieces of their own", {"-C", "40", "--csv"}, false},
      {"pieces of equal size carried on to a record's end", {"-n", "l/9", "--csv", "--header=1"}, true},
      {"a size carried on to the record's end", {"-b", "200", "--at=\\0a", "--csv"}, false},
  };
  for (const std::string& row_end : {std::string("\n"), std::string("\r\n")}) {
    const std::string input = csv_input(120, row_end);
    for (const auto& c : kCases) {
      for (const std::string& program : testing::compared_programs()) {
        SCOPED_TRACE(std::string(c.reason) + (row_end == "\n" ? ", LF rows, " : ", CR LF rows, ") + program);
        TempDir dir;
        dir.write("data.csv", input);
        Args args = c.options;
        args.insert(args.end(), {"--sums", "data.csv"});
        Outcome run = run_program(program, args, dir.path());
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        const std::vector<std::string> pieces = pieces_of(dir, "DATA");
        ASSERT_GT(pieces.size(), 2u);
        EXPECT_EQ(python_verdict(dir, "data.csv", pieces, c.header), "OK\n");
        run = run_program(program, {"--join", "DATA.001", "back.csv"}, dir.path());
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(dir.read("back.csv"), input);
      }
    }
  }
}

// Without quotes a CSV record is a line: --csv changes no piece of a text that holds none,
// whatever else it holds (CR alone, NUL, no LF at its end; no line is longer than -C's size,
// which cuts such a line where a record is never cut).
TEST(CsvAndHeader, WithoutQuotesTheRecordsAreTheLines) {
  std::string input;
  for (int i = 0; i < 400; ++i) {
    input += "line " + std::to_string(i) + (i % 5 == 0 ? "\r" : "") + std::string(static_cast<size_t>(i % 13), '\0');
    if (i % 50 == 7) input += std::string(700, 'w');
    input += "\n";
  }
  input += "no end";
  const Args kWays[] = {{"-l", "9"}, {"-C", "1024"}, {"-n", "l/7"}, {"-b", "333", "--at=\\0a"}};
  for (const Args& way : kWays) {
    SCOPED_TRACE(way[0] + " " + way[1]);
    std::vector<std::vector<std::string>> made;
    for (const bool csv : {false, true}) {
      TempDir dir;
      dir.write("in.txt", input);
      Args args = way;
      if (csv) args.push_back("--csv");
      args.push_back("in.txt");
      const Outcome run = run_program(testing::program_path(), args, dir.path());
      ASSERT_EQ(run.exit_status, 0) << run.errors;
      std::vector<std::string> pieces;
      for (const std::string& name : pieces_of(dir, "IN")) pieces.push_back(dir.read(name));
      made.push_back(pieces);
    }
    EXPECT_GT(made[0].size(), 2u);
    EXPECT_EQ(made[1], made[0]);
  }
}

// A header on top: each piece is the header and the piece that the same way makes of the rows
// alone (for -C, of the size less the header's).
TEST(CsvAndHeader, HeaderOnTopOfThePiecesOfTheRows) {
  const std::string header = "when,what\n";
  std::string rows;
  for (int i = 0; i < 300; ++i) rows += std::to_string(i * 7919 % 1000) + "," + std::string(static_cast<size_t>(i % 31), 'r') + "\n";
  const struct {
    Args with_header;
    Args rows_alone;
  } kCases[] = {
      {{"-l", "11", "--header"}, {"-l", "11"}},
      {{"-C", "210", "--header"}, {"-C", std::to_string(210 - header.size())}},
      {{"-n", "l/6", "--header"}, {"-n", "l/6"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.with_header[0] + " " + c.with_header[1]);
    TempDir dir;
    dir.write("all.csv", header + rows);
    dir.write("rows.csv", rows);
    Args args = c.with_header;
    args.push_back("all.csv");
    ASSERT_EQ(run_program(testing::program_path(), args, dir.path()).exit_status, 0);
    args = c.rows_alone;
    args.push_back("rows.csv");
    ASSERT_EQ(run_program(testing::program_path(), args, dir.path()).exit_status, 0);
    const std::vector<std::string> with = pieces_of(dir, "ALL");
    const std::vector<std::string> alone = pieces_of(dir, "ROWS");
    ASSERT_EQ(with.size(), alone.size());
    EXPECT_GT(with.size(), 2u);
    for (size_t i = 0; i < with.size(); ++i) EXPECT_EQ(dir.read(with[i]), header + dir.read(alone[i])) << with[i];
  }
}

// What cannot be cut as asked: a quoted field open at the end is said, status 1, with every byte
// in the pieces; a header that fills the size leaves no piece.
TEST(CsvAndHeader, FailuresAreSaidWithTheInputNamed) {
  const struct {
    const char* reason;
    Args options;
    std::string input;
    std::string errors;
    bool pieces_hold_input;
  } kCases[] = {
      {"an open quote", {"-l", "1", "--csv"}, "a,b\n1,\"open\n2,3\n",
       "hewcut: q.csv: a quoted field is still open at the end of the input (its quote is byte 7)\n", true},
      {"a header as large as the pieces", {"-C", "6", "--header"}, "head,\n1\n",
       "hewcut: q.csv: its header of 6 bytes leaves no room for a row in pieces of at most 6 bytes\n", false},
  };
  for (const auto& c : kCases) {
    for (const std::string& program : testing::compared_programs()) {
      SCOPED_TRACE(std::string(c.reason) + ", " + program);
      TempDir dir;
      dir.write("q.csv", c.input);
      Args args = c.options;
      args.push_back("q.csv");
      const Outcome run = run_program(program, args, dir.path());
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.errors, c.errors);
      std::string joined;
      for (const std::string& name : pieces_of(dir, "Q")) joined += dir.read(name);
      EXPECT_EQ(joined, c.pieces_hold_input ? c.input : "");
      if (!c.pieces_hold_input) {
        EXPECT_EQ(dir.list(), std::vector<std::string>{"q.csv"});
      }
    }
  }
}

}  // namespace
}  // namespace hewcut
