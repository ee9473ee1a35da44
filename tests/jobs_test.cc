// Pieces copied ahead by threads (--jobs, HEWCUT_JOBS) change nothing a run shows or leaves:
// every row runs with 1, 2 and 8 threads through hewcut (the options rows once more with
// --jobs=N in place of the variable), and with 8 through hewcut-plain, which has no fast paths
// and so copies nothing ahead; all must leave the same files and print the same bytes with
// the same status. A write fault in any one piece fails it alike with one thread and with
// many: the same message, and no piece after it under its name. A fault in the copy made ahead
// of a piece shows that the threads copied it; the statements then make the piece themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/program_rows.h"
#include "tests/program_runs.h"

namespace hewcut {
namespace {

using testing::Observed;
using testing::Row;

constexpr size_t kPiece = 300000;  // long enough to be made ahead, of many blocks
const std::string kInput = testing::pattern_bytes(13 * kPiece - 150000, 33);  // 13 pieces, the last short
constexpr int kPieces = 13;

// Lines of one length (as a generated log's), so that pieces of a count of lines are spans of
// one length too: `count` lines of 80 bytes ended by `end`.
std::string even_lines(size_t count, const std::string& end) {
  const std::string letters = testing::pattern_bytes(count * 80, 7);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < 80 - end.size(); ++j) text += static_cast<char>('a' + static_cast<uint8_t>(letters[i * 80 + j]) % 26);
    text += end;
  }
  return text;
}
const std::string kLines = even_lines(13 * 5000 - 1000, "\n");  // 13 pieces of 5000 lines, the last short

// Lines of 1 to 90 letters ended by LF: 13 pieces of 8000 lines, each of its own length.
std::string lines_of_many_lengths() {
  std::string text = testing::crlf_lines(100000, 11);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}
const std::string kVaried = lines_of_many_lengths();

// The same lines, every 8000th from the 8000th starting with MARK: 13 pieces of many lengths
// at the markers.
std::string marked_lines() {
  std::string text;
  size_t line = 0;
  for (size_t at = 0; at < kVaried.size(); ++line) {
    const size_t end = kVaried.find('\n', at) + 1;
    if (line > 0 && line % 8000 == 0) text += "MARK";
    text.append(kVaried, at, end - at);
    at = end;
  }
  return text;
}
const std::string kMarked = marked_lines();

std::vector<std::string> with_jobs(const std::string& program, int jobs, const std::vector<std::string>& env = {}) {
  std::vector<std::string> command = {"/usr/bin/env", "HEWCUT_JOBS=" + std::to_string(jobs)};
  command.insert(command.end(), env.begin(), env.end());
  command.push_back(program);
  return command;
}

std::vector<Row> rows() {
  const std::string crlf = testing::crlf_lines(40000, 5);
  const std::string size = std::to_string(kPiece);
  // A marked line every 4000 lines of one length.
  std::string marked = kLines.substr(0, 3200000);
  for (size_t at = 4000 * 80; at < marked.size(); at += 4000 * 80) marked.replace(at, 4, "MARK");
  const auto dos = [](std::string why, std::string input, std::string answers, int status = 0, std::string shows = {}) {
    return Row{std::move(why), {{"BIG.TXT", std::move(input)}}, {"BIG.TXT", std::move(answers)}, {}, status,
               std::move(shows)};
  };
  const auto options = [](std::string why, std::string input, std::vector<std::string> args, int status = 0) {
    args.push_back("BIG.TXT");
    return Row{std::move(why), {{"BIG.TXT", std::move(input)}}, std::move(args), {}, status};
  };
  return {
      dos("the dialog's form by size, the last piece short", kInput, "/ans=s," + size + ",n,,n", 0, " --> BIG.013"),
      dos("pieces that end exactly at the end of the input", kInput.substr(0, 10 * kPiece), "/ans=s," + size + ",n,,n",
          0, " --> BIG.010"),
      dos("carried on to CR LF: pieces of unequal lengths, which no guess holds", crlf, "/ans=s,200000,y,\\0d\\0a,2,,n"),
      dos("CR LF dropped at each break: the pieces are no spans of the input", crlf, "/ans=s,200000,y,\\0d\\0a,3,,n"),
      dos("pieces of too few blocks to be copied inside the kernel", kInput, "/ans=s,150000,n,,n", 0, " --> BIG.020"),
      dos("lines of one length, a count of them to a piece", kLines, "/ans=l,v,5000,n,,n", 0, " --> BIG.013"),
      dos("CR LF lines of one length", even_lines(40000, "\r\n"), "/ans=l,v,4000,n,,n", 0, " --> BIG.010"),
      dos("lines of one length, a lone CR among them completed with LF", kLines.substr(0, 2000000) + "x\r" + kLines,
          "/ans=l,v,5000,n,,n"),
      dos("lines of one length, a Ctrl-Z ending the text in the sixth piece",
          kLines.substr(0, 2100000) + "\x1A" + kLines.substr(0, 1000000), "/ans=l,v,5000,n,,n", 1),
      dos("CR LF lines of many lengths: the pieces' lengths differ", testing::crlf_lines(120000, 11),
          "/ans=l,v,8000,n,,n", 0, " --> BIG.015"),
      options("lines of many lengths, a piece cut short by the end of the input", kVaried, {"-l", "8000"}),
      options("the options by lines", kLines, {"-l", "5000"}),
      dos("the match way, every 5000th LF ending a piece", kLines, "/ans=m,\\0a,2,5000,,n", 0, " --> BIG.013"),
      dos("the match way, the break string starting each piece", marked, "/ans=m,MARK,1,1,,n"),
      dos("the match way, the break string thrown away", marked, "/ans=m,MARK,3,1,,n"),
      options("records of one length, no line ends among them", std::string(3000000, 'r'), {"-r", "100", "--every=3000"}),
      options("records, a NUL in the fourth piece, which the text path stores otherwise",
              std::string(1000000, 'r') + std::string(1, '\0') + std::string(1999999, 'r'), {"-r", "100", "--every=3000"}),
      {"records in the dialog's form, a Ctrl-Z ending the text in the fifth piece",
       {{"BIG.TXT", std::string(1250000, 'r') + "\x1A" + std::string(1000000, 'r')}}, {"BIG.TXT"},
       "l\nf\n100\nn\n3000\nn\ny\n\nn\n", 1},
      {"records in the dialog's form", {{"BIG.TXT", std::string(3000000, 'q')}}, {"BIG.TXT"},
       "l\nf\n100\nn\n3000\nn\ny\n\nn\n", 0, " --> BIG.010"},
      options("the options by size, each piece named as it is complete", kInput, {"-v", "-b", size}),
      options("-n: pieces of one size", kInput, {"-n", "7"}),
      options("a checksum list takes every piece's bytes itself", kInput, {"--sums", "-b", size}),
      options("pieces of at most a size of whole lines", crlf, {"-C", "200000"}),
      options("records, a number of them to a piece", kInput.substr(0, 3000000), {"-r", "100", "--every=3000"}),
      {"pieces in a directory of their own, under a prefix", {{"BIG.TXT", kInput}},
       {"--prefix=out/P", "-b", size, "BIG.TXT"}, {}, 0, {}, {"out"}},
      {"a batch: each input's pieces guessed from its own", {{"A.TXT", kInput}, {"B.TXT", kInput.substr(0, 2000000)}},
       {"-b", size, "A.TXT", "B.TXT"}},
      {"a directory where piece 7 goes: the run ends there, the pieces before it whole", {{"BIG.TXT", kInput}},
       {"-b", size, "BIG.TXT"}, {}, 1, {}, {"BIG.007"}},
      {"the part file's name of piece 4 is an input of the batch, which no run writes",
       {{"BIG.TXT", kInput}, {".BIG.004.hewcut-part", "not a piece\n"}},
       {"-b", size, "BIG.TXT", ".BIG.004.hewcut-part"}, {}, 1},
  };
}

TEST(Jobs, OneTwoOrEightThreadsLeaveTheSameBytes) {
  const std::string plain = testing::plain_program_path();
  for (const Row& row : rows()) {
    const Observed one = testing::run_row(with_jobs(testing::program_path(), 1), row);
    EXPECT_EQ(one.status, row.status) << row.why << ":\n" << testing::ending(one.out) << one.err;
    if (!row.shows.empty()) {
      EXPECT_NE(one.out.find(row.shows), std::string::npos) << row.why;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> others;
    for (const int jobs : {2, 8}) {
      others.push_back({"HEWCUT_JOBS=" + std::to_string(jobs), with_jobs(testing::program_path(), jobs)});
      if (row.args[0][0] == '-') {
        // The option over the variable.
        std::vector<std::string> command = with_jobs(testing::program_path(), 1);
        command.push_back("--jobs=" + std::to_string(jobs));
        others.push_back({"--jobs=" + std::to_string(jobs), command});
      }
    }
    if (!plain.empty()) others.push_back({"hewcut-plain with 8", with_jobs(plain, 8)});
    for (const auto& [name, command] : others) {
      const Observed run = testing::run_row(command, row);
      const std::string found = testing::differences(one, run, "one thread", name);
      EXPECT_TRUE(found.empty()) << "row \"" << row.why << "\":\n" << found;
    }
  }
}

std::string piece(int k) { return testing::piece_name("BIG.", k); }

// The splits that the fault tests break: each makes kPieces pieces, all but the first made ahead
// (over lines of many lengths all but the first two: the second shows they are not of one length).
struct Split {
  std::string why;
  Row row;
  bool options;
};
std::vector<Split> splits() {
  const std::string size = std::to_string(kPiece);
  return {
      {"options by size", {"", {{"BIG.TXT", kInput}}, {"-b", size, "BIG.TXT"}}, true},
      {"the dialog's form by size", {"", {{"BIG.TXT", kInput}}, {"BIG.TXT", "/ans=s," + size + ",n,,n"}}, false},
      {"the dialog's form by lines", {"", {{"BIG.TXT", kLines}}, {"BIG.TXT", "/ans=l,v,5000,n,,n"}}, false},
      {"the match way", {"", {{"BIG.TXT", kLines}}, {"BIG.TXT", "/ans=m,\\0a,2,5000,,n"}}, false},
      {"options by lines of many lengths", {"", {{"BIG.TXT", kVaried}}, {"-l", "8000", "BIG.TXT"}}, true},
      {"the match way over pieces of many lengths, a marker starting each",
       {"", {{"BIG.TXT", kMarked}}, {"BIG.TXT", "/ans=m,MARK,1,1,,n"}}, false},
      {"options by records", {"", {{"BIG.TXT", std::string(kPieces * kPiece - 100000, 'r')}}, {"-r", "100", "--every=3000", "BIG.TXT"}},
       true},
  };
}

TEST(Jobs, AWriteFaultInAnyPieceFailsItAlikeWithOneThreadOrMany) {
  for (const Split& split : splits()) {
    for (int k = 1; k <= kPieces; ++k) {
      const std::string fault = "HEWCUT_FAULT=write@" + piece(k);
      const std::string why = split.why + ", " + fault;
      const Observed one = testing::run_row(with_jobs(testing::faults_program_path(), 1, {fault}), split.row);
      EXPECT_EQ(one.status, 1) << why;
      const std::string message = split.options ? "hewcut: " + piece(k) + ": No space left on device\n"
                                                : "Error in writing " + piece(k) + ": No space left on device";
      EXPECT_NE((split.options ? one.err : one.out).find(message), std::string::npos) << why << ":\n" << one.out << one.err;
      // The pieces before it, whole, and nothing else: no later piece, no part file.
      std::vector<std::string> left;
      for (const auto& [name, bytes] : one.entries) {
        if (name.rfind("<tmp>/", 0) != 0) left.push_back(name);
      }
      std::vector<std::string> expected = {"BIG.TXT"};
      for (int j = 1; j < k; ++j) expected.push_back(piece(j));
      std::sort(expected.begin(), expected.end());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, expected) << why;
      for (const int jobs : {2, 8}) {
        const Observed many = testing::run_row(with_jobs(testing::faults_program_path(), jobs, {fault}), split.row);
        const std::string found = testing::differences(one, many, "one thread", std::to_string(jobs) + " threads");
        EXPECT_TRUE(found.empty()) << why << ":\n" << found;
      }
    }
  }
}

TEST(Jobs, AFailedCopyAheadIsMadeAgainByTheStatements) {
  if (testing::plain_program_path().empty()) {
    GTEST_SKIP() << "built without the fast paths, whose copies and text loops are where pieces are found ahead";
  }
  for (const Split& split : splits()) {
    const Observed clean = testing::run_row(with_jobs(testing::program_path(), 1), split.row);
    ASSERT_EQ(clean.status, 0) << split.why << ": " << clean.err;
    // The first piece shows the way; every later one is copied ahead.
    const bool varied = split.why.find("many lengths") != std::string::npos;
    for (int k = varied ? 3 : 2; k <= kPieces; ++k) {
      const std::string fault = "ahead@" + piece(k);
      for (const int jobs : {1, 2, 8}) {
        const std::string why = split.why + ", " + fault + " with " + std::to_string(jobs) + " threads";
        Observed run = testing::run_row(with_jobs(testing::faults_program_path(), jobs, {"HEWCUT_FAULT=" + fault}), split.row);
        const std::string note = "hewcut: injected fault " + fault + "\n";
        EXPECT_EQ(run.err, jobs == 1 ? "" : note) << why;
        run.err = clean.err;
        const std::string found = testing::differences(clean, run, "without the fault", why);
        EXPECT_TRUE(found.empty()) << why << ":\n" << found;
      }
    }
  }
}

// Part files made ahead are made as the run makes its own: never through a link where a piece's
// name or its part file's name is one (the link is removed as a leftover, or the piece refused as
// one thread refuses it), and none for a piece past one the run refuses.
TEST(Jobs, PiecesAheadWriteNothingThroughALink) {
  const Row row{"", {}, {"-b", std::to_string(kPiece), "BIG.TXT"}};
  Observed first;
  for (const int jobs : {1, 8}) {
    testing::TempDir dir;
    testing::TempDir outside;
    outside.write("keep", "the user's own\n");
    outside.write("keep2", "the user's own too\n");
    dir.write("BIG.TXT", kInput);
    std::filesystem::create_symlink(outside.file("keep"), dir.file("BIG.006"));
    std::filesystem::create_symlink(outside.file("keep2"), dir.file(".BIG.004.hewcut-part"));
    std::filesystem::create_symlink(outside.file("keep2"), dir.file(".BIG.009.hewcut-part"));
    std::vector<std::string> args = with_jobs(testing::program_path(), jobs);
    const std::string program = args.back();
    args.erase(args.begin());
    args.pop_back();
    args.push_back(program);
    args.insert(args.end(), row.args.begin(), row.args.end());
    const testing::Outcome run = testing::run_program("/usr/bin/env", args, dir.path());
    const std::string why = std::to_string(jobs) + " threads";
    EXPECT_EQ(run.exit_status, 1) << why;
    EXPECT_NE(run.errors.find("hewcut: BIG.006: "), std::string::npos) << why << ": " << run.errors;
    EXPECT_EQ(outside.read("keep"), "the user's own\n") << why;
    EXPECT_EQ(outside.read("keep2"), "the user's own too\n") << why;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("BIG.006"))) << why;
    // The link where piece 4's part file goes is gone, as a leftover; the one past the refused
    // piece is left.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file(".BIG.004.hewcut-part"))) << why;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(".BIG.009.hewcut-part"))) << why;
    for (size_t k = 1; k <= 5; ++k) {
      EXPECT_TRUE(dir.read(piece(static_cast<int>(k))) == kInput.substr((k - 1) * kPiece, kPiece)) << why << ", piece " << k;
    }
    const std::vector<std::string> left = dir.list();
    EXPECT_EQ(left.size(), 8u) << why << ": the input, five pieces, the link of a piece's name and the one past it";
    if (jobs == 1) {
      first.err = run.errors;
    } else {
      EXPECT_EQ(run.errors, first.err) << why;
    }
  }
}

// A later piece's name that holds a file the run must not write, known by what it is and not by
// its name: the input under another name (a hard link), or another input of the batch. One
// thread refuses at that piece; threads make nothing of it ahead, and the file stays as it was.
TEST(Jobs, NoPieceAheadTakesTheNameOfAFileTheBatchReads) {
  const std::string other = "another input\n";
  const struct {
    const char* why;
    bool link;  // BIG.006 a hard link to the input; else another input of the batch
  } cases[] = {{"the input under a piece's name", true}, {"another input of the batch under a piece's name", false}};
  for (const auto& c : cases) {
    std::vector<testing::Outcome> runs;
    for (const int jobs : {1, 8}) {
      const std::string why = std::string(c.why) + ", " + std::to_string(jobs) + " threads";
      testing::TempDir dir;
      dir.write("BIG.TXT", kInput);
      if (c.link) {
        std::filesystem::create_hard_link(dir.file("BIG.TXT"), dir.file("BIG.006"));
      } else {
        dir.write("BIG.006", other);
      }
      std::vector<std::string> args = {"HEWCUT_JOBS=" + std::to_string(jobs), testing::program_path(), "-b",
                                       std::to_string(kPiece), "BIG.TXT"};
      if (!c.link) args.push_back("BIG.006");
      runs.push_back(testing::run_program("/usr/bin/env", args, dir.path()));
      EXPECT_EQ(runs.back().exit_status, 1) << why;
      EXPECT_NE(runs.back().errors.find("hewcut: BIG.006: "), std::string::npos) << why << ": " << runs.back().errors;
      EXPECT_TRUE(dir.read("BIG.TXT") == kInput) << why;
      EXPECT_TRUE(dir.read("BIG.006") == (c.link ? kInput : other)) << why;
      for (size_t k = 1; k <= 5; ++k) {
        EXPECT_TRUE(dir.read(piece(static_cast<int>(k))) == kInput.substr((k - 1) * kPiece, kPiece)) << why << ", piece " << k;
      }
      for (const std::string& name : dir.list()) {
        EXPECT_TRUE(name[0] != '.') << why << ": " << name << " left";
      }
    }
    EXPECT_EQ(runs[0].errors, runs[1].errors) << c.why;
  }
}

}  // namespace
}  // namespace hewcut
