// Checksum lists and the join, end to end: the built program splits with --sums (or /s) and
// joins with --join in a temporary directory. A list must hold the system's own digests of the
// pieces and of the whole, so that sha256sum -c accepts it; a join must give the input back
// byte for byte or, when anything is wrong with the pieces, the list, the output's name or the
// host, say why in one line, end with status 1 and leave no file of its own behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness.h"
#include "tests/program_runs.h"

namespace hewcut {
namespace {

using testing::crlf_lines;
using testing::file_bytes;
using testing::lines_of;
using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;  // path below the directory -> what is there
using Prepare = std::function<void(const TempDir&)>;

std::string piece(int number) { return testing::piece_name("BIG.", number); }

// "BIG.001 BIG.002 ... BIG.<count>"
std::string pieces_named(int count) {
  std::string names;
  for (int n = 1; n <= count; ++n) names += (n > 1 ? " " : "") + piece(n);
  return names;
}

// LF text lines of 1 to 90 letters.
std::string lf_lines(size_t count, uint32_t seed = 3) {
  std::string text = crlf_lines(count, seed);
  std::string lf;
  for (char c : text) {
    if (c != '\r') lf += c;
  }
  return lf;
}

// Six stretches of CR LF text with MARK between them (the text itself is in small letters).
std::string marked_text() {
  std::string text;
  for (uint32_t k = 0; k < 6; ++k) text += (k > 0 ? "MARK" : "") + crlf_lines(30, 11 + k);
  return text;
}

// Every entry below a directory by its path from there: a file's bytes, a link's target, a
// directory as such. Hidden names are included, so that a temporary file left behind shows.
Files snapshot(const std::string& directory) {
  Files files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(directory)) {
    const std::string name = fs::relative(e.path(), directory).string();
    if (e.is_symlink()) {
      files[name] = "(link to " + fs::read_symlink(e.path()).string() + ")";
    } else if (e.is_directory()) {
      files[name] = "(directory)";
    } else {
      files[name] = file_bytes(e.path().string());
    }
  }
  return files;
}

// The entries in which two snapshots differ, named; empty when they are the same.
std::string differences(const Files& expected, const Files& actual) {
  std::string out;
  for (const auto& [name, bytes] : expected) {
    const auto it = actual.find(name);
    if (it == actual.end()) {
      out += name + " is gone; ";
    } else if (it->second != bytes) {
      out += name + " differs (" + std::to_string(it->second.size()) + " bytes where " +
             std::to_string(bytes.size()) + " were); ";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.count(name)) out += name + " appeared; ";
  }
  return out;
}

// Removes what a run added to a directory since `before`.
void remove_added(const std::string& directory, const Files& before) {
  for (const auto& [name, bytes] : snapshot(directory)) {
    std::error_code ec;
    if (!before.count(name)) fs::remove_all(directory + "/" + name, ec);
  }
}

bool one_line(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// This host's program, or a command that starts another (the Windows program under Wine).
const Args kThisProgram = {program_path()};

// Runs `command` with `args` in the directory; another program's console line ends (CR LF) come
// back as this host's.
Outcome hewcut(const TempDir& dir, const Args& args, const Args& command = kThisProgram) {
  Args all(command.begin() + 1, command.end());
  all.insert(all.end(), args.begin(), args.end());
  Outcome run = run_program(command.front(), all, dir.path());
  if (command != kThisProgram) {
    run.output = testing::with_line_feeds(run.output);
    run.errors = testing::with_line_feeds(run.errors);
  }
  return run;
}

Args join_args(const Args& after) {
  Args args{"--join"};
  args.insert(args.end(), after.begin(), after.end());
  return args;
}

// The program with HEWCUT_FAULT set to `fault`; its standard error (where the hook notes the
// fault it injected, before the program's own messages) goes to a file outside the directory,
// so that the directory holds only what the program made, and comes back as the run's errors. `met` tells whether the fault was injected.
Outcome run_with_fault(const TempDir& dir, const Args& args, const std::string& fault, bool* met) {
  TempDir side;
  Args shell_args{"-c", "exec \"$0\" \"$@\" 2>\"$FAULT_NOTES\"", testing::faults_program_path()};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  Outcome outcome =
      run_program("/bin/sh", shell_args, dir.path(), {},
                  {"FAULT_NOTES=" + side.file("notes"), "HEWCUT_FAULT=" + fault});
  outcome.errors = side.read("notes");
  *met = outcome.errors.find("hewcut: injected fault " + fault) != std::string::npos;
  return outcome;
}

// A run's standard error without the notes of the faults injected.
std::string without_fault_notes(const std::string& errors) {
  std::string out;
  for (const std::string& line : lines_of(errors)) {
    if (!starts_with(line, "hewcut: injected fault ")) out += line + "\n";
  }
  return out;
}

bool have_sha256sum() {
  return run_program("/bin/sh", {"-c", "command -v sha256sum >/dev/null"}, "").exit_status == 0;
}

// A shell command in a directory, its standard error with its output.
Outcome shell(const std::string& directory, const std::string& command) {
  return run_program("/bin/sh", {"-c", "exec 2>&1; " + command}, directory);
}

// In each way of splitting that keeps every byte, the list is what sha256sum itself prints
// for the pieces and the input, and sha256sum -c, run where the list is, accepts it.
TEST(Sums, TheListHoldsTheSystemsDigestsAndPassesItsCheck) {
  if (!have_sha256sum()) GTEST_SKIP() << "there is no sha256sum";
  struct Case {
    const char* what;
    std::string input;
    std::string input_name;  // as named on the command line
    Args args;
    std::string list_dir;  // where the pieces and the list go ("": the working directory)
    int pieces;
  };
  const Case cases[] = {
      {"by size", pattern_bytes(25000), "BIG.TXT", {"-b", "10000", "--sums", "BIG.TXT"}, "", 3},
      {"at a string that starts each piece", marked_text(), "BIG.TXT",
       {"--at=MARK", "--kind=start", "--sums", "BIG.TXT"}, "", 6},
      {"at a string that ends each piece", marked_text(), "BIG.TXT",
       {"--sums", "BIG.TXT", "--at=MARK", "--kind=end"}, "", 6},
      {"by lines of LF text", lf_lines(1050), "BIG.TXT", {"-l", "100", "--sums", "BIG.TXT"}, "", 11},
      {"one piece", pattern_bytes(25000), "BIG.TXT", {"-b", "100000", "--sums", "BIG.TXT"}, "", 1},
      {"150 pieces, BIG.100 and on among them", pattern_bytes(15000, 2), "BIG.TXT", {"-b", "100", "--sums", "BIG.TXT"},
       "", 150},
      {"an empty input: one empty piece", "", "BIG.TXT", {"-b", "10000", "--sums", "BIG.TXT"}, "", 1},
      {"pieces sent into another directory: the list goes with them", pattern_bytes(25000, 3), "BIG.TXT",
       {"-b", "10000", "--sums", "--dir=out", "BIG.TXT"}, "out", 3},
      {"an input in another directory: the list beside it, the whole under its name as given",
       pattern_bytes(25000, 4), "v/big.txt", {"-b", "10000", "--sums", "v/big.txt"}, "v", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.list_dir.empty()) fs::create_directories(dir.file(c.list_dir));
    dir.write(c.input_name, c.input);
    const Outcome split = hewcut(dir, c.args);
    ASSERT_EQ(split.exit_status, 0) << split.output;
    const std::string where = c.list_dir.empty() ? dir.path() : dir.file(c.list_dir);
    // The whole's line names the input from the list's directory: where the input lies
    // elsewhere, a copy of it goes there for sha256sum.
    const std::string whole = fs::path(c.input_name).filename().string();
    if (!fs::exists(where + "/" + whole)) fs::copy_file(dir.file(c.input_name), where + "/" + whole);
    const Outcome expected = shell(where, "sha256sum " + pieces_named(c.pieces) + " " + whole);
    ASSERT_EQ(expected.exit_status, 0) << "a piece is missing:\n" << expected.output;
    EXPECT_EQ(file_bytes(where + "/BIG.SHA256"), expected.output);
    EXPECT_FALSE(fs::exists(where + "/" + piece(c.pieces + 1)));
    const Outcome check = shell(where, "sha256sum -c BIG.SHA256");
    EXPECT_EQ(check.exit_status, 0) << check.output;
  }
}

// With the string dropped, the whole's line is the digest of the pieces joined, which is not
// the input's: sha256sum -c passes every piece and fails the whole alone.
TEST(Sums, WithTheStringDroppedTheWholesLineIsThePiecesJoined) {
  if (!have_sha256sum()) GTEST_SKIP() << "there is no sha256sum";
  TempDir dir;
  dir.write("BIG.TXT", marked_text());
  const Outcome split = hewcut(dir, {"--at=MARK", "--kind=drop", "--sums", "BIG.TXT"});
  ASSERT_EQ(split.exit_status, 0) << split.output;
  const Outcome pieces = shell(dir.path(), "sha256sum " + pieces_named(6));
  ASSERT_EQ(pieces.exit_status, 0) << pieces.output;
  const Outcome joined = shell(dir.path(), "cat " + pieces_named(6) + " | sha256sum");
  const Outcome input = shell(dir.path(), "sha256sum BIG.TXT");
  ASSERT_EQ(joined.exit_status, 0) << joined.output;
  const std::string joined_hex = joined.output.substr(0, 64);
  EXPECT_NE(joined_hex, input.output.substr(0, 64));
  EXPECT_EQ(dir.read("BIG.SHA256"), pieces.output + joined_hex + "  BIG.TXT\n");
  const Outcome check = shell(dir.path(), "sha256sum -c BIG.SHA256");
  EXPECT_NE(check.exit_status, 0) << check.output;
  for (int n = 1; n <= 6; ++n) EXPECT_NE(check.output.find(piece(n) + ": OK\n"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("BIG.TXT: FAILED\n"), std::string::npos) << check.output;
}

// The DOS form's /s gives the list that --sums gives for the same split.
TEST(Sums, TheDosSwitchGivesTheListOfTheOption) {
  struct Case {
    const char* what;
    Args dos;
    Args options;
  };
  const Case cases[] = {
      {"/s after the name, by size", {"BIG.TXT", "/s", "/ans=s,10000,n,,n"}, {"-b", "10000", "--sums", "BIG.TXT"}},
      {"/S in capitals after the answers", {"BIG.TXT", "/ans=s,10000,n,,n", "/S"},
       {"-b", "10000", "--sums", "BIG.TXT"}},
      {"/s at a string", {"BIG.TXT", "/s", "/ans=m,MARK,1,,,n"},
       {"--at=MARK", "--kind=start", "--sums", "BIG.TXT"}},
  };
  const std::string input = marked_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dos;
    TempDir options;
    dos.write("BIG.TXT", input);
    options.write("BIG.TXT", input);
    const Outcome by_dos = hewcut(dos, c.dos);
    const Outcome by_options = hewcut(options, c.options);
    ASSERT_EQ(by_dos.exit_status, 0) << by_dos.output;
    ASSERT_EQ(by_options.exit_status, 0) << by_options.output;
    ASSERT_TRUE(options.exists("BIG.SHA256"));
    ASSERT_TRUE(dos.exists("BIG.SHA256")) << by_dos.output;
    EXPECT_EQ(dos.read("BIG.SHA256"), options.read("BIG.SHA256"));
    EXPECT_EQ(differences(snapshot(options.path()), snapshot(dos.path())), "");
  }
}

// A run that fails leaves no finished list: a write that fails, of a piece or of the list
// itself, and a piece the run may not write; each ends the run with status 1 and says what
// failed. What list there is marks the split unfinished and names only pieces that are whole
// under their names, and the join refuses it.
void expect_unfinished_list(const TempDir& dir, const std::string& input, size_t piece_size) {
  if (!dir.exists("BIG.SHA256")) return;
  const std::vector<std::string> lines = testing::lines_of(dir.read("BIG.SHA256"));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(starts_with(lines[0], "# unfinished split of BIG.TXT (" + std::to_string(input.size()) + " bytes, changed at "))
      << lines[0];
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string name = piece(static_cast<int>(i));
    EXPECT_EQ(lines[i].substr(66), name);
    EXPECT_EQ(dir.read(name), input.substr((i - 1) * piece_size, piece_size)) << name << " is not whole";
  }
  const Outcome join = hewcut(dir, join_args({"BIG.001", "OUT"}));
  EXPECT_EQ(join.exit_status, 1) << join.errors;
  const size_t complete = lines.size() - 1;
  EXPECT_EQ(join.errors, "hewcut: BIG.SHA256: the split of BIG.TXT did not finish: " + std::to_string(complete) +
                             (complete == 1 ? " piece is complete\n" : " pieces are complete\n"));
  EXPECT_FALSE(dir.exists("OUT"));
}

TEST(Sums, AFailedRunLeavesNoFinishedList) {
  const std::string input = pattern_bytes(50000, 5);
  bool list_write_failed = false;
  for (int n = 1;; ++n) {
    const std::string fault = "write:" + std::to_string(n);
    SCOPED_TRACE(fault);
    TempDir dir;
    dir.write("BIG.TXT", input);
    bool met = false;
    const Outcome run = run_with_fault(dir, {"-b", "20000", "--sums", "BIG.TXT"}, fault, &met);
    if (!met) {
      EXPECT_EQ(run.exit_status, 0) << run.output;
      EXPECT_TRUE(dir.exists("BIG.SHA256"));
      break;
    }
    EXPECT_EQ(run.exit_status, 1) << run.errors;
    EXPECT_NE(run.errors.find(": No space left on device\n"), std::string::npos) << run.errors;
    expect_unfinished_list(dir, input, 20000);
    EXPECT_EQ(dir.read("BIG.TXT"), input);
    if (run.errors.find("hewcut: BIG.SHA256: No space left on device\n") != std::string::npos) {
      list_write_failed = true;
    }
    ASSERT_LT(n, 100) << "the fault never stops being met";
  }
  EXPECT_TRUE(list_write_failed) << "no fault reached the list's own write";

  // A run that fails at a piece it may not write ends without ending the process: the list
  // names the one piece before it, unfinished.
  TempDir dir;
  dir.write("BIG.TXT", input);
  fs::create_symlink("NOWHERE", dir.file(piece(2)));
  const Outcome run = hewcut(dir, {"-b", "20000", "--sums", "BIG.TXT"});
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_NE(run.errors.find("hewcut: BIG.002: it is a symbolic link\n"), std::string::npos) << run.errors;
  ASSERT_TRUE(dir.exists("BIG.SHA256"));
  expect_unfinished_list(dir, input, 20000);
}

// The dialog's stop at piece 999 keeps the 999 pieces whole, but the split did not finish: its
// list says so, and the join refuses to make a whole of them.
TEST(Sums, TheStopAt999PiecesLeavesTheListUnfinished) {
  TempDir dir;
  const std::string input = pattern_bytes(10005, 4);
  dir.write("BIG.TXT", input);
  const Outcome split = hewcut(dir, {"BIG.TXT", "/ans=s,10,n,,n", "/s"});
  EXPECT_EQ(split.exit_status, 1);
  EXPECT_NE(split.output.find("\n\aNo more than 999 pieces can be made\n"), std::string::npos) << split.output;
  EXPECT_EQ(dir.read(piece(999)), input.substr(9980, 10));
  EXPECT_FALSE(dir.exists("BIG.1000"));
  const Outcome join = hewcut(dir, join_args({"BIG.001", "OUT"}));
  EXPECT_EQ(join.exit_status, 1);
  EXPECT_EQ(join.errors, "hewcut: BIG.SHA256: the split of BIG.TXT did not finish: 999 pieces are complete\n");
  EXPECT_FALSE(dir.exists("OUT"));
}

// and what is there stays as it was.
TEST(Sums, TheListIsRefusedWhereAPieceWouldBe) {
  struct Case {
    const char* what;
    std::string input_name;
    Prepare setup;
    std::string said;
  };
  const Case cases[] = {
      {"a link named like the list, to another file", "BIG.TXT",
       [](const TempDir& dir) {
         dir.write("KEEP.TXT", "keep me");
         fs::create_symlink("KEEP.TXT", dir.file("BIG.SHA256"));
       },
       "hewcut: BIG.SHA256: it is a symbolic link\n"},
      {"a link named like the list, to nothing", "BIG.TXT",
       [](const TempDir& dir) { fs::create_symlink("NEW.TXT", dir.file("BIG.SHA256")); },
       "hewcut: BIG.SHA256: it is a symbolic link\n"},
      {"the input itself named like the list", "BIG.SHA256", [](const TempDir&) {},
       "hewcut: BIG.SHA256: it is the input file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write(c.input_name, pattern_bytes(25000, 6));
    c.setup(dir);
    const Files before = snapshot(dir.path());
    const Outcome run = hewcut(dir, {"-b", "10000", "--sums", c.input_name});
    EXPECT_EQ(run.exit_status, 1) << run.errors;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    Files after = snapshot(dir.path());
    for (int n = 1; n <= 3; ++n) after.erase(piece(n));
    EXPECT_EQ(differences(before, after), "");
  }
}

// --resume takes up a split that did not finish: here one that a failed write of the third
// piece ended, with pieces 1 and 2 whole and listed, the list unfinished.
struct CutShort {
  TempDir dir;
  Files reference;        // what the whole split leaves
  std::string transcript;  // and prints
};

const Args kResumed = {"-b", "20000", "--sums", "BIG.TXT"};

void cut_short(CutShort& at, const std::string& input) {
  TempDir whole;
  whole.write("BIG.TXT", input);
  const Outcome done = hewcut(whole, kResumed);
  ASSERT_EQ(done.exit_status, 0) << done.output;
  at.transcript = done.output;
  at.dir.write("BIG.TXT", input);
  // The same time of change in both directories, as the list records it.
  fs::last_write_time(at.dir.file("BIG.TXT"), fs::last_write_time(whole.file("BIG.TXT")));
  at.reference = snapshot(whole.path());
  bool met = false;
  // The fifth write of this run is the first of the third piece (each piece and each line of
  // the list is one write).
  const Outcome failed = run_with_fault(at.dir, kResumed, "write:5", &met);
  ASSERT_TRUE(met);
  ASSERT_EQ(failed.exit_status, 1) << failed.output;
  ASSERT_EQ(lines_of(at.dir.read("BIG.SHA256")).size(), 3u) << at.dir.read("BIG.SHA256");
  ASSERT_FALSE(at.dir.exists(piece(3)));
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

Args resume_args() {
  Args args = kResumed;
  args.insert(args.begin(), "--resume");
  return args;
}

TEST(Resume, TakesUpASplitThatDidNotFinish) {
  const std::string input = pattern_bytes(90000, 8);
  struct Case {
    const char* what;
    Prepare change;              // done to what the failed run left
    std::vector<int> kept;       // the pieces that must be the same files afterwards
  } cases[] = {
      {"as the failed run left it: both whole pieces kept", [](const TempDir&) {}, {1, 2}},
      {"a piece changed since: made again, the other kept",
       [&](const TempDir& d) { d.write(piece(2), input.substr(20000, 19999) + "x"); }, {1}},
      {"a piece removed since: made again", [](const TempDir& d) { fs::remove(d.file(piece(1))); }, {2}},
      {"the list's last line cut short by a crash: its piece made again",
       [](const TempDir& d) { fs::resize_file(d.file("BIG.SHA256"), fs::file_size(d.file("BIG.SHA256")) - 9); }, {1}},
      {"a part file a killed run left: removed", [](const TempDir& d) { d.write(".BIG.003.hewcut-part", "half"); },
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutShort at;
    cut_short(at, input);
    c.change(at.dir);
    std::map<int, ino_t> before;
    for (int n : c.kept) before[n] = inode_of(at.dir.file(piece(n)));
    const Outcome resumed = hewcut(at.dir, resume_args());
    EXPECT_EQ(resumed.exit_status, 0) << resumed.output;
    EXPECT_EQ(resumed.output, at.transcript);
    EXPECT_EQ(differences(at.reference, snapshot(at.dir.path())), "");
    for (const auto& [n, inode] : before) EXPECT_EQ(inode_of(at.dir.file(piece(n))), inode) << piece(n) << " was made again";
  }
}

// A split past 899 pieces cut short after piece 900: --resume keeps the pieces the list names
// under their widening names (BIG.90010 is piece 910) and makes the rest, as the whole split.
TEST(Resume, KeepsPiecesOfWideningNames) {
  std::string input;
  for (int i = 1; i <= 1000; ++i) input += std::to_string(i) + "\n";
  const Args args = {"-l", "1", "--sums", "BIG.TXT"};
  TempDir whole;
  whole.write("BIG.TXT", input);
  const Outcome done = hewcut(whole, args);
  ASSERT_EQ(done.exit_status, 0) << done.output.substr(0, 1000);
  const Files reference = snapshot(whole.path());
  TempDir dir;
  dir.write("BIG.TXT", input);
  fs::last_write_time(dir.file("BIG.TXT"), fs::last_write_time(whole.file("BIG.TXT")));
  bool met = false;
  // Each piece and each line of the list is one write: the 1900th is past piece 900.
  const Outcome failed = run_with_fault(dir, args, "write:1900", &met);
  ASSERT_TRUE(met);
  ASSERT_EQ(failed.exit_status, 1);
  ASSERT_TRUE(dir.exists("BIG.90010"));
  ASSERT_FALSE(dir.exists("BIG.90099"));
  const ino_t kept = inode_of(dir.file("BIG.90010"));
  Args again = args;
  again.insert(again.begin(), "--resume");
  const Outcome resumed = hewcut(dir, again);
  EXPECT_EQ(resumed.exit_status, 0) << resumed.output.substr(0, 1000);
  EXPECT_EQ(differences(reference, snapshot(dir.path())), "");
  EXPECT_EQ(inode_of(dir.file("BIG.90010")), kept) << "BIG.90010 was made again";
}

// What --resume cannot take up is refused with a plain message and status 1, and nothing of
// what is there changes.
// A resumed run holds to the promise of every run: a listed piece that is now a symbolic link
// (to a file of the very bytes the list names) or a hard link to the input is neither kept nor
// written through: the run is refused there as a split is, what the name reaches stays as it
// was, and the list stays unfinished (naming what this run completed before it).
TEST(Resume, NeverKeepsOrWritesThroughAPieceThatIsALinkOrTheInput) {
  const std::string input = pattern_bytes(90000, 9);
  TempDir elsewhere;
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> change;
    std::string says;
  } cases[] = {
      {"a piece that is now a symbolic link to a copy of its bytes",
       [&](const TempDir& d) {
         elsewhere.write("copy", d.read(piece(2)));
         fs::remove(d.file(piece(2)));
         fs::create_symlink(elsewhere.file("copy"), d.file(piece(2)));
       },
       "hewcut: BIG.002: it is a symbolic link"},
      {"a piece that is now a hard link to the input",
       [](const TempDir& d) {
         fs::remove(d.file(piece(1)));
         fs::create_hard_link(d.file("BIG.TXT"), d.file(piece(1)));
       },
       "hewcut: BIG.001: it is the input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutShort at;
    cut_short(at, input);
    const std::string copy = at.dir.read(piece(2));
    c.change(at.dir);
    const Outcome resumed = hewcut(at.dir, resume_args());
    EXPECT_EQ(resumed.exit_status, 1) << resumed.errors;
    EXPECT_NE(resumed.errors.find(c.says), std::string::npos) << resumed.errors;
    EXPECT_TRUE(at.dir.read("BIG.TXT") == input) << "the input changed";
    EXPECT_EQ(at.dir.read("BIG.SHA256").rfind("# unfinished split of BIG.TXT", 0), 0u) << "the list was finished";
    if (fs::is_symlink(fs::symlink_status(at.dir.file(piece(2))))) {
      EXPECT_EQ(file_bytes(elsewhere.file("copy")), copy) << "written through the link";
    }
  }
}

TEST(Resume, RefusesWhatItCannotTakeUp) {
  const std::string input = pattern_bytes(90000, 8);
  struct Case {
    const char* what;
    Prepare change;
    Args args;
    std::string message;
  } cases[] = {
      {"no list", [](const TempDir& d) { fs::remove(d.file("BIG.SHA256")); }, resume_args(),
       "hewcut: BIG.TXT: cannot resume: there is no BIG.SHA256\n"},
      {"the input grew since",
       [](const TempDir& d) {
         const auto when = fs::last_write_time(d.file("BIG.TXT"));
         d.write("BIG.TXT", d.read("BIG.TXT") + "x");
         fs::last_write_time(d.file("BIG.TXT"), when);
       },
       resume_args(), "hewcut: BIG.TXT: cannot resume: BIG.SHA256 is the list of another input, or of this one before it changed\n"},
      {"the input was changed since, its size the same",
       [](const TempDir& d) { fs::last_write_time(d.file("BIG.TXT"), fs::last_write_time(d.file("BIG.TXT")) + std::chrono::seconds(1)); },
       resume_args(), "hewcut: BIG.TXT: cannot resume: BIG.SHA256 is the list of another input, or of this one before it changed\n"},
      {"another input of the same bytes and time, whose pieces have the same names",
       [](const TempDir& d) { fs::create_hard_link(d.file("BIG.TXT"), d.file("big.log")); },
       {"--resume", "-b", "20000", "--sums", "big.log"},
       "hewcut: big.log: cannot resume: BIG.SHA256 is the list of another input, or of this one before it changed\n"},
      {"a list that is no list of a split", [](const TempDir& d) { d.write("BIG.SHA256", "notes\n"); }, resume_args(),
       "hewcut: BIG.TXT: cannot resume: BIG.SHA256 is no list of a split\n"},
      {"the list is a directory",
       [](const TempDir& d) {
         fs::remove(d.file("BIG.SHA256"));
         fs::create_directory(d.file("BIG.SHA256"));
       },
       resume_args(), "hewcut: BIG.TXT: cannot resume: BIG.SHA256 is not a regular file\n"},
      {"a whole piece replaced since by a link to a file of the same bytes elsewhere: never written through",
       [](const TempDir& d) {
         fs::rename(d.file(piece(1)), d.file("elsewhere"));
         fs::create_symlink("elsewhere", d.file(piece(1)));
       },
       resume_args(), "hewcut: BIG.001: it is a symbolic link\n"},
      {"other options than the split's: the first piece is not the one listed", [](const TempDir&) {},
       {"--resume", "-b", "10000", "--sums", "BIG.TXT"},
       "hewcut: BIG.001: this run does not make the piece that the list names (other options than the "
       "split's?)\n"},
      {"without --sums: refused before anything is opened", [](const TempDir&) {}, {"--resume", "-b", "20000", "BIG.TXT"},
       "hewcut: --resume goes with --sums: the checksum list tells which pieces are whole\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutShort at;
    cut_short(at, input);
    c.change(at.dir);
    const Files before = snapshot(at.dir.path());
    const Outcome resumed = hewcut(at.dir, c.args);
    EXPECT_EQ(resumed.exit_status, 1) << resumed.errors;
    EXPECT_EQ(resumed.output, "");
    EXPECT_NE(resumed.errors.find(c.message), std::string::npos) << resumed.errors;
    EXPECT_EQ(differences(before, snapshot(at.dir.path())), "");
  }

  // The list of a split that finished: nothing to take up.
  TempDir dir;
  dir.write("BIG.TXT", input);
  ASSERT_EQ(hewcut(dir, kResumed).exit_status, 0);
  const Files before = snapshot(dir.path());
  const Outcome resumed = hewcut(dir, resume_args());
  EXPECT_EQ(resumed.exit_status, 1);
  EXPECT_NE(resumed.errors.find("hewcut: BIG.TXT: cannot resume: BIG.SHA256 is the list of a split that finished\n"),
            std::string::npos)
      << resumed.errors;
  EXPECT_EQ(differences(before, snapshot(dir.path())), "");
}


// Split, the input taken away, then joined: the output is the input byte for byte, nothing is
// said on standard output, standard error says only that nothing was checked where there was
// no list, and nothing else is left.
// The joins of pieces that this host's program split, run through `command`.
void joins_give_the_input_back(const Args& command) {
  struct Case {
    const char* what;
    std::string input;
    Args split;  // BIG.TXT in the working directory
    Args join;   // after --join
    std::string output;
    std::string said;  // on standard error
    Prepare before = {};  // what else is there before the join
  };
  const auto existing = [](std::string name) {
    return [name](const TempDir& dir) { dir.write(name, pattern_bytes(40000, 99)); };
  };
  const std::string data = pattern_bytes(25000, 7);
  const std::string many = pattern_bytes(15000, 8);
  const Case cases[] = {
      {"by size, with the list: the whole under the input's name", data, {"-b", "10000", "--sums", "BIG.TXT"},
       {"BIG.001"}, "BIG.TXT", ""},
      {"by size, without a list: into the output named", data, {"-b", "10000", "BIG.TXT"}, {"BIG.001", "WHOLE"},
       "WHOLE", "hewcut: WHOLE: nothing was verified (there is no BIG.SHA256)\n"},
      {"by lines of LF text, with the list", lf_lines(1050), {"-l", "100", "--sums", "BIG.TXT"}, {"BIG.001"}, "BIG.TXT",
       ""},
      {"at a string that starts each piece, with the list", marked_text(),
       {"--at=MARK", "--kind=start", "--sums", "BIG.TXT"}, {"BIG.001"}, "BIG.TXT",
       ""},
      {"at a string that ends each piece, without a list", marked_text(), {"--at=MARK", "--kind=end", "BIG.TXT"},
       {"BIG.001", "WHOLE"}, "WHOLE", "hewcut: WHOLE: nothing was verified (there is no BIG.SHA256)\n"},
      {"one piece, with the list", data, {"-b", "100000", "--sums", "BIG.TXT"}, {"BIG.001"}, "BIG.TXT",
       ""},
      {"150 pieces, with the list", many, {"-b", "100", "--sums", "BIG.TXT"}, {"BIG.001"}, "BIG.TXT",
       ""},
      {"150 pieces, without a list", many, {"-b", "100", "BIG.TXT"}, {"BIG.001", "WHOLE"}, "WHOLE",
       "hewcut: WHOLE: nothing was verified (there is no BIG.SHA256)\n"},
      {"an empty input, with the list", "", {"-b", "10000", "--sums", "BIG.TXT"}, {"BIG.001"}, "BIG.TXT",
       ""},
      {"an empty input, without a list", "", {"-b", "10000", "BIG.TXT"}, {"BIG.001", "WHOLE"}, "WHOLE",
       "hewcut: WHOLE: nothing was verified (there is no BIG.SHA256)\n"},
      {"named by its last piece", data, {"-b", "10000", "--sums", "BIG.TXT"}, {"BIG.003"}, "BIG.TXT",
       ""},
      {"pieces in another directory: the whole beside them", data, {"-b", "10000", "--sums", "--dir=out", "BIG.TXT"},
       {"out/BIG.001"}, "out/BIG.TXT",
       ""},
      {"into another directory, without a list", data, {"-b", "10000", "BIG.TXT"}, {"BIG.001", "sub/WHOLE"},
       "sub/WHOLE", "hewcut: sub/WHOLE: nothing was verified (there is no BIG.SHA256)\n"},
      {"over a longer file with --force, with the list", data, {"-b", "10000", "--sums", "BIG.TXT"},
       {"BIG.001", "--force"}, "BIG.TXT", "",
       existing("BIG.TXT")},
      {"over a longer file with --force, without a list", data, {"-b", "10000", "BIG.TXT"},
       {"--force", "BIG.001", "WHOLE"}, "WHOLE",
       "hewcut: WHOLE: nothing was verified (there is no BIG.SHA256)\n", existing("WHOLE")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.file("out"));
    fs::create_directory(dir.file("sub"));
    dir.write("BIG.TXT", c.input);
    const Outcome split = hewcut(dir, c.split);
    ASSERT_EQ(split.exit_status, 0) << split.output;
    fs::remove(dir.file("BIG.TXT"));
    if (c.before) c.before(dir);
    Files expected = snapshot(dir.path());
    const Outcome join = hewcut(dir, join_args(c.join), command);
    EXPECT_EQ(join.exit_status, 0) << join.errors;
    EXPECT_EQ(join.output, "");
    EXPECT_EQ(join.errors, c.said);
    expected[c.output] = c.input;
    EXPECT_EQ(differences(expected, snapshot(dir.path())), "");
  }
}

TEST(Join, GivesTheInputBack) { joins_give_the_input_back(kThisProgram); }

// The pieces are the files of the pieces' own name and a number, and no others: a name that
// holds ? or * is no pattern, so a file that it would match as one is none of the pieces.
TEST(Join, JoinsOnlyItsOwnPieces) {
  struct Case {
    const char* what;
    std::string input_name;
    bool with_list;
    std::string stray;  // after the pieces in number, its name matching theirs as a pattern
    Args join;
    std::string output;
    std::string said;  // on standard error
  };
  const Case cases[] = {
      {"? in the name, without a list", "a?b.txt", false, "AXB.004", {"A?B.001", "WHOLE"}, "WHOLE",
       "hewcut: WHOLE: nothing was verified (there is no A?B.SHA256)\n"},
      {"* in the name, with the list", "a*b.txt", true, "AXYB.004", {"A*B.001"}, "a*b.txt",
       ""},
  };
  const std::string input = pattern_bytes(25000, 13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write(c.input_name, input);
    Args split{"-b", "10000", c.input_name};
    if (c.with_list) split.push_back("--sums");
    const Outcome made = hewcut(dir, split);
    ASSERT_EQ(made.exit_status, 0) << made.output;
    fs::remove(dir.file(c.input_name));
    dir.write(c.stray, "not a piece");
    Files expected = snapshot(dir.path());
    const Outcome join = hewcut(dir, join_args(c.join));
    EXPECT_EQ(join.exit_status, 0) << join.errors;
    EXPECT_EQ(join.output, "");
    EXPECT_EQ(join.errors, c.said);
    expected[c.output] = input;
    EXPECT_EQ(differences(expected, snapshot(dir.path())), "");
  }
}

// Checks a join that must be refused: status 1, one line on standard error that begins with
// `said`, nothing on standard output, and the directory as it was (no output, no temporary
// file, the pieces and the list untouched).
void expect_refused(const TempDir& dir, const Args& join, const std::string& said, const Args& command = kThisProgram) {
  const Files before = snapshot(dir.path());
  const Outcome run = hewcut(dir, join_args(join), command);
  EXPECT_EQ(run.exit_status, 1) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(one_line(run.errors)) << run.errors;
  EXPECT_TRUE(starts_with(run.errors, said)) << run.errors;
  EXPECT_EQ(differences(before, snapshot(dir.path())), "");
}

// Five pieces of 10000 bytes in a fresh directory, with their list unless `with_list` is
// false; the input is taken away.
void split_five(const TempDir& dir, bool with_list = true) {
  dir.write("BIG.TXT", pattern_bytes(50000, 9));
  Args args{"-b", "10000", "BIG.TXT"};
  if (with_list) args.push_back("--sums");
  const Outcome split = hewcut(dir, args);
  ASSERT_EQ(split.exit_status, 0) << split.output;
  ASSERT_TRUE(dir.exists(piece(5)) && !dir.exists(piece(6)));
  fs::remove(dir.file("BIG.TXT"));
}

// The list's text with line `number` (from 1) changed by `change`.
void change_list_line(const TempDir& dir, size_t number, const std::function<std::string(std::string)>& change) {
  std::vector<std::string> lines = lines_of(dir.read("BIG.SHA256"));
  ASSERT_LE(number, lines.size());
  lines[number - 1] = change(lines[number - 1]);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  dir.write("BIG.SHA256", text);
}

std::string other_first_digit(std::string line) {
  line[0] = line[0] == '0' ? '1' : '0';
  return line;
}

// Whatever is wrong with the pieces against their list, nothing is joined, and the line says
// which piece or which line of the list is at fault.
TEST(Join, DamagedPiecesOrListJoinNothing) {
  struct Case {
    const char* what;
    Prepare damage;
    std::string said;
  };
  const Case cases[] = {
      {"a byte changed in piece 2",
       [](const TempDir& dir) {
         std::string bytes = dir.read(piece(2));
         bytes[5000] = static_cast<char>(bytes[5000] ^ 1);
         dir.write(piece(2), bytes);
       },
       "hewcut: BIG.002: differs from its line in BIG.SHA256: nothing was joined\n"},
      {"piece 3 missing, pieces 4 and 5 after it", [](const TempDir& dir) { fs::remove(dir.file(piece(3))); },
       "hewcut: BIG.003: missing; BIG.004 comes after the gap; BIG.005 comes after the gap\n"},
      {"the last piece missing", [](const TempDir& dir) { fs::remove(dir.file(piece(5))); },
       "hewcut: BIG.005: missing\n"},
      {"a piece the list does not name, right after the last", [](const TempDir& dir) { dir.write(piece(6), "more"); },
       "hewcut: BIG.006: not in BIG.SHA256\n"},
      {"a piece the list does not name, after a gap past the last",
       [](const TempDir& dir) { dir.write(piece(7), "more"); }, "hewcut: BIG.007: not in BIG.SHA256"},
      {"the last piece cut short",
       [](const TempDir& dir) { fs::resize_file(dir.file(piece(5)), 9999); },
       "hewcut: BIG.005: differs from its line in BIG.SHA256: nothing was joined\n"},
      {"pieces 2 and 3 swapped, each whole",
       [](const TempDir& dir) {
         const std::string second = dir.read(piece(2));
         dir.write(piece(2), dir.read(piece(3)));
         dir.write(piece(3), second);
       },
       "hewcut: BIG.002: differs from its line in BIG.SHA256: nothing was joined\n"},
      {"another digest on piece 2's line", [](const TempDir& dir) { change_list_line(dir, 2, other_first_digit); },
       "hewcut: BIG.002: differs from its line in BIG.SHA256: nothing was joined\n"},
      {"another digest on the whole's line", [](const TempDir& dir) { change_list_line(dir, 6, other_first_digit); },
       "hewcut: BIG.SHA256: the pieces joined differ from the whole's line: nothing was joined\n"},
      {"line 2 no line of a list",
       [](const TempDir& dir) { change_list_line(dir, 2, [](std::string) { return std::string("BIG.002 is fine"); }); },
       "hewcut: BIG.SHA256: line 2: not a line of a checksum list\n"},
      {"line 2 naming another piece",
       [](const TempDir& dir) {
         change_list_line(dir, 2, [](std::string line) { return line.substr(0, 66) + "BIG.009"; });
       },
       "hewcut: BIG.SHA256: line 2: names BIG.009 where BIG.002 belongs\n"},
      {"an empty list", [](const TempDir& dir) { dir.write("BIG.SHA256", ""); },
       "hewcut: BIG.SHA256: names no piece and no whole\n"},
      {"the whole's line naming a file in a directory below: the list does not choose where to write",
       [](const TempDir& dir) {
         fs::create_directory(dir.file("sub"));
         change_list_line(dir, 6, [](std::string line) { return line.substr(0, 66) + "sub/BIG.TXT"; });
       },
       "hewcut: BIG.SHA256: line 6: the whole's name sub/BIG.TXT is not a file's name in the list's directory\n"},
      {"... or in the directory above",
       [](const TempDir& dir) {
         change_list_line(dir, 6, [](std::string line) { return line.substr(0, 66) + "../BIG.TXT"; });
       },
       "hewcut: BIG.SHA256: line 6: the whole's name ../BIG.TXT is not a file's name in the list's directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    split_five(dir);
    c.damage(dir);
    expect_refused(dir, {"BIG.001"}, c.said);
  }
}

// Without a list nothing can be checked, but a gap is still refused, and the output must be
// named.
TEST(Join, WithoutAListAGapOrAnUnnamedOutputIsRefused) {
  struct Case {
    const char* what;
    Prepare setup;
    Args join;
    std::string said;
  };
  const Case cases[] = {
      {"piece 3 missing, pieces 4 and 5 after it", [](const TempDir& dir) { fs::remove(dir.file(piece(3))); },
       {"BIG.001", "WHOLE"}, "hewcut: BIG.003: missing, and BIG.004 comes after it\n"},
      {"a piece after a gap past the last", [](const TempDir& dir) { dir.write(piece(7), "more"); },
       {"BIG.001", "WHOLE"}, "hewcut: BIG.006: missing, and BIG.007 comes after it\n"},
      {"no output named", [](const TempDir&) {}, {"BIG.001"},
       "hewcut: BIG.001: no BIG.SHA256 records the whole's name: name the output (hewcut --join BIG.001 OUTPUT)\n"},
      {"no first piece", [](const TempDir& dir) { fs::remove(dir.file(piece(1))); }, {"BIG.002", "WHOLE"},
       "hewcut: BIG.001: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    split_five(dir, false);
    c.setup(dir);
    expect_refused(dir, c.join, c.said);
  }
}

// A join is quiet when it succeeds: -v says on standard output what it joined, a join without
// a list says on standard error that nothing was checked, and -q leaves out all but failures,
// which it never hides.
TEST(Join, SaysWhatItJoinedOnlyWhenAsked) {
  struct Case {
    const char* what;
    bool with_list;
    Args join;
    int status;
    std::string output;
    std::string errors;
  };
  const Case cases[] = {
      {"with the list: nothing at all", true, {"BIG.001"}, 0, "", ""},
      {"with the list, -v: what was joined and checked", true, {"-v", "BIG.001"}, 0,
       "Joined 5 pieces into BIG.TXT: every piece and the whole match BIG.SHA256\n", ""},
      {"without a list: the notice alone", false, {"BIG.001", "WHOLE"}, 0, "",
       "hewcut: WHOLE: nothing was verified (there is no BIG.SHA256)\n"},
      {"without a list, --verbose: the line and the notice", false, {"BIG.001", "WHOLE", "--verbose"}, 0,
       "Joined 5 pieces into WHOLE; nothing was verified (there is no BIG.SHA256)\n",
       "hewcut: WHOLE: nothing was verified (there is no BIG.SHA256)\n"},
      {"without a list, -q: nothing", false, {"-q", "BIG.001", "WHOLE"}, 0, "", ""},
      {"-vq: -q wins", false, {"-vq", "BIG.001", "WHOLE"}, 0, "", ""},
      {"a failure with -q is still said", false, {"--quiet", "BIG.001"}, 1, "",
       "hewcut: BIG.001: no BIG.SHA256 records the whole's name: name the output (hewcut --join BIG.001 OUTPUT)\n"},
      {"another option is refused", true, {"BIG.001", "-vx"}, 1, "",
       "hewcut: --join goes with a piece's name, the output's name, --force, -v and -q only, not -vx\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    split_five(dir, c.with_list);
    const Outcome run = hewcut(dir, join_args(c.join));
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
  }
}

// An output that exists is kept unless --force is given; one that is a piece or the list, by
// whatever name, and one that is not a regular file are refused even with --force.
// With `links_unseen`, a row whose set-up makes a symbolic link is left out: `command` sees a
// link as the file it names (Wine).
void joins_refuse_an_output_they_must_not_replace(const Args& command, bool links_unseen) {
  struct Case {
    const char* what;
    bool with_list;
    Prepare setup;
    Args join;
    std::string said;
  };
  const Case cases[] = {
      {"the input, there still, under the list's name for the whole", true,
       [](const TempDir& dir) { dir.write("BIG.TXT", "the input"); }, {"BIG.001"},
       "hewcut: BIG.TXT: File exists (--force replaces it)\n"},
      {"an existing file named, without --force", false, [](const TempDir& dir) { dir.write("WHOLE", "keep me"); },
       {"BIG.001", "WHOLE"}, "hewcut: WHOLE: File exists (--force replaces it)\n"},
      {"a piece, with --force", true, [](const TempDir&) {}, {"BIG.001", "BIG.002", "--force"},
       "hewcut: BIG.002: it is BIG.002, one of the pieces\n"},
      {"a piece, with --force, without a list", false, [](const TempDir&) {}, {"BIG.001", "BIG.001", "--force"},
       "hewcut: BIG.001: it is BIG.001, one of the pieces\n"},
      {"a piece spelt ./", true, [](const TempDir&) {}, {"BIG.001", "./BIG.002", "--force"},
       "hewcut: ./BIG.002: it is BIG.002, one of the pieces\n"},
      {"a piece spelt through another directory", true,
       [](const TempDir& dir) { fs::create_directory(dir.file("sub")); }, {"BIG.001", "sub/../BIG.005", "--force"},
       "hewcut: sub/../BIG.005: it is BIG.005, one of the pieces\n"},
      {"a hard link to a piece", true,
       [](const TempDir& dir) { fs::create_hard_link(dir.file(piece(3)), dir.file("ALIAS")); },
       {"BIG.001", "ALIAS", "--force"}, "hewcut: ALIAS: it is BIG.003, one of the pieces\n"},
      {"the list", true, [](const TempDir&) {}, {"BIG.001", "BIG.SHA256", "--force"},
       "hewcut: BIG.SHA256: it is the checksum list\n"},
      {"a hard link to the list", true,
       [](const TempDir& dir) { fs::create_hard_link(dir.file("BIG.SHA256"), dir.file("ALIAS")); },
       {"BIG.001", "ALIAS", "--force"}, "hewcut: ALIAS: it is the checksum list\n"},
      {"a link to another file, with --force", true,
       [](const TempDir& dir) {
         dir.write("KEEP", "keep me");
         fs::create_symlink("KEEP", dir.file("LINK"));
       },
       {"BIG.001", "LINK", "--force"}, "hewcut: LINK: not a regular file: it is not replaced\n"},
      {"a link to nothing", true, [](const TempDir& dir) { fs::create_symlink("NOWHERE", dir.file("LINK")); },
       {"BIG.001", "LINK"}, "hewcut: LINK: not a regular file: it is not replaced\n"},
      {"a link to a piece, with --force", true,
       [](const TempDir& dir) { fs::create_symlink(piece(2), dir.file("LINK")); }, {"BIG.001", "LINK", "--force"},
       "hewcut: LINK: not a regular file: it is not replaced\n"},
      {"a directory, with --force", false, [](const TempDir& dir) { fs::create_directory(dir.file("WHOLE")); },
       {"BIG.001", "WHOLE", "--force"}, "hewcut: WHOLE: not a regular file: it is not replaced\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    split_five(dir, c.with_list);
    c.setup(dir);
    if (links_unseen && testing::holds_symbolic_link(dir.path())) continue;
    expect_refused(dir, c.join, c.said, command);
  }
}

TEST(Join, RefusesAnOutputItMustNotReplace) { joins_refuse_an_output_they_must_not_replace(kThisProgram, false); }

// The Windows program under Wine joins what this host's program split: the output it writes
// and the one it replaces with --force, the outputs it must not replace (a piece or the list
// under another spelling or a hard link, a directory), as this host's program does.
TEST(WindowsProgram, JoinsGiveTheInputBackAndReplaceOnlyTheirOutput) {
  const auto windows = testing::windows_program_command();
  if (!windows) GTEST_SKIP() << "set HEWCUT_WINDOWS_PROGRAM to the Windows program (and HEWCUT_WINE to Wine)";
  joins_give_the_input_back(*windows);
  joins_refuse_an_output_they_must_not_replace(*windows, true);
}

// The n-th open, read, write, rename or close made to fail, for n = 1, 2, ... until a join
// meets no fault: every failed join says so in one line, ends with status 1 and leaves the
// directory as it was; the join that meets none gives the input back.
TEST(Join, HostFailuresLeaveNoOutput) {
  struct Case {
    const char* what;
    bool with_list;
    Args join;
    std::string output;
  };
  const Case cases[] = {
      {"with the list", true, {"BIG.001"}, "BIG.TXT"},
      {"without a list", false, {"BIG.001", "WHOLE"}, "WHOLE"},
  };
  // Pieces of a few buffers each, so that a fault can come in the middle of one.
  const std::string input = pattern_bytes((size_t{4} << 20) + 12345, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("BIG.TXT", input);
    Args split{"-b", "1500000", "BIG.TXT"};
    if (c.with_list) split.push_back("--sums");
    const Outcome made = hewcut(dir, split);
    ASSERT_EQ(made.exit_status, 0) << made.output;
    fs::remove(dir.file("BIG.TXT"));
    const Files before = snapshot(dir.path());
    bool write_failed = false;
    for (const char* kind : {"open", "read", "write", "rename", "close"}) {
      for (int n = 1;; ++n) {
        const std::string fault = std::string(kind) + ":" + std::to_string(n);
        SCOPED_TRACE(fault);
        bool met = false;
        const Outcome run = run_with_fault(dir, join_args(c.join), fault, &met);
        if (!met) {
          EXPECT_EQ(run.exit_status, 0) << run.errors;
          EXPECT_TRUE(dir.exists(c.output) && dir.read(c.output) == input) << "the output is not the input";
          remove_added(dir.path(), before);
          break;
        }
        const std::string said = without_fault_notes(run.errors);
        EXPECT_EQ(run.exit_status, 1) << said;
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(one_line(said)) << said;
        EXPECT_TRUE(starts_with(said, "hewcut: ")) << said;
        if (std::string_view(kind) == "write") {
          EXPECT_EQ(said, "hewcut: " + c.output + ": No space left on device\n");
          write_failed = true;
        }
        if (std::string_view(kind) == "read") {
          EXPECT_TRUE(starts_with(said, "hewcut: BIG.")) << "a read of a piece or the list: " << said;
        }
        EXPECT_EQ(differences(before, snapshot(dir.path())), "");
        remove_added(dir.path(), before);
        ASSERT_LT(n, 1000) << "the fault never stops being met";
      }
    }
    EXPECT_TRUE(write_failed) << "no write of the join met its fault";
  }
}

// The join's temporary file beside `output` in `directory`: its size, or -1 while there is none.
int64_t temporary_size(const std::string& directory, const std::string& output) {
  const std::string prefix = "." + output + ".hewcut-";
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(directory, ec)) {
    if (!starts_with(e.path().filename().string(), prefix)) continue;
    const uintmax_t size = fs::file_size(e.path(), ec);
    if (!ec) return static_cast<int64_t>(size);
  }
  return -1;
}

// The join's output is written out to the disk before it takes its name (its data), and after
// (its directory). A failed sync of the data leaves the output's name as it was; one of the
// directory comes after the rename, so the output is in place and whole, and the failure is
// still said, with status 1.
TEST(Join, AFailedSyncIsSaid) {
  struct Case {
    const char* reason;
    const char* fault;
    bool output_in_place;
  };
  const Case cases[] = {
      {"the output's data", "sync:1", false},
      {"the directory, after the rename", "sync:2", true},
  };
  const std::string input = pattern_bytes(250000, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    dir.write("BIG.TXT", input);
    ASSERT_EQ(hewcut(dir, {"-b", "100000", "BIG.TXT"}).exit_status, 0);
    bool met = false;
    const Outcome run = run_with_fault(dir, join_args({"BIG.001", "WHOLE"}), c.fault, &met);
    ASSERT_TRUE(met) << "the join synced less than it should";
    EXPECT_EQ(run.exit_status, 1) << run.errors;
    EXPECT_EQ(without_fault_notes(run.errors), "hewcut: WHOLE: Input/output error\n");
    EXPECT_EQ(dir.exists("WHOLE"), c.output_in_place);
    if (c.output_in_place) {
      EXPECT_EQ(dir.read("WHOLE"), input);
    }
    EXPECT_EQ(temporary_size(dir.path(), "WHOLE"), -1) << "the temporary file is left";
  }
}

// With --sync a piece's data is synced before it takes its name and its directory after; a
// failed sync of either ends the run, naming the piece. Without --sync nothing is synced.
TEST(Sums, WithSyncAFailedSyncOfAPieceEndsTheRun) {
  struct Case {
    const char* reason;
    Args split;
    const char* fault;
    const char* message;  // empty where the fault is not met
    bool first_in_place;
  };
  const Case cases[] = {
      {"the first piece's data", {"-b", "100000", "--sync", "BIG.TXT"}, "sync:1", "hewcut: BIG.001: Input/output error\n", false},
      {"the first piece's directory, after the rename", {"-b", "100000", "--sync", "BIG.TXT"}, "sync:2", "hewcut: BIG.001: Input/output error\n", true},
      {"without --sync no piece is synced", {"-b", "100000", "BIG.TXT"}, "sync:1", "", true},
  };
  const std::string input = pattern_bytes(250000, 13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    dir.write("BIG.TXT", input);
    bool met = false;
    const Outcome run = run_with_fault(dir, c.split, c.fault, &met);
    const bool fails = *c.message != '\0';
    EXPECT_EQ(met, fails);
    EXPECT_EQ(run.exit_status, fails ? 1 : 0) << run.errors;
    if (fails) {
      EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    EXPECT_EQ(dir.exists("BIG.001"), c.first_in_place);
    if (c.first_in_place) {
      EXPECT_EQ(dir.read("BIG.001"), input.substr(0, 100000));
    }
    EXPECT_EQ(dir.exists("BIG.002"), !fails);
    EXPECT_FALSE(dir.exists(".BIG.001.hewcut-part"));
    EXPECT_EQ(dir.read("BIG.TXT"), input);
  }
}

// A break signal in the middle of a join: the join is stopped once its temporary file holds at
// least `written` bytes (so that it is certainly under way, its output not yet in place), the
// signal sent, and the join let go on. It must end by the signal and leave no output and no
// temporary file. Should it have been stopped in the instant of putting the output in place,
// where the signal waits, the output must be whole; that outcome does not count, and the join is
// run again until the interrupted one is seen.
TEST(Join, AnInterruptedJoinLeavesNoOutput) {
  constexpr size_t kPiece = size_t{2} << 20;
  constexpr int kPieces = 100;
  struct Case {
    const char* what;
    bool with_list;
    int signal;
    int64_t written;
  };
  const Case cases[] = {
      {"SIGINT as the temporary file appears, with the list", true, SIGINT, 0},
      {"SIGTERM with half the whole written, with the list", true, SIGTERM, int64_t{kPieces / 2} * kPiece},
      {"SIGHUP as the temporary file appears, without a list", false, SIGHUP, 0},
      {"SIGINT with half the whole written, without a list", false, SIGINT, int64_t{kPieces / 2} * kPiece},
      // Signals that end a process as a termination request does, though no key sends them.
      {"SIGUSR1 with half the whole written, with the list", true, SIGUSR1, int64_t{kPieces / 2} * kPiece},
      {"SIGUSR2 as the temporary file appears, without a list", false, SIGUSR2, 0},
      {"SIGALRM with half the whole written, without a list", false, SIGALRM, int64_t{kPieces / 2} * kPiece},
  };
  const std::string input = pattern_bytes(kPiece * kPieces - 1000, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("BIG.TXT", input);
    Args split{"-b", std::to_string(kPiece), "BIG.TXT"};
    if (c.with_list) split.push_back("--sums");
    const Outcome made = hewcut(dir, split);
    ASSERT_EQ(made.exit_status, 0) << made.output;
    ASSERT_TRUE(dir.exists(piece(kPieces)));
    fs::remove(dir.file("BIG.TXT"));
    const std::vector<std::string> before = dir.list();
    const Args join = c.with_list ? Args{"--join", "BIG.001"} : Args{"--join", "BIG.001", "BIG.TXT"};
    int interrupted = 0;
    for (int attempt = 1; attempt <= 5 && interrupted == 0; ++attempt) {
      SCOPED_TRACE("attempt " + std::to_string(attempt));
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::signal(c.signal, SIG_DFL);  // as the program finds it when run from a shell
        testing::exec_in_child(program_path(), join, {}, testing::kProgramTimeLimitSeconds);
      }
      int status = 0;
      bool stopped = false;
      for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (done == pid && WIFSTOPPED(status)) {
          stopped = true;
          break;
        }
        if (done == pid) break;
        if (temporary_size(dir.path(), "BIG.TXT") >= c.written) ::kill(pid, SIGSTOP);
        ::usleep(100);
      }
      if (stopped) {
        // Stopped with its temporary file there and its output not yet in place.
        const bool under_way = temporary_size(dir.path(), "BIG.TXT") >= 0 && !dir.exists("BIG.TXT");
        ::kill(pid, c.signal);
        ::kill(pid, SIGCONT);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(under_way) << "the join was stopped before its temporary file was there";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
      } else {
        // The join ended before it could be stopped: it must have ended well.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      }
      if (dir.exists("BIG.TXT")) {
        EXPECT_TRUE(dir.read("BIG.TXT") == input) << "an output was left that is not the whole";
        fs::remove(dir.file("BIG.TXT"));
      } else {
        EXPECT_TRUE(stopped) << "the join ended well and left no output";
        if (stopped) ++interrupted;
      }
      EXPECT_EQ(dir.list(), before) << "a file of the join was left";
    }
    EXPECT_GT(interrupted, 0) << "the join was never interrupted under way";
  }
}

}  // namespace
}  // namespace hewcut
