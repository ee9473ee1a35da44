// --filter=COMMAND: each piece's bytes go to `sh -c COMMAND` with FILE set to the piece's path,
// and hewcut makes no piece file. The bytes a filter takes are those of the piece without it,
// in every way of splitting and in both programs; a filter that fails, is killed or stops
// reading ends the run with one line, after it has ended, and no filter is started after it;
// --sums lists the digests of the bytes given; -v names a piece once its filter has ended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/program_runs.h"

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

Files files_below(const std::string& dir) { return testing::regular_files_below(dir); }

Args with(Args args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The programs to compare: this build's, and the one without fast paths where it is built.
std::vector<std::string> programs() {
  std::vector<std::string> all = {program_path()};
  if (!testing::plain_program_path().empty()) all.push_back(testing::plain_program_path());
  return all;
}

// A filter that writes what it is given under FILE makes the files that the same run without
// it makes, byte for byte, whatever the way of splitting (the size way among them, whose
// pieces are otherwise copied inside the kernel, which a pipe does not take), in both programs.
TEST(Filter, TakesThePiecesBytesInEveryWay) {
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += "line " + std::to_string(i) + (i % 7 == 0 ? " #\n" : "\n");
  struct Case {
    const char* what;
    std::string input;
    Args options;
  };
  const Case cases[] = {
      {"-b, pieces of many blocks", pattern_bytes(1000000, 1), {"-b", "300000"}},
      {"-b, pieces shorter than a block", pattern_bytes(50000, 2), {"-b", "7000"}},
      {"-b carried on to a break", lines, {"-b", "5000", "--at=\\0a"}},
      {"-n", pattern_bytes(100001, 3), {"-n", "4"}},
      {"-l", lines, {"-l", "700"}},
      {"--at alone", lines, {"--at=#", "--every=40"}},
      {"-r with --every", lines.substr(0, 25000), {"-r", "100", "--every=70", "--crlf"}},
      {"an empty input: its one empty piece", "", {"-b", "100"}},
  };
  for (const std::string& program : programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " (" + program + ")");
      TempDir plain;
      plain.write("BIG.TXT", c.input);
      const Outcome made = run_program(program, with(c.options, {"BIG.TXT"}), plain.path());
      ASSERT_EQ(made.exit_status, 0) << made.errors;
      TempDir filtered;
      filtered.write("BIG.TXT", c.input);
      const Outcome run = run_program(program, with(c.options, {"--filter=cat > \"$FILE\"", "BIG.TXT"}), filtered.path());
      EXPECT_EQ(run.exit_status, 0) << run.errors;
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(files_below(filtered.path()), files_below(plain.path()));
    }
  }
}

// The round trip of the manual: pieces compressed as they are made, no piece file, and the
// compressed pieces read back in order are the input; piece by piece the same as split's.
TEST(Filter, CompressedPiecesGiveBackTheInput) {
  const std::string input = pattern_bytes(350000, 5);
  TempDir dir;
  dir.write("BIG.TXT", input);
  const Outcome run = run_program(program_path(), {"-b", "100000", "--filter=gzip > $FILE.gz", "BIG.TXT"}, dir.path());
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output + run.errors, "");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"BIG.001.gz", "BIG.002.gz", "BIG.003.gz", "BIG.004.gz", "BIG.TXT"}));
  const Outcome back = run_program("/bin/sh", {"-c", "zcat BIG.001.gz BIG.002.gz BIG.003.gz BIG.004.gz"}, dir.path());
  EXPECT_EQ(back.exit_status, 0);
  EXPECT_TRUE(back.output == input) << "the pieces read back are " << back.output.size() << " bytes";
  if (::access("/usr/bin/split", X_OK) != 0) GTEST_SKIP() << "the system's split is not installed";
  TempDir peer;
  peer.write("BIG.TXT", input);
  const Outcome theirs = run_program("/usr/bin/split", {"-b", "100000", "-a", "3", "--numeric-suffixes=1",
                                                        "--filter=gzip > $FILE.gz", "BIG.TXT", "x."},
                                     peer.path());
  ASSERT_EQ(theirs.exit_status, 0) << theirs.errors;
  for (int i = 1; i <= 4; ++i) {
    const std::string number = "00" + std::to_string(i);
    const Outcome mine = run_program("/bin/sh", {"-c", "zcat BIG." + number + ".gz"}, dir.path());
    const Outcome peer_piece = run_program("/bin/sh", {"-c", "zcat x." + number + ".gz"}, peer.path());
    EXPECT_TRUE(mine.output == peer_piece.output) << "piece " << number;
  }
}

// A filter that fails: the run ends with one line naming the command, the piece and how it
// failed, status 1, once that filter has ended; no later piece's filter is started, and the
// pieces before it (named by -v) are what their filters made of them. A filter stops reading
// when it ends before its piece's last byte is written: a piece larger than the pipe holds.
TEST(Filter, FailureEndsTheRunOnceTheFilterHasEnded) {
  struct Case {
    const char* what;
    std::string filter;
    std::string failed;  // the piece and reason of the line
    std::string output;  // -v
    Files left;          // besides the input
  };
  const std::string input = pattern_bytes(3 << 20, 6);  // three pieces of 1 MiB
  const std::string first = input.substr(0, 1 << 20);
  const std::string second = input.substr(1 << 20, 1 << 20);
  const Case cases[] = {
      {"a status other than 0", "touch \"$FILE.ran\"; cat > /dev/null; exit 3", "BIG.001: status 3", "",
       {{"BIG.001.ran", ""}}},
      {"... of the second piece, after the first", "cat > \"$FILE\"; case $FILE in *2) exit 4;; esac",
       "BIG.002: status 4", "BIG.001\n", {{"BIG.001", first}, {"BIG.002", second}}},
      {"a filter that ends before it read its input", "touch \"$FILE.ran\"; exit 3", "BIG.001: status 3", "",
       {{"BIG.001.ran", ""}}},
      {"a filter that stops reading, status 0", "head -c 10 > \"$FILE\"",
       "BIG.001: it stopped reading its input (status 0)", "", {{"BIG.001", first.substr(0, 10)}}},
      {"a filter that reads nothing, status 0", "touch \"$FILE.ran\"; true",
       "BIG.001: it stopped reading its input (status 0)", "", {{"BIG.001.ran", ""}}},
      {"a filter killed by a signal", "touch \"$FILE.ran\"; kill -9 $$", "BIG.001: killed by signal 9", "",
       {{"BIG.001.ran", ""}}},
      {"a filter that takes its time to fail, waited for", "cat > /dev/null; sleep 0.3; touch \"$FILE.ended\"; exit 5",
       "BIG.001: status 5", "", {{"BIG.001.ended", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("BIG.TXT", input);
    const Outcome run = run_program(program_path(), {"-v", "-b", "1M", "--filter=" + c.filter, "BIG.TXT"}, dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, "hewcut: filter '" + c.filter + "' failed for " + c.failed + "\n");
    EXPECT_EQ(run.output, c.output);
    Files left = c.left;
    left["BIG.TXT"] = input;
    EXPECT_EQ(files_below(dir.path()), left);
  }
}

// Every host call of a run with a filter made to fail in turn (the program with the fault
// hook): the run ends with status 1 and the failure's line, and each piece -v named is whole
// as its filter made it; past the last call of a kind, the run is the one without a fault.
TEST(Filter, EveryHostFailureIsReportedAndNoPieceNamedIsShort) {
  const std::string input = pattern_bytes(50000, 8);
  const Args args = {"-v", "-b", "20000", "--filter=cat > \"$FILE\"", "BIG.TXT"};
  const std::vector<std::string> pieces = {input.substr(0, 20000), input.substr(20000, 20000), input.substr(40000)};
  for (const char* kind : {"open", "read", "write", "close"}) {
    for (int n = 1;; ++n) {
      const std::string fault = std::string(kind) + ":" + std::to_string(n);
      SCOPED_TRACE(fault);
      TempDir dir;
      dir.write("BIG.TXT", input);
      const Outcome run = run_program(testing::faults_program_path(), args, dir.path(), {}, {"HEWCUT_FAULT=" + fault});
      const std::vector<std::string> named = testing::lines_of(run.output);
      if (run.errors.find("hewcut: injected fault " + fault + "\n") == std::string::npos) {
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(named, (std::vector<std::string>{"BIG.001", "BIG.002", "BIG.003"}));
        break;
      }
      EXPECT_EQ(run.exit_status, 1);
      const std::vector<std::string> errors = testing::lines_of(run.errors);
      EXPECT_EQ(errors.size(), 2u) << run.errors;
      // A write that fails for another reason is no filter that stopped reading.
      EXPECT_EQ(run.errors.find("stopped reading"), std::string::npos) << run.errors;
      ASSERT_LE(named.size(), pieces.size());
      for (size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(named[i], "BIG.00" + std::to_string(i + 1));
        EXPECT_TRUE(dir.exists(named[i]) && dir.read(named[i]) == pieces[i]) << named[i] << " is named and not whole";
      }
      ASSERT_LT(n, 100) << "the fault never stops being met";
    }
  }
}

// A filter's failure ends the batch as a piece that cannot be written does: the later inputs
// are not split, and no filter is started for them.
TEST(Filter, FailureEndsTheBatch) {
  TempDir dir;
  dir.write("A.TXT", "0123456789");
  dir.write("B.TXT", "0123456789");
  const std::string filter = "touch \"$FILE.ran\"; cat > /dev/null; case $FILE in A.002) exit 2;; esac";
  const Outcome run = run_program(program_path(), {"-b", "4", "--filter=" + filter, "A.TXT", "B.TXT"}, dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, "hewcut: filter '" + filter + "' failed for A.002: status 2\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.001.ran", "A.002.ran", "A.TXT", "B.TXT"}));
}

// With --sums the list is the one the run without the filter writes, byte for byte: the
// digests are those of the bytes the filters were given, which the manual's check finds again
// from the compressed pieces. A filter that fails leaves the list unfinished, naming only the
// pieces before it.
TEST(Filter, SumsAreOfTheBytesGivenToTheFilter) {
  const std::string input = pattern_bytes(250000, 7);
  TempDir plain;
  plain.write("BIG.TXT", input);
  ASSERT_EQ(run_program(program_path(), {"-b", "100000", "--sums", "BIG.TXT"}, plain.path()).exit_status, 0);
  const std::string list = plain.read("BIG.SHA256");
  TempDir dir;
  dir.write("BIG.TXT", input);
  const Outcome run =
      run_program(program_path(), {"--sums", "-b", "100000", "--filter=gzip > $FILE.gz", "BIG.TXT"}, dir.path());
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(dir.read("BIG.SHA256"), list);
  const Outcome check = run_program(
      "/bin/sh", {"-c", "for p in BIG.001 BIG.002 BIG.003; do zcat $p.gz | sha256sum | sed \"s/-\\$/$p/\"; done"},
      dir.path());
  EXPECT_EQ(check.exit_status, 0);
  EXPECT_EQ(list.substr(0, check.output.size()), check.output);
  EXPECT_EQ(testing::lines_of(list).size(), 4u) << "three pieces and the whole";

  TempDir failed;
  failed.write("BIG.TXT", input);
  const Outcome stopped = run_program(
      program_path(), {"--sums", "-b", "100000", "--filter=cat > /dev/null; case $FILE in *2) exit 4;; esac", "BIG.TXT"},
      failed.path());
  EXPECT_EQ(stopped.exit_status, 1);
  const std::vector<std::string> lines = testing::lines_of(failed.read("BIG.SHA256"));
  ASSERT_EQ(lines.size(), 2u) << failed.read("BIG.SHA256");
  EXPECT_EQ(lines[0].rfind("# unfinished split of BIG.TXT (250000 bytes", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], testing::lines_of(list)[0]);
}

// -v names each piece once its filter has ended (the filter's own line, on the same standard
// output, comes first), by the name it would have had; FILE is its path, as the piece would
// have been written: beside the input, in --dir, or under --prefix.
TEST(Filter, EachPieceNamedOnceItsFilterHasEnded) {
  struct Case {
    const char* what;
    Args args;
    std::string output;
  };
  const std::string report = "--filter=cat > /dev/null; echo \"ended $FILE\"";
  const Case cases[] = {
      {"beside the input", {"-v", "-b", "4", report, "BIG.TXT"},
       "ended BIG.001\nBIG.001\nended BIG.002\nBIG.002\nended BIG.003\nBIG.003\n"},
      {"an input in a directory", {"-v", "-b", "6", report, "sub/IN.TXT"},
       "ended sub/IN.001\nsub/IN.001\nended sub/IN.002\nsub/IN.002\n"},
      {"--dir", {"-v", "-b", "6", "--dir=out", report, "BIG.TXT"},
       "ended out/BIG.001\nout/BIG.001\nended out/BIG.002\nout/BIG.002\n"},
      {"--prefix with a directory part", {"-v", "-b", "6", "--prefix=out/part", report, "BIG.TXT"},
       "ended out/part.001\nout/part.001\nended out/part.002\nout/part.002\n"},
      {"without -v, the filters' own lines alone", {"-b", "6", report, "BIG.TXT"}, "ended BIG.001\nended BIG.002\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("BIG.TXT", "0123456789");
    fs::create_directory(dir.file("sub"));
    fs::create_directory(dir.file("out"));
    dir.write("sub/IN.TXT", "0123456789");
    const Outcome run = run_program(program_path(), c.args, dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(files_below(dir.path()), (Files{{"BIG.TXT", "0123456789"}, {"sub/IN.TXT", "0123456789"}}));
  }
}

// The Windows program (under Wine, where HEWCUT_WINDOWS_PROGRAM names it) refuses --filter
// before anything is opened.
TEST(Filter, RefusedByTheWindowsProgram) {
  const auto windows = testing::windows_program_command();
  if (!windows) GTEST_SKIP() << "set HEWCUT_WINDOWS_PROGRAM to the Windows program (and HEWCUT_WINE to Wine)";
  TempDir dir;
  dir.write("BIG.TXT", "0123456789");
  // Wine is found on the PATH.
  Args args = {"-c", "exec \"$0\" \"$@\""};
  args.insert(args.end(), windows->begin(), windows->end());
  args.insert(args.end(), {"-b", "4", "--filter=cat", "BIG.TXT"});
  const Outcome run = run_program("/bin/sh", args, dir.path(), {}, {"WINEDEBUG=-all"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(testing::with_line_feeds(run.errors),
            "hewcut: --filter: the Windows program starts no command for the pieces\n");
  EXPECT_EQ(files_below(dir.path()), (Files{{"BIG.TXT", "0123456789"}}));
}

}  // namespace
}  // namespace hewcut
