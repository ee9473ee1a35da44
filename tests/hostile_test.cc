// Hostile environments for the files a run writes: piece names that are the input under another
// name, links, special files, a batch whose inputs share a base name, /d with an output that is
// no replacement, few descriptors and an input the user may only read. After every run the
// input and every file that is not one of the run's pieces must be exactly as before: bytes,
// kind and link target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

namespace fs = std::filesystem;

// What is at each path below a directory (and at the paths outside it that a case names): the
// bytes of a file, the target of a link, or the kind of anything else. A link is never followed.
using Snapshot = std::map<std::string, std::string>;

std::string describe(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "(missing)";
  if (S_ISLNK(st.st_mode)) return "-> " + fs::read_symlink(path).string();
  if (S_ISFIFO(st.st_mode)) return "(fifo)";
  if (S_ISDIR(st.st_mode)) return "(directory)";
  if (!S_ISREG(st.st_mode)) return "(special)";
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

Snapshot snapshot(const TempDir& dir, const std::vector<std::string>& outside) {
  Snapshot s;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    s[fs::relative(entry.path(), dir.path()).string()] = describe(entry.path().string());
  }
  for (const std::string& path : outside) s[path] = describe(path);
  return s;
}

// One hostile set-up and what must hold after the run.
struct Case {
  const char* why;
  std::function<void(const TempDir& dir, const TempDir& elsewhere)> set_up;
  std::vector<std::string> args;
  int status;
  std::string message;               // must appear in the output
  std::vector<std::string> pieces;   // the only paths that may change or appear
  std::string shell_prefix = {};     // run through bash with this in front (limits)
};

const std::string kInput = pattern_bytes(200000, 5);

void write_input(const TempDir& dir, const char* name) { dir.write(name, kInput); }

void check(const Case& c) {
  SCOPED_TRACE(c.why);
  TempDir dir;
  TempDir elsewhere;
  c.set_up(dir, elsewhere);
  const std::vector<std::string> outside = {elsewhere.file("target")};
  const Snapshot before = snapshot(dir, outside);

  Outcome outcome;
  if (c.shell_prefix.empty()) {
    outcome = run_program(program_path(), c.args, dir.path(), {}, {}, 20);
  } else {
    std::vector<std::string> args{"-c", c.shell_prefix + " exec \"$0\" \"$@\"", program_path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    outcome = run_program("/bin/bash", args, dir.path(), {}, {}, 20);
  }
  EXPECT_EQ(outcome.exit_status, c.status) << outcome.output;
  EXPECT_NE(outcome.output.find(c.message), std::string::npos) << "wanted: " << c.message << "\n" << outcome.output;

  Snapshot after = snapshot(dir, outside);
  for (const std::string& piece : c.pieces) after.erase(piece);
  Snapshot expected = before;
  for (const std::string& piece : c.pieces) expected.erase(piece);
  for (const auto& [path, what] : expected) {
    EXPECT_TRUE(after.count(path) && after[path] == what) << path << " changed or is gone";
  }
  for (const auto& [path, what] : after) {
    EXPECT_TRUE(expected.count(path)) << "unexpected new file " << path;
  }
}

const std::vector<std::string> kSize = {"/ans=s,30000,n,,n"};

std::vector<std::string> with(std::string first, std::vector<std::string> rest = kSize) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

TEST(Hostile, APieceNameThatIsTheInputIsNeverWritten) {
  const Case kCases[] = {
      {"splitting a piece: its own name comes up as the second piece",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.002"); }, with("BIG.002"), 1,
       "Error in opening BIG.002: it is the input file", {"BIG.001"}},
      {"... in another case: the piece name opens the input all the same",
       [](const TempDir& d, const TempDir&) { write_input(d, "big.002"); }, with("big.002"), 1,
       "Error in opening BIG.002: it is the input file", {"BIG.001"}},
      {"splitting the first piece: refused before anything is written",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.001"); }, with("BIG.001"), 1,
       "Error in opening BIG.001: it is the input file", {}},
      {"a piece name that is a hard link to the input",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "data.txt");
         ASSERT_EQ(::link(d.file("data.txt").c_str(), d.file("DATA.002").c_str()), 0);
       },
       with("data.txt"), 1, "Error in opening DATA.002: it is the input file", {"DATA.001"}},
      {"a piece name that is a symbolic link to the input",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "data.txt");
         ASSERT_EQ(::symlink("data.txt", d.file("DATA.001").c_str()), 0);
       },
       with("data.txt"), 1, "Error in opening DATA.001: it is a symbolic link", {}},
      {"an output argument that names the input through a link to its directory",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         ASSERT_EQ(::symlink(".", d.file("same").c_str()), 0);
       },
       {"BIG.TXT", "TXT", "/osame", "/ans=s,30000,n,,n"}, 1, "Error in opening same/BIG.TXT: it is the input file",
       {}},
  };
  for (const Case& c : kCases) check(c);
}

TEST(Hostile, APieceNameThatIsNoRegularFileIsNeverOpened) {
  const Case kCases[] = {
      {"a symbolic link to a file elsewhere: the target stays",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         e.write("target", "someone else's");
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("BIG.002").c_str()), 0);
       },
       with("BIG.TXT"), 1, "Error in opening BIG.002: it is a symbolic link", {"BIG.001"}},
      {"a dangling symbolic link: nothing is created at its target",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("BIG.001").c_str()), 0);
       },
       with("BIG.TXT"), 1, "Error in opening BIG.001: it is a symbolic link", {}},
      {"a symbolic link to the null device would throw the piece away",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         ASSERT_EQ(::symlink("/dev/null", d.file("BIG.003").c_str()), 0);
       },
       with("BIG.TXT"), 1, "Error in opening BIG.003: it is a symbolic link", {"BIG.001", "BIG.002"}},
      {"a FIFO: refused at once, the run does not wait for a reader",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         ASSERT_EQ(::mkfifo(d.file("BIG.001").c_str(), 0644), 0);
       },
       with("BIG.TXT"), 1, "Error in opening BIG.001: it is not a regular file", {}},
      {"a directory", [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         ASSERT_EQ(::mkdir(d.file("BIG.002").c_str(), 0755), 0);
       },
       with("BIG.TXT"), 1, "Error in opening BIG.002: Is a directory", {"BIG.001"}},
      {"an old piece that is an ordinary file is replaced like any old piece",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         d.write("big.001", "an old piece, in another case");
       },
       with("BIG.TXT"), 0, " --> BIG.007", {"big.001", "BIG.002", "BIG.003", "BIG.004", "BIG.005", "BIG.006", "BIG.007"}},
  };
  for (const Case& c : kCases) check(c);
}

TEST(Hostile, ABatchNeverOverwritesThePiecesOfAnEarlierInput) {
  const Case kCases[] = {
      {"two inputs with one base name: the second is skipped at its first piece",
       [](const TempDir& d, const TempDir&) {
         d.write("app.2024-05-01.log", pattern_bytes(50000, 1));
         d.write("app.2024-05-02.log", pattern_bytes(50000, 2));
       },
       with("app.*.log"), 1, "Error in opening APP.001: it is a piece of app.2024-05-01.log",
       {"APP.001", "APP.002"}},
      {"two inputs that differ only in case",
       [](const TempDir& d, const TempDir&) {
         d.write("BIG.TXT", pattern_bytes(50000, 1));
         d.write("big.txt", pattern_bytes(50000, 2));
       },
       with("*.txt"), 1, "Error in opening BIG.001: it is a piece of BIG.TXT", {"BIG.001", "BIG.002"}},
  };
  for (const Case& c : kCases) check(c);

  // The pieces are the first input's, and the batch went on past the skipped one.
  TempDir dir;
  dir.write("a.1.log", pattern_bytes(40000, 1));
  dir.write("a.2.log", pattern_bytes(40000, 2));
  dir.write("b.log", pattern_bytes(20000, 3));
  const Outcome outcome = run_program(program_path(), with("*.log"), dir.path());
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(dir.read("A.001"), pattern_bytes(40000, 1).substr(0, 30000));
  EXPECT_EQ(dir.read("A.002"), pattern_bytes(40000, 1).substr(30000));
  EXPECT_EQ(dir.read("B.001"), pattern_bytes(20000, 3));

  // Record mode makes and deletes a work file in every run: a later run's new work file may get
  // the deleted one's identity, and is no piece of the earlier input.
  TempDir records;
  records.write("a.txt", std::string(300, 'a'));
  records.write("b.txt", std::string(300, 'b'));
  const Outcome both = run_program(program_path(), {"*.txt"}, records.path(), "lf100\nn2\nny\nnlf100\nn2\nny\nn");
  EXPECT_EQ(both.exit_status, 0) << both.output;
  EXPECT_EQ(records.read("A.002"), std::string(100, 'a'));
  EXPECT_EQ(records.read("B.002"), std::string(100, 'b'));
}

TEST(Hostile, ReplacingTheInputTakesOnlyARealOutput) {
  const Case kCases[] = {
      {"/d with an output that is the first piece: both stay",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); },
       {"BIG.TXT", "001", "/d", "/ans=s,30000,n,,n"}, 1,
       "Input kept: BIG.TXT is not replaced by BIG.001, one of its pieces",
       {"BIG.001", "BIG.002", "BIG.003", "BIG.004", "BIG.005", "BIG.006", "BIG.007"}},
      {"/d with an output file that the run left empty",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); },
       {"BIG.TXT", "OUT", "/d", "/ans=s,30000,n,,n"}, 1,
       "Input kept: BIG.TXT is not replaced by the empty file BIG.OUT",
       {"BIG.OUT", "BIG.001", "BIG.002", "BIG.003", "BIG.004", "BIG.005", "BIG.006", "BIG.007"}},
  };
  for (const Case& c : kCases) check(c);
}

TEST(Hostile, WhatARunCannotOpenEndsItWithStatusOne) {
  // Four descriptors: the standard three and the input; the output has none left. Descriptors
  // the test runner passed on are closed first.
  check({"few descriptors left", [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); }, with("BIG.TXT"),
         1, "Error in opening NUL: Too many open files", {},
         "for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done; ulimit -n 4 &&"});
}

// An input the user may read but not write is split like any other; only a statement that
// writes into it fails, naming it. CI runs as root, which may write any file, so the run is
// made as an unprivileged user.
TEST(Hostile, AnInputThatCanOnlyBeReadIsSplit) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  write_input(dir, "BIG.TXT");
  ASSERT_EQ(::chmod(dir.file("BIG.TXT").c_str(), 0444), 0);
  std::vector<std::string> args = with("BIG.TXT", {"/ans=s,100000,n,,n"});
  Outcome outcome;
  if (::geteuid() == 0) {
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program_path()});
    outcome = run_program("/usr/bin/setpriv", args, dir.path());
  } else {
    outcome = run_program(program_path(), args, dir.path());
  }
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  EXPECT_EQ(dir.read("BIG.001"), kInput.substr(0, 100000));
  EXPECT_EQ(dir.read("BIG.002"), kInput.substr(100000));
  EXPECT_EQ(dir.read("BIG.TXT"), kInput);
}

}  // namespace
}  // namespace hewcut
