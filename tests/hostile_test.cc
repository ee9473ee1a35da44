// Hostile environments for the files a run writes: piece names that are the input under another
// name, links, special files, a batch whose inputs share a base name or meet another input's
// pieces, names that are one file, /d with an output that is no replacement, few descriptors and
// an input the user may only read. After every run the
// input and every file that is not one of the run's pieces must be exactly as before: bytes,
// kind and link target.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/temporary.h"
#include "tests/harness.h"
#include "tests/program_runs.h"

namespace hewcut {
namespace {

using testing::lines_of;
using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

namespace fs = std::filesystem;

// What is at each path below a directory (and at the paths outside it that a case names): the
// bytes of a file, the target of a link, or the kind of anything else. A link is never followed.
using Snapshot = std::map<std::string, std::string>;

// Turns whatever lies at a path into one string, so that a change of kind, of link target or of
// bytes shows up as an unequal string. The order matters: lstat looks at the entry itself, and
// links, FIFOs, directories and special files return before the fopen below. Opening a FIFO for
// reading would block the test until some writer came, and opening a link would read the file it
// names.
std::string describe(const std::string& path) {
  struct stat st;
  // An absent path gets a text of its own instead of an error, so absence can be compared like any
  // other state. For a dangling link whose target lies in the other directory, the target is
  // "(missing)" before the run; if the run created it there, the second snapshot would hold its
  // bytes and the comparison would fail.
  if (::lstat(path.c_str(), &st) != 0) return "(missing)";
  if (S_ISLNK(st.st_mode)) return "-> " + fs::read_symlink(path).string();
  if (S_ISFIFO(st.st_mode)) return "(fifo)";
  if (S_ISDIR(st.st_mode)) return "(directory)";
  if (!S_ISREG(st.st_mode)) return "(special)";
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    // Binary reading in blocks until fread returns 0; a last, partly filled block is appended with
    // its own length n, so a file of 70000 bytes is taken as 65536 and then 4464.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// Keys come in two forms that share one map: paths relative to the directory for what lies inside
// it, and the given text for paths outside. The recursive iterator does not enter symbolic links
// to directories by default, so a link such as "same" to "." is recorded once as a link and does
// not send the walk round in circles.
Snapshot snapshot(const TempDir& dir, const std::vector<std::string>& outside) {
  Snapshot s;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    // lexically_relative works on the text of the path alone. A function that resolves links would
    // file a link's entry under the name of its target, and the two could no longer be told apart.
    s[entry.path().lexically_relative(dir.path()).string()] = describe(entry.path().string());
  }
  // Outside paths are entered even when nothing is there, as "(missing)". The key is therefore
  // present in both snapshots, and a file that appears at such a path is seen as a changed value,
  // not as a new key.
  for (const std::string& path : outside) s[path] = describe(path);
  return s;
}

// One hostile set-up and what must hold after the run.
struct Case {
  // Fields are filled by position in the tables below, so a new field has to go at the end with a
  // default, or the rows shift. This text becomes the trace that a failed expectation prints.
  const char* why;
  // Called before the first snapshot, so what it lays down counts as the state that must survive.
  // Later rows lean on this: a decoy file written here and not named in `pieces` has to keep its
  // bytes.
  std::function<void(const TempDir& dir, const TempDir& elsewhere)> set_up;
  std::vector<std::string> args;
  int status;
  // Searched for as a part of the output, not compared with the whole. A "\n" at the end of a
  // row's text pins the end of the line, so a longer reason would not match.
  std::string message;               // must appear in the output
  // These paths are taken out of both snapshots, which means that nothing is checked about them:
  // neither that they exist nor what they hold. Leftovers that the run should remove are listed
  // here as well, since their going is a permitted change. What must be true of a listed path has
  // to be asserted in `verify`.
  std::vector<std::string> pieces;   // the only paths that may change or appear
  // Pasted in front of "exec" in a bash script, so it must end in something that joins the two,
  // such as "&&" or ";". Empty means that the program is started directly, without a shell.
  std::string shell_prefix = {};     // run through bash with this in front (limits)
  std::string answers = {};          // standard input: answers as typed
  std::vector<std::string> env = {};     // "{elsewhere}" stands for the other directory's path
  // For places that neither temporary directory covers, such as "/:BIG.001" in the root directory.
  // The file "target" in the other directory need not be named, as check() adds it to each row.
  std::vector<std::string> outside = {};  // paths outside the directory that must not change
  // Runs after both snapshots have been compared, so it may create files in the directory itself,
  // as the --prefix row does with its join, without their being reported as unexpected.
  std::function<void(const TempDir& dir, const TempDir& elsewhere)> verify = {};
  // Changes where relative arguments start from, not what is watched: the snapshots still cover
  // the whole directory. With "sub" here, "../big.txt" names the input one level up.
  std::string cwd = {};  // where the program starts, below the directory ("" the directory)
};

// The case's text with "{dir}" and "{elsewhere}" standing for the two directories' paths.
std::string expand(std::string text, const TempDir& dir, const TempDir& elsewhere) {
  // Handles one token after the other, "{dir}" first. The same expansion serves arguments,
  // environment entries and the expected message, so that a row can name an absolute path although
  // the temporary directories get their names at run time.
  for (const auto& [token, path] : {std::pair<std::string, std::string>{"{dir}", dir.path()},
                                    std::pair<std::string, std::string>{"{elsewhere}", elsewhere.path()}}) {
    // The search goes on behind the path just put in, not at its start. With "{dir}/BIG.002" and
    // the path "/tmp/x", the text becomes "/tmp/x/BIG.002" and the next search begins at position
    // 6; a path that held the token itself would therefore not be expanded again and again.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + path.size())) {
      text.replace(at, token.size(), path);
    }
  }
  return text;
}

// The length decides the piece lists of the tables. Cut at 30000 bytes it gives seven pieces, six
// full ones (180000 bytes) and one of 20000; cut at 100000 it gives two. Changing it means going
// through the expected names and the substr() offsets below.
const std::string kInput = pattern_bytes(200000, 5);

void write_input(const TempDir& dir, const char* name) { dir.write(name, kInput); }

// Runs the case through `command` (the program, or a program and the arguments that start it).
// With `links_unseen`, a case whose set-up makes a symbolic link is left out: the command sees a
// link as the file it names (Wine).
void check(const Case& c, const std::vector<std::string>& command = {program_path()}, bool links_unseen = false) {
  SCOPED_TRACE(c.why);
  TempDir dir;
  TempDir elsewhere;
  // Has to come before the link test, which looks at what the set-up made, and before the first
  // snapshot, which must already include it.
  c.set_up(dir, elsewhere);
  // Looks into the run's directory only, which is where these rows put their links. The row then
  // ends without a run and without a failure.
  if (links_unseen && testing::holds_symbolic_link(dir.path())) return;
  std::vector<std::string> outside = c.outside;
  // Watching this path for each row lets the link rows share one convention: whatever a link
  // should not reach is called "target" in the other directory, whether the set-up wrote it or
  // left it missing.
  outside.push_back(elsewhere.file("target"));
  const Snapshot before = snapshot(dir, outside);

  std::vector<std::string> env = c.env;
  for (std::string& entry : env) entry = expand(entry, dir, elsewhere);
  std::vector<std::string> case_args = c.args;
  for (std::string& argument : case_args) argument = expand(argument, dir, elsewhere);
  // A split in the options form says nothing but its pieces' names, with -v, and its failures
  // and notices on standard error; the row's message is its words in the dialog's form.
  const bool join = std::find(case_args.begin(), case_args.end(), "--join") != case_args.end();
  // A row counts as the options form if some argument is longer than one character and begins with
  // '-', and none is "--join". So {"-b", "30000", "data.txt"} does and {"BIG.TXT",
  // "/ans=s,30000,n,,n"} does not. The test looks at the row's arguments after expansion, and a
  // file name that begins with '-' would count as an option.
  const bool options_form =
      !join && std::any_of(case_args.begin(), case_args.end(), [](const std::string& a) { return a.size() > 1 && a[0] == '-'; });
  // Put at the front so that it stands before the row's own options and file names. Without it a
  // split in this form does not print the piece names that messages such as " --> BIG.007" are
  // looked for in.
  if (options_form) case_args.insert(case_args.begin(), "-v");
  const std::string message = expand(c.message, dir, elsewhere);
  const std::string cwd = c.cwd.empty() ? dir.path() : dir.file(c.cwd);
  // A row that injects a fault runs the same program with the hook.
  const std::vector<std::string> run = testing::sets_fault(env) ? testing::with_fault_hook(command) : command;
  Outcome outcome;
  if (c.shell_prefix.empty()) {
    // The command may be more than one word, as when Wine is followed by the program. The first
    // word is what gets started; the rest go ahead of the row's arguments, so that they reach the
    // right program.
    std::vector<std::string> args(run.begin() + 1, run.end());
    args.insert(args.end(), case_args.begin(), case_args.end());
    outcome = run_program(run.front(), args, cwd, c.answers, env, 20);
  } else {
    // With "bash -c script", the first word after the script becomes $0 and the others "$@", so
    // the command's first word is run with the rest as its arguments, and the quotes keep a name
    // with a space in one piece. The exec replaces the shell: limits set by the prefix hold for
    // the program itself, and the exit status is the program's own.
    std::vector<std::string> args{"-c", c.shell_prefix + " exec \"$0\" \"$@\""};
    args.insert(args.end(), run.begin(), run.end());
    args.insert(args.end(), case_args.begin(), case_args.end());
    outcome = run_program("/bin/bash", args, cwd, c.answers, env, 20);
  }
  EXPECT_EQ(outcome.exit_status, c.status) << outcome.output << outcome.errors;
  if (options_form) {
    // A CR LF console's lines compared as this host's.
    Outcome seen = outcome;
    // Only the copy is converted; the failure text below still prints the output as it came.
    seen.output = testing::with_line_feeds(outcome.output);
    seen.errors = testing::with_line_feeds(outcome.errors);
    EXPECT_EQ(testing::missing_in_options_form(seen, message), "")
        << "wanted: " << message << "\n" << outcome.output << outcome.errors;
  } else {
    // A CR LF console's lines compared as this host's; a join's refusal is on standard error.
    EXPECT_NE(testing::with_line_feeds(outcome.output + outcome.errors).find(message), std::string::npos)
        << "wanted: " << message << "\n" << outcome.output << outcome.errors;
  }

  // The listed pieces are erased from both sides, and what is left is compared in two passes. The
  // first finds whatever changed or vanished, the second whatever is new. Both are needed: a stray
  // extra file has no counterpart in `expected`, and a deleted one has none in `after`.
  Snapshot after = snapshot(dir, outside);
  for (const std::string& piece : c.pieces) after.erase(piece);
  Snapshot expected = before;
  for (const std::string& piece : c.pieces) expected.erase(piece);
  for (const auto& [path, what] : expected) {
    // The count comes first for a reason: after[path] on a missing key would insert an empty
    // string, and an empty string is also how an empty file is described. Without the count, an
    // empty file that the run deleted would pass as unchanged.
    EXPECT_TRUE(after.count(path) && after[path] == what) << path << " changed or is gone";
  }
  for (const auto& [path, what] : after) {
    EXPECT_TRUE(expected.count(path)) << "unexpected new file " << path;
  }
  if (c.verify) c.verify(dir, elsewhere);
}

// The answers to the dialog in the order of its questions, separated by commas: s for size, 30000
// bytes a piece, then n, an empty answer and n. The fourth is the drive, as the rows with "q" or
// "b" in that place show; left empty, the pieces go beside the input.
const std::vector<std::string> kSize = {"/ans=s,30000,n,,n"};

// Builds an argument list from the input's name and the options after it: with("BIG.TXT") is
// {"BIG.TXT", "/ans=s,30000,n,,n"}. The list is taken by value, so inserting at its front leaves
// the shared kSize as it was.
std::vector<std::string> with(std::string first, std::vector<std::string> rest = kSize) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

// Where the refused piece stands decides what may be left. For the input BIG.002 the base name is
// BIG: BIG.001 is written, then the second piece turns out to be the input, so BIG.001 is the one
// permitted change and the status is 1. For BIG.001 the first piece is refused already and the
// list is empty. A function returns the rows so that the Windows test can run the same ones.
std::vector<Case> piece_is_input_cases() {
  return {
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
         // A hard link gives one file two names with nothing in common, so comparing names, in
         // whatever case, cannot find it. The refusal has to come from the identity of the file.
         ASSERT_EQ(::link(d.file("data.txt").c_str(), d.file("DATA.002").c_str()), 0);
       },
       with("data.txt"), 1, "Error in opening DATA.002: it is the input file", {"DATA.001"}},
      {"a piece name that is a symbolic link to the input",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "data.txt");
         // The link leads to the input, yet the expected reason is that it is a link. The row
         // thereby fixes which of the two reasons is reported when both hold.
         ASSERT_EQ(::symlink("data.txt", d.file("DATA.001").c_str()), 0);
       },
       with("data.txt"), 1, "Error in opening DATA.001: it is a symbolic link", {}},
      {"a checksum list whose name is a hard link to the input",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "data.txt");
         // The list comes after the pieces, so all seven may exist by the time its name is
         // refused. DATA.SHA256 is left out of the permitted changes: it must stay the same file
         // as the input, with the input's bytes.
         ASSERT_EQ(::link(d.file("data.txt").c_str(), d.file("DATA.SHA256").c_str()), 0);
       },
       {"-b", "30000", "--sums", "data.txt"}, 1, "Error in opening DATA.SHA256: it is the input file",
       {"DATA.001", "DATA.002", "DATA.003", "DATA.004", "DATA.005", "DATA.006", "DATA.007"}},
      {"an output argument that names the input through a link to its directory",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         // Through this link "same/BIG.TXT" and "BIG.TXT" are one file by two paths. The output
         // argument TXT with /osame yields the longer spelling, which the row expects to be
         // recognised before anything is opened for writing.
         ASSERT_EQ(::symlink(".", d.file("same").c_str()), 0);
       },
       {"BIG.TXT", "TXT", "/osame", "/ans=s,30000,n,,n"}, 1, "Error in opening same/BIG.TXT: it is the input file",
       {}},
  };
}

TEST(Hostile, APieceNameThatIsTheInputIsNeverWritten) {
  for (const Case& c : piece_is_input_cases()) check(c);
}

// Pieces of many blocks are copied into their files inside the kernel, and a piece file that is
// already empty is only given the time of the change instead of being emptied: both come after
// the same check of the piece against the input.
std::vector<Case> copied_and_empty_piece_cases() {
  // Static, because the lambdas in the rows run after this function has returned and capture
  // nothing; a static local can be used in them without capture. At 250000 bytes a piece the input
  // would give 250000, 250000 and 200000, and the run stops at the second.
  static const std::string big = pattern_bytes(700000, 6);
  static constexpr time_t kOldTime = 946684800;  // 2000-01-01
  return {
      {"pieces of many blocks: a piece name that is a hard link to the input",
       [](const TempDir& d, const TempDir&) {
         d.write("data.txt", big);
         ASSERT_EQ(::link(d.file("data.txt").c_str(), d.file("DATA.002").c_str()), 0);
       },
       {"-b", "250000", "data.txt"}, 1, "Error in opening DATA.002: it is the input file", {"DATA.001"}, {}, {}, {},
       {},
       [](const TempDir& d, const TempDir&) { EXPECT_TRUE(d.read("DATA.001") == big.substr(0, 250000)); }},
      {"an empty input whose first piece name is a hard link to it: not even its time changes",
       [](const TempDir& d, const TempDir&) {
         d.write("empty.txt", "");
         // The first entry is the access time and the second the modification time. A fixed time
         // far in the past makes any touch visible.
         const struct timespec old_times[2] = {{kOldTime, 0}, {kOldTime, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, d.file("empty.txt").c_str(), old_times, 0), 0);
         ASSERT_EQ(::link(d.file("empty.txt").c_str(), d.file("EMPTY.001").c_str()), 0);
       },
       {"-b", "1000", "empty.txt"}, 1, "Error in opening EMPTY.001: it is the input file", {}, {}, {}, {}, {},
       [](const TempDir& d, const TempDir&) {
         // The snapshots hold no times, and an empty file that is emptied again still reads as "".
         // The modification time is the one trace such a write would leave, so it is compared
         // here.
         struct stat st;
         ASSERT_EQ(::stat(d.file("empty.txt").c_str(), &st), 0);
         EXPECT_EQ(st.st_mtime, kOldTime);
       }},
  };
}

TEST(Hostile, PiecesCopiedInsideTheKernelAndEmptyPiecesMeetTheSameCheck) {
  for (const Case& c : copied_and_empty_piece_cases()) check(c);
}

// The pieces hewcut cuts itself (--match, --csv, --header), written by the cutter onto each piece
// the script opens: the same checks as every piece.
std::vector<Case> cut_by_hewcut_cases() {
  static const std::string log = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += (i % 1000 == 0 ? "MARK " : "line ") + std::to_string(i) + "\n";
    return text;
  }();
  static const std::string first = log.substr(0, log.find("MARK 1000"));
  return {
      {"lines that match: a symbolic link under another case of the second piece's name",
       [](const TempDir& d, const TempDir& e) {
         d.write("data.txt", log);
         e.write("target", "someone else's");
         // The link is laid as data.002 while the piece is DATA.002. On a file system that tells
         // cases apart, opening the exact name would simply make a new file beside the link, so
         // the row shows that names differing in case are looked for as well.
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("data.002").c_str()), 0);
       },
       {"--match=^MARK", "data.txt"}, 1, "Error in opening DATA.002: it is a symbolic link", {"DATA.001"}, {}, {}, {},
       {},
       [](const TempDir& d, const TempDir& e) {
         // The target is also covered by the snapshots; DATA.001 is not, being a listed piece, so
         // its bytes are compared here.
         EXPECT_EQ(e.read("target"), "someone else's");
         EXPECT_EQ(d.read("DATA.001"), first);
       }},
      {"CSV records: a piece name that is a hard link to the input",
       [](const TempDir& d, const TempDir&) {
         d.write("data.txt", log);
         ASSERT_EQ(::link(d.file("data.txt").c_str(), d.file("DATA.002").c_str()), 0);
       },
       {"-l", "1000", "--csv", "data.txt"}, 1, "Error in opening DATA.002: it is the input file", {"DATA.001"}, {}, {},
       {}, {}, [](const TempDir& d, const TempDir&) { EXPECT_EQ(d.read("DATA.001"), first); }},
      {"a header on top: a later input of the batch named as the second piece",
       [](const TempDir& d, const TempDir&) {
         d.write("big.txt", log);
         d.write("BIG.002", "a later input");
       },
       {"-l", "1000", "--header", "big.txt", "BIG.002"}, 1, "Error in opening BIG.002: it is an input of this batch\n",
       {"BIG.001"}, "", "", {}, {},
       [](const TempDir& d, const TempDir&) {
         EXPECT_EQ(d.read("BIG.002"), "a later input");
         EXPECT_EQ(d.read("BIG.001"), log.substr(0, log.find("line 1001\n")));
       }},
  };
}

TEST(Hostile, PiecesThatHewcutCutsMeetTheSameCheck) {
  for (const Case& c : cut_by_hewcut_cases()) check(c);
}

// The names a Linux user gives (absolute, ../x, hidden, long) reach the same check as any other:
// a piece is compared with the input by the file it opens, whatever the spelling.
TEST(Hostile, InputsNamedAsOnLinuxAreProtectedAlike) {
  auto sub = [](const TempDir& d, const std::string& name) { ASSERT_EQ(::mkdir(d.file(name).c_str(), 0755), 0); };
  // Three parts of 120 characters with two separators make 362. Each part is well below the 255
  // bytes that Linux file systems commonly allow one name, while the path as a whole is longer
  // than that.
  const std::string long_dir = std::string(120, 'l') + "/" + std::string(120, 'm') + "/" + std::string(120, 'n');
  const Case kCases[] = {
      {"an absolute path to a piece: its own name comes up as the second piece",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.002"); }, with("{dir}/BIG.002"), 1,
       "Error in opening {dir}/BIG.002: it is the input file", {"BIG.001"}},
      {"a parent-directory path whose first piece is a link to a file elsewhere",
       [&](const TempDir& d, const TempDir& e) {
         sub(d, "sub");
         write_input(d, "big.txt");
         e.write("target", "someone else's");
         // The program starts in "sub", so the piece is reported as "../BIG.001", in the spelling
         // of the argument, while the link itself lies one level up in the watched directory.
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("BIG.001").c_str()), 0);
       },
       with("../big.txt"), 1, "Error in opening ../BIG.001: it is a symbolic link", {}, "", "", {}, {}, {}, "sub"},
      {"a hidden input whose piece name is a hard link to it",
       [](const TempDir& d, const TempDir&) {
         write_input(d, ".data");
         // The leading dot belongs to the base name and is not where it is cut: .data gives
         // .DATA.001, .DATA.002 and so on. As the link stands at the third number, two pieces are
         // written before the refusal.
         ASSERT_EQ(::link(d.file(".data").c_str(), d.file(".DATA.003").c_str()), 0);
       },
       with(".data"), 1, "Error in opening .DATA.003: it is the input file", {".DATA.001", ".DATA.002"}},
      {"a long path whose first piece is a FIFO: refused at once",
       [&](const TempDir& d, const TempDir&) {
         std::string at;
         // mkdir makes one level at a time, so the path grows part by part and each level is made
         // before the next one is added. The result is long_dir.
         for (const std::string& part : {std::string(120, 'l'), std::string(120, 'm'), std::string(120, 'n')}) {
           at += (at.empty() ? "" : "/") + part;
           sub(d, at);
         }
         d.write(long_dir + "/big.txt", kInput);
         // Opening a FIFO for writing normally blocks until a reader opens the other end, and no
         // reader ever comes in this row. The refusal must therefore be made without such a wait.
         ASSERT_EQ(::mkfifo(d.file(long_dir + "/BIG.001").c_str(), 0644), 0);
       },
       with(long_dir + "/big.txt"), 1, "Error in opening " + long_dir + "/BIG.001: it is not a regular file", {}},
      {"the output argument of an absolute input that names the input",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); },
       {"{dir}/BIG.TXT", "TXT", "/ans=s,30000,n,,n"}, 1, "Error in opening {dir}/BIG.TXT: it is the input file", {}},
  };
  for (const Case& c : kCases) check(c);
}

std::vector<Case> no_regular_file_cases() {
  return {
      {"a symbolic link to a file elsewhere: the target stays",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         e.write("target", "someone else's");
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("BIG.002").c_str()), 0);
       },
       with("BIG.TXT"), 1, "Error in opening BIG.002: it is a symbolic link", {"BIG.001"}},
      {"a symbolic link under another case of a later piece's name, found in the run's kept listing: refused",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         e.write("target", "someone else's");
         // The pieces BIG.001 and BIG.002 come first, so the lower-case link is met when the run
         // is already under way, not at its first look at the directory.
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("big.003").c_str()), 0);
       },
       with("BIG.TXT"), 1, "Error in opening BIG.003: it is a symbolic link", {"BIG.001", "BIG.002"}, "", "", {}, {},
       [](const TempDir&, const TempDir& e) { EXPECT_EQ(e.read("target"), "someone else's"); }},
      {"a dangling symbolic link: nothing is created at its target",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         // Nothing is written at the target, so it is "(missing)" in the first snapshot and must
         // still be so in the second. An open that follows the link with permission to create
         // would make the file there.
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
         // The piece list of this row names "big.001", not "BIG.001": the first piece is expected
         // to take over the entry that exists, in its own spelling. A new BIG.001 beside it would
         // be reported as an unexpected file.
         d.write("big.001", "an old piece, in another case");
       },
       with("BIG.TXT"), 0, " --> BIG.007", {"big.001", "BIG.002", "BIG.003", "BIG.004", "BIG.005", "BIG.006", "BIG.007"}},
  };
}

TEST(Hostile, APieceNameThatIsNoRegularFileIsNeverOpened) {
  for (const Case& c : no_regular_file_cases()) check(c);
}

// At 10000 bytes a piece this gives three pieces, which lets the rows below place a clash at the
// second or the third.
const std::string kFirst = pattern_bytes(30000, 1);

std::vector<Case> batch_cases() {
  return {
      {"two inputs with one base name: the second is skipped at its first piece",
       [](const TempDir& d, const TempDir&) {
         // The base name ends at the first dot, so both logs become APP and would want the same
         // names. The first yields APP.001 with 30000 bytes and APP.002 with 20000; the second
         // must stop at APP.001 rather than replace it.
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
      {"two inputs of one name in two directories, their pieces sent into one directory",
       [](const TempDir& d, const TempDir&) {
         for (const char* sub : {"a", "b", "out"}) ASSERT_EQ(::mkdir(d.file(sub).c_str(), 0755), 0);
         d.write("a/big.txt", pattern_bytes(50000, 1));
         d.write("b/big.txt", pattern_bytes(50000, 2));
       },
       {"-b", "30000", "--dir=out", "a/big.txt", "b/big.txt"}, 1, "Error in opening out/BIG.001: it is a piece of a/big.txt",
       {"out/BIG.001", "out/BIG.002"}},
      // Every input of the batch is known before its first run: an earlier input's piece or
      // output that is a later input is refused, and the later input is split in its turn.
      {"a later input named as an earlier input's second piece: refused, and the batch goes on",
       [](const TempDir& d, const TempDir&) {
         d.write("big.txt", kFirst);
         d.write("BIG.002", pattern_bytes(20000, 2));
       },
       {"-b", "10000", "big.txt", "BIG.002"}, 1, "Error in opening BIG.002: it is an input of this batch\n",
       {"BIG.001"}, "", "", {}, {},
       [](const TempDir& d, const TempDir&) { EXPECT_TRUE(d.read("BIG.001") == kFirst.substr(0, 10000)); }},
      {"... the same inputs named by a listing file, another input after them still split",
       [](const TempDir& d, const TempDir&) {
         // The order in LIST matters: other.txt comes last, so OTHER.001 can exist only if the
         // batch went on after the refusal. Its 5000 bytes are fewer than the 10000 of a piece,
         // hence a single one.
         d.write("big.txt", kFirst);
         d.write("BIG.002", pattern_bytes(20000, 2));
         d.write("other.txt", pattern_bytes(5000, 3));
         d.write("LIST", "BIG      TXT     30000 12-01-94   9:15a\r\nBIG      002     20000 12-01-94   9:15a\r\n"
                         "OTHER    TXT      5000 12-01-94   9:15a\r\n");
       },
       {"@LIST", "/ans=s,10000,n,,n"}, 1, "Error in opening BIG.002: it is an input of this batch\n",
       {"BIG.001", "OTHER.001"}, "", "", {}, {},
       [](const TempDir& d, const TempDir&) { EXPECT_TRUE(d.read("OTHER.001") == pattern_bytes(5000, 3)); }},
      {"a piece name that is a hard link to a later input",
       [](const TempDir& d, const TempDir&) {
         d.write("big.txt", kFirst);
         d.write("later.txt", pattern_bytes(20000, 2));
         // No argument mentions BIG.003; it is a second name of later.txt. BIG.001 and BIG.002 are
         // written, the third is refused, and then later.txt must still split into two untouched
         // halves of 10000 bytes.
         ASSERT_EQ(::link(d.file("later.txt").c_str(), d.file("BIG.003").c_str()), 0);
       },
       {"-b", "10000", "big.txt", "later.txt"}, 1, "Error in opening BIG.003: it is an input of this batch\n",
       {"BIG.001", "BIG.002", "LATER.001", "LATER.002"}, "", "", {}, {},
       [](const TempDir& d, const TempDir&) { EXPECT_TRUE(d.read("LATER.002") == pattern_bytes(20000, 2).substr(10000)); }},
      {"a later input named through a symbolic link to an earlier input's piece name",
       [](const TempDir& d, const TempDir&) {
         d.write("big.txt", kFirst);
         d.write("BIG.002", pattern_bytes(20000, 2));
         // The argument is later.txt, but the bytes to protect lie in BIG.002. The row holds only
         // if the batch knows its inputs by the file behind the link and not by the name given.
         ASSERT_EQ(::symlink("BIG.002", d.file("later.txt").c_str()), 0);
       },
       {"-b", "10000", "big.txt", "later.txt"}, 1, "Error in opening BIG.002: it is an input of this batch\n",
       {"BIG.001", "LATER.001", "LATER.002"}, "", "", {}, {},
       [](const TempDir& d, const TempDir&) { EXPECT_TRUE(d.read("LATER.001") == pattern_bytes(20000, 2).substr(0, 10000)); }},
      {"the output of one file of a pattern that is the next file, in another case: neither is emptied",
       [](const TempDir& d, const TempDir&) {
         // With the output extension TXT, a.dat would be joined into a.TXT, which in another case
         // is the next input. For a.txt the output is the input itself. Neither run may get as far
         // as a piece, so no change at all is permitted.
         d.write("a.dat", pattern_bytes(20000, 1));
         d.write("a.txt", pattern_bytes(20000, 2));
       },
       {"a.*", "TXT", "/ans=s,10000,n,,n"}, 1,
       "Error in opening a.TXT: it is an input of this batch\n", {}},
      {"a listing file named later in the batch is never an earlier input's piece",
       [](const TempDir& d, const TempDir&) {
         d.write("big.txt", kFirst);
         // The file has two roles: it lies under the second piece's name and is read as a listing
         // when its turn comes. OTHER.001 proves that its text was still there then.
         d.write("BIG.002", "OTHER    TXT      5000 12-01-94   9:15a\r\n");
         d.write("other.txt", pattern_bytes(5000, 3));
       },
       {"-b", "10000", "big.txt", "@BIG.002"}, 1, "Error in opening BIG.002: it is the listing file\n",
       {"BIG.001", "OTHER.001"}, "", "", {}, {},
       [](const TempDir& d, const TempDir&) { EXPECT_TRUE(d.read("OTHER.001") == pattern_bytes(5000, 3)); }},
      {"a later pattern matches what was there at the start of the batch, not an earlier input's pieces",
       [](const TempDir& d, const TempDir&) { d.write("big.txt", kFirst); },
       {"-b", "10000", "big.txt", "BIG.0*"}, 1, " --> BIG.003\nFile not found: BIG.0*",
       {"BIG.001", "BIG.002", "BIG.003"}},
  };
}

TEST(Hostile, ABatchNeverWritesAnotherInputOrItsPieces) {
  for (const Case& c : batch_cases()) check(c);

  // The pieces are the first input's, and the batch went on past the skipped one.
  TempDir dir;
  // The rows above check which names appear; here the contents are checked too. a.1.log gives
  // A.001 with 30000 bytes and A.002 with the other 10000. a.2.log wants the same names and is
  // skipped, which makes the status 1, and b.log, after it, still becomes B.001.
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
  // The typed answers appear twice in full, once for each input. 300 bytes in records of 100, two
  // to a piece, give pieces of 200 and 100 bytes. Status 0 means that neither input was refused
  // because of a reused file identity.
  const Outcome both = run_program(program_path(), {"*.txt"}, records.path(), "l\nf\n100\nn\n2\nn\ny\n\nn\nl\nf\n100\nn\n2\nn\ny\n\nn\n");
  EXPECT_EQ(both.exit_status, 0) << both.output;
  EXPECT_EQ(records.read("A.002"), std::string(100, 'a'));
  EXPECT_EQ(records.read("B.002"), std::string(100, 'b'));
}

// Names that are one file before the run (hard links, as a deduplicator leaves identical old
// pieces): every piece and the list is a new file of its own that takes its name, so that no
// file is written as two pieces, nor as a piece and the list. Each piece holds its bytes, and
// the list checks.
std::vector<Case> hard_linked_name_cases() {
  static const std::string disk = pattern_bytes(30000, 8);
  // Makes a `verify` function for one stem and list name. Both are captured by value, since the
  // function is called long after this call has ended; `disk` is static and needs no capture.
  auto whole = [](const std::string& stem, const std::string& list) {
    return [stem, list](const TempDir& d, const TempDir&) {
      for (int n = 1; n <= 3; ++n) {
        // Piece n starts at 10000 * (n - 1): 0, 10000 and 20000. If two names still shared one
        // file, the later write would show under both and at least one comparison would fail.
        EXPECT_TRUE(d.read(testing::piece_name(stem, n)) == disk.substr(10000 * (n - 1), 10000)) << n;
      }
      // The list is checked by a program other than the one under test. It is run in the directory
      // of the pieces because the list names them without a path.
      const Outcome check = run_program("/usr/bin/sha256sum", {"-c", list}, d.path());
      EXPECT_EQ(check.exit_status, 0) << check.output;
    };
  };
  const std::vector<std::string> pieces = {"DISK.001", "DISK.002", "DISK.003", "DISK.SHA256"};
  return {
      {"three piece names that are one file",
       [](const TempDir& d, const TempDir&) {
         d.write("DISK.IMG", disk);
         d.write("DISK.001", "an old piece");
         ASSERT_EQ(::link(d.file("DISK.001").c_str(), d.file("DISK.002").c_str()), 0);
         ASSERT_EQ(::link(d.file("DISK.001").c_str(), d.file("DISK.003").c_str()), 0);
       },
       {"-b", "10000", "--sums", "DISK.IMG"}, 0, " --> DISK.003", pieces, "", "", {}, {}, whole("DISK.", "DISK.SHA256")},
      {"the list's name and a piece's name that are one file",
       [](const TempDir& d, const TempDir&) {
         d.write("DISK.IMG", disk);
         d.write("DISK.002", "");
         // The shared file starts out empty, and its two names are used at different times:
         // DISK.002 while the pieces are written, DISK.SHA256 after them. Writing the list into
         // the old file would replace the second piece's bytes.
         ASSERT_EQ(::link(d.file("DISK.002").c_str(), d.file("DISK.SHA256").c_str()), 0);
       },
       {"-b", "10000", "--sums", "DISK.IMG"}, 0, " --> DISK.003", pieces, "", "", {}, {}, whole("DISK.", "DISK.SHA256")},
      {"... in the form with /ans=",
       [](const TempDir& d, const TempDir&) {
         d.write("DISK.IMG", disk);
         d.write("DISK.003", "an old piece");
         ASSERT_EQ(::link(d.file("DISK.003").c_str(), d.file("DISK.SHA256").c_str()), 0);
         ASSERT_EQ(::link(d.file("DISK.003").c_str(), d.file("DISK.001").c_str()), 0);
       },
       {"DISK.IMG", "/ans=s,10000,n,,n", "/s"}, 0, " --> DISK.003", pieces, "", "", {}, {}, whole("DISK.", "DISK.SHA256")},
  };
}

TEST(Hostile, NamesThatAreOneFileGetAFileEach) {
  for (const Case& c : hard_linked_name_cases()) check(c);
}

// Record mode answered from /ans= lays its fields out a second time, and line mode on LF text
// writes its lines by another way: both reach the pieces through the same check as the others.
std::vector<Case> record_and_line_cases() {
  // Line-count mode with fixed records of 100 bytes, two to a piece. On the 300 bytes that the
  // helper below writes, this makes a piece of 200 bytes and one of 100.
  const std::vector<std::string> kRecords = {"/ans=l,f,100,n,2,n,y,,n"};
  auto records = [](const TempDir& d, const char* name) { d.write(name, std::string(300, 'r')); };
  return {
      {"records from /ans=: a piece name that is a hard link to the input",
       [=](const TempDir& d, const TempDir&) {
         records(d, "r.dat");
         ASSERT_EQ(::link(d.file("r.dat").c_str(), d.file("R.002").c_str()), 0);
       },
       with("r.dat", kRecords), 1, "Error in opening R.002: it is the input file", {"R.001"}},
      {"records from /ans=: a first piece that is a symbolic link elsewhere, the target stays",
       [=](const TempDir& d, const TempDir& e) {
         records(d, "r.dat");
         e.write("target", "someone else's");
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("R.001").c_str()), 0);
       },
       with("r.dat", kRecords), 1, "Error in opening R.001: it is a symbolic link", {}},
      {"records from /ans= keep the directory through the second layout; a user's -.- stays",
       [=](const TempDir& d, const TempDir&) {
         ASSERT_EQ(::mkdir(d.file("rec.d").c_str(), 0755), 0);
         records(d, "rec.d/r.x.dat");
         // Two decoys called "-.-", one where the program starts and one beside the input. They
         // are not listed as pieces, so the snapshots require both to keep their text through the
         // second layout of the fields.
         d.write("-.-", "the user's");
         d.write("rec.d/-.-", "the user's too");
       },
       with("rec.d/r.x.dat", kRecords), 0, " --> rec.d/R.002", {"rec.d/R.001", "rec.d/R.002"}, "", "", {}, {},
       [](const TempDir& d, const TempDir&) {
         EXPECT_EQ(d.read("rec.d/R.001"), std::string(200, 'r'));
         EXPECT_EQ(d.read("rec.d/R.002"), std::string(100, 'r'));
       }},
      {"records from /ans= over two inputs with one base name: the second is skipped",
       [=](const TempDir& d, const TempDir&) {
         records(d, "r.1.dat");
         records(d, "r.2.dat");
       },
       with("r.*.dat", kRecords), 1, "Error in opening R.001: it is a piece of r.1.dat", {"R.001", "R.002"}},
      {"LF lines: a piece name that is a hard link to the input",
       [](const TempDir& d, const TempDir&) {
         // Five lines at two to a piece would make three pieces. The first holds "a" and "b"; the
         // second is the input under its other name and is refused.
         d.write("app.log", "a\nb\nc\nd\ne\n");
         ASSERT_EQ(::link(d.file("app.log").c_str(), d.file("APP.002").c_str()), 0);
       },
       with("app.log", {"/ans=l,v,2,n,,n"}), 1, "Error in opening APP.002: it is the input file", {"APP.001"},
       "", "", {}, {}, [](const TempDir& d, const TempDir&) { EXPECT_EQ(d.read("APP.001"), "a\nb\n"); }},
  };
}

TEST(Hostile, UnattendedRecordAndLfLineRunsMeetTheSameCheck) {
  for (const Case& c : record_and_line_cases()) check(c);
}

// In these rows the split itself succeeds, so all its pieces are listed, and the status is 1 only
// because the replacement asked for with /d is declined. That the input stays is checked by
// leaving it out of the list: its name and bytes must match the first snapshot.
std::vector<Case> replacing_input_cases() {
  return {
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
      {"/d with an empty output, the input named through a link: the link stays as well",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "real.txt");
         // The link and the file behind it are two entries in the snapshots. The link must still
         // point to real.txt, and real.txt must still have its bytes.
         ASSERT_EQ(::symlink("real.txt", d.file("link.txt").c_str()), 0);
       },
       {"link.txt", "OUT", "/d", "/ans=s,100000,n,,n"}, 1,
       "Input kept: link.txt is not replaced by the empty file link.OUT", {"link.OUT", "LINK.001", "LINK.002"}},
  };
}

TEST(Hostile, ReplacingTheInputTakesOnlyARealOutput) {
  for (const Case& c : replacing_input_cases()) check(c);
}

// A piece is written under its part file beside it (".BIG.001.hewcut-part") and renamed into
// place when it is complete. The part file's name is taken only from what a run left there: a
// link of that name is removed, never followed; a leftover of a killed run goes, also one of a
// piece the new run does not make; what the batch reads or wrote under such a name stays.
std::vector<Case> part_file_cases() {
  const std::vector<std::string> seven = {"BIG.001", "BIG.002", "BIG.003", "BIG.004", "BIG.005", "BIG.006", "BIG.007"};
  // Takes the list by value and returns a longer copy, so `seven` stays usable for the next row.
  auto plus = [](std::vector<std::string> names, const std::string& more) {
    names.push_back(more);
    return names;
  };
  // The base includes its dot, as piece_name expects it. The leftover goes into the list too,
  // because its removal is a change the row allows.
  auto long_pieces = [](const std::string& base, const std::string& leftover) {
    std::vector<std::string> names{leftover};
    for (int n = 1; n <= 7; ++n) names.push_back(testing::piece_name(base, n));
    return names;
  };
  // A part file is listed among the permitted changes, so the snapshots would not notice if it
  // stayed; this asks for its absence. symlink_status looks at the entry itself. A test that
  // follows links would take a dangling link for a missing file and pass although the link was
  // still there.
  auto gone = [](const std::string& name) {
    return [name](const TempDir& d, const TempDir&) {
      EXPECT_EQ(fs::symlink_status(d.file(name)).type(), fs::file_type::not_found) << name;
    };
  };
  return {
      {"a symbolic link where a part file goes: removed, its target untouched",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         e.write("target", "someone else's");
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file(".BIG.002.hewcut-part").c_str()), 0);
       },
       with("BIG.TXT"), 0, " --> BIG.007", plus(seven, ".BIG.002.hewcut-part"), {}, {}, {}, {},
       gone(".BIG.002.hewcut-part")},
      {"a dangling symbolic link where a part file goes: nothing is made at its target",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file(".BIG.001.hewcut-part").c_str()), 0);
       },
       with("BIG.TXT"), 0, " --> BIG.007", plus(seven, ".BIG.001.hewcut-part"), {}, {}, {}, {},
       gone(".BIG.001.hewcut-part")},
      {"a directory where a part file goes: the piece cannot be made, and the directory stays",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         // Only BIG.001 is listed for this row, so the directory must outlast the run. A directory
         // cannot be dropped like a leftover file, and the message names the piece, not the part
         // file.
         ASSERT_EQ(::mkdir(d.file(".BIG.002.hewcut-part").c_str(), 0755), 0);
       },
       with("BIG.TXT"), 1, "Error in opening BIG.002: Is a directory", {"BIG.001"}},
      {"the part files a killed run left, of pieces the new run makes and of one it does not, and of its "
       "recovery pieces",
       [](const TempDir& d, const TempDir&) {
         // 50000 bytes make two pieces, so the leftover numbered 002 stands where the new run
         // writes, while 009 belongs to no piece that it makes. Both have to go, as do the two of
         // recovery pieces, though no recovery piece is asked for.
         d.write("BIG.TXT", kInput.substr(0, 50000));
         d.write(".BIG.002.hewcut-part", "half a piece");
         d.write(".big.009.hewcut-part", "half a piece, in another case");
         d.write(".BIG.P01.hewcut-part", "the code of a recovery piece");
         d.write(".big.p12.hewcut-part", "the code of a recovery piece, in another case");
       },
       with("BIG.TXT"), 0, " --> BIG.002",
       {"BIG.001", "BIG.002", ".BIG.002.hewcut-part", ".big.009.hewcut-part", ".BIG.P01.hewcut-part",
        ".big.p12.hewcut-part"},
       {}, {}, {}, {},
       [](const TempDir& d, const TempDir&) {
         for (const char* name : {".BIG.002.hewcut-part", ".big.009.hewcut-part", ".BIG.P01.hewcut-part", ".big.p12.hewcut-part"}) {
           EXPECT_FALSE(d.exists(name)) << name;
         }
       }},
      {"the part file of a list that a killed run was writing: removed when the new list is made",
       [](const TempDir& d, const TempDir&) {
         d.write("BIG.TXT", kInput.substr(0, 50000));
         d.write(".BIG.SHA256.hewcut-part", "# unfinished split of BIG.TXT (5");
       },
       {"-b", "30000", "--sums", "BIG.TXT"}, 0, " --> BIG.002",
       {"BIG.001", "BIG.002", "BIG.SHA256", ".BIG.SHA256.hewcut-part"}, {}, {}, {}, {},
       [](const TempDir& d, const TempDir&) {
         EXPECT_FALSE(d.exists(".BIG.SHA256.hewcut-part"));
         // Three lines: one for each of the two pieces and one for the input. None is left for the
         // unfinished text that the old part file held.
         EXPECT_EQ(lines_of(d.read("BIG.SHA256")).size(), 3u);
       }},
      {"a piece name as long as a name may be: its part file's name is shortened, a leftover of it and of a "
       "recovery piece's removed",
       [](const TempDir& d, const TempDir&) {
         // 247 letters and an extension of four characters make 251. A leading dot and
         // ".hewcut-part" would bring a part file's name to 264, past the 255 bytes that a file
         // name may commonly have on Linux, so the plain form cannot be used.
         d.write(std::string(247, 'l') + ".txt", kInput);
         // The shortened name comes from the platform function itself instead of being spelled
         // out, so the test needs no knowledge of how the shortening is done.
         d.write(platform::part_file_name(std::string(247, 'L') + ".009"), "half a piece");
         d.write(platform::part_file_name(std::string(247, 'L') + ".P03"), "the code of a recovery piece");
       },
       with(std::string(247, 'l') + ".txt"), 0, " --> " + std::string(247, 'L') + ".007",
       plus(long_pieces(std::string(247, 'L') + ".", platform::part_file_name(std::string(247, 'L') + ".009")),
            platform::part_file_name(std::string(247, 'L') + ".P03")),
       {}, {}, {}, {},
       [](const TempDir& d, const TempDir&) {
         EXPECT_FALSE(d.exists(platform::part_file_name(std::string(247, 'L') + ".009")));
         EXPECT_FALSE(d.exists(platform::part_file_name(std::string(247, 'L') + ".P03")));
       }},
      {"names like part files of other pieces, or of no piece, are the user's",
       [](const TempDir& d, const TempDir&) {
         // None of the five decoys is in the row's list, so each must keep its bytes. They mark
         // the edges of the pattern: another stem, two digits instead of three, an extension that
         // is no number, and recovery numbers out of form.
         d.write("BIG.TXT", kInput.substr(0, 50000));
         d.write(".OTHER.001.hewcut-part", "not ours");
         d.write(".BIG.01.hewcut-part", "not ours");
         d.write(".BIG.TXT.hewcut-part", "not ours");
         d.write(".BIG.P00.hewcut-part", "not ours: no recovery piece has the number 0");
         d.write(".BIG.P1.hewcut-part", "not ours: a recovery piece's number has two digits");
       },
       with("BIG.TXT"), 0, " --> BIG.002", {"BIG.001", "BIG.002"}},
      {"an earlier input of the batch named as a later input's part file: it stays, and the piece is not made",
       [](const TempDir& d, const TempDir&) {
         // The first input's base name is .A, so its 20000 bytes become .A.001. The second input
         // needs .A.001.hewcut-part while it writes A.001, and that is the first input. The part
         // file's name is thus refused although the piece's own name is free.
         d.write(".A.001.hewcut-part", pattern_bytes(20000, 3));
         d.write("a.txt", kInput.substr(0, 50000));
       },
       {"-b", "30000", ".A.001.hewcut-part", "a.txt"}, 1,
       "Error in opening A.001: its part file .A.001.hewcut-part is in use (it is an input of this batch)",
       {".A.001"}},
  };
}

TEST(Hostile, APartFileIsMadeOnlyWhereNothingOfTheBatchIs) {
  for (const Case& c : part_file_cases()) check(c);
}

// With descriptors 0 to 2 open and a limit of 4, the input takes number 3 and the next open has no
// number left. The message names NUL, as no output file was asked for. The prefix ends in "&&", so
// the program is started only if the limit could be set.
TEST(Hostile, WhatARunCannotOpenEndsItWithStatusOne) {
  // Four descriptors: the standard three and the input; the output has none left. Descriptors
  // the test runner passed on are closed first.
  check({"few descriptors left", [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); }, with("BIG.TXT"),
         1, "Error in opening NUL: Too many open files", {},
         "for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done; ulimit -n 4 &&"});
}

// Pieces go next to the input, under the directory as the user typed it; only the file part is
// upper-cased and cut at its first dot. Only a letter names a drive.
TEST(Hostile, PiecesGoNextToTheInputOrIntoADriveOrADirectory) {
  auto sub = [](const TempDir& d, const char* name) { ASSERT_EQ(::mkdir(d.file(name).c_str(), 0755), 0); };
  const std::vector<std::string> kData = {"data/BIG.001", "data/BIG.002", "data/BIG.003", "data/BIG.004",
                                          "data/BIG.005", "data/BIG.006", "data/BIG.007"};
  const Case kCases[] = {
      {"data/ and DATA/ both present: the pieces go into data/, DATA/BIG.001 stays",
       [&](const TempDir& d, const TempDir&) {
         // Two directories whose names differ only in case, the wrong one already holding a
         // BIG.001. A search that ignores case in the directory part as well could pick DATA/ and
         // replace that file.
         sub(d, "data");
         sub(d, "DATA");
         write_input(d, "data/big.txt");
         d.write("DATA/BIG.001", "someone else's piece");
       },
       with("data/big.txt"), 0, " --> data/BIG.007", kData},
      {"a dot in the directory: the base name comes from the file part, v1.001 here stays",
       [&](const TempDir& d, const TempDir&) {
         sub(d, "v1.0");
         write_input(d, "v1.0/big.txt");
         // The decoys show where a wrong cut would land: cutting the whole path "v1.0/big.txt" at
         // its first dot leaves "v1", and the first two pieces would be v1.001 and V1.002 in the
         // starting directory.
         d.write("v1.001", "the user's");
         d.write("V1.002", "the user's too");
       },
       with("v1.0/big.txt"), 0, " --> v1.0/BIG.007",
       {"v1.0/BIG.001", "v1.0/BIG.002", "v1.0/BIG.003", "v1.0/BIG.004", "v1.0/BIG.005", "v1.0/BIG.006",
        "v1.0/BIG.007"}},
      {"record mode keeps the directory through its field relayout",
       [&](const TempDir& d, const TempDir&) {
         sub(d, "rec.d");
         d.write("rec.d/r.x.dat", std::string(300, 'r'));
       },
       {"rec.d/r.x.dat"}, 0, " --> rec.d/R.002", {"rec.d/R.001", "rec.d/R.002"}, "", "l\nf\n100\nn\n2\nn\ny\n\nn\n", {}, {},
       [](const TempDir& d, const TempDir&) {
         EXPECT_EQ(d.read("rec.d/R.001"), std::string(200, 'r'));
         EXPECT_EQ(d.read("rec.d/R.002"), std::string(100, 'r'));
       }},
      {"a drive answer: the pieces go into the drive's directory under their names alone",
       [&](const TempDir& d, const TempDir&) {
         sub(d, "v1.0");
         write_input(d, "v1.0/big.txt");
       },
       with("v1.0/big.txt", {"/ans=s,100000,n,q,n"}), 0, " --> Q:BIG.002", {}, "", "", {"HEWCUT_DRIVE_Q={elsewhere}"}, {},
       [](const TempDir&, const TempDir& e) {
         // The drive leads into the other directory, which the snapshots do not cover apart from
         // "target". The pieces are therefore read here, and the row's empty list says that
         // nothing may appear beside the input.
         EXPECT_EQ(e.read("BIG.001"), kInput.substr(0, 100000));
         EXPECT_EQ(e.read("BIG.002"), kInput.substr(100000));
       }},
      {"a drive answer that is not a letter: \"/\" would name a file in the root directory",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); }, with("BIG.TXT", {"/ans=s,30000,n,/,n"}),
       1, "Error in opening /:BIG.001: only a letter names a drive", {}, "", "", {}, {"/:BIG.001"}},
      {"... nor is a dot",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); }, with("BIG.TXT", {"/ans=s,30000,n,.,n"}),
       1, "Error in opening .:BIG.001: only a letter names a drive", {}},
      {"--dir: the pieces go into the directory under their names alone",
       [&](const TempDir& d, const TempDir&) {
         sub(d, "v1.0");
         sub(d, "my pieces");
         write_input(d, "v1.0/big.txt");
       },
       {"-b", "30000", "--dir=my pieces", "v1.0/big.txt"}, 0, " --> my pieces/BIG.007",
       {"my pieces/BIG.001", "my pieces/BIG.002", "my pieces/BIG.003", "my pieces/BIG.004", "my pieces/BIG.005",
        "my pieces/BIG.006", "my pieces/BIG.007"}},
      {"--dir naming the input's directory another way: the piece that is the input is refused",
       [&](const TempDir& d, const TempDir&) {
         sub(d, "sub");
         // The detour "sub/../sub" leads back to the input's own directory. The two paths differ
         // as text, so the second piece can be recognised as the input only by the file it stands
         // for.
         write_input(d, "sub/BIG.002");
       },
       {"-b", "30000", "--dir=sub/../sub", "sub/BIG.002"}, 1, "Error in opening sub/../sub/BIG.002: it is the input file",
       {"sub/BIG.001"}},
      {"--dir holding a symbolic link named like a piece: the target stays",
       [&](const TempDir& d, const TempDir& e) {
         sub(d, "out");
         write_input(d, "BIG.TXT");
         e.write("target", "someone else's");
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("out/BIG.001").c_str()), 0);
       },
       {"-b", "30000", "--dir=out", "BIG.TXT"}, 1, "Error in opening out/BIG.001: it is a symbolic link", {}},
      {"--dir naming no directory: refused before anything is opened",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); }, {"-b", "30000", "--dir=BIG.TXT", "BIG.TXT"},
       1, "hewcut: --dir=BIG.TXT: no such directory", {}},
      {"a colon in a name that is no drive prefix is an ordinary name",
       [](const TempDir& d, const TempDir&) { write_input(d, "1:2.log"); }, with("1:2.log", {"/ans=s,100000,n,,n"}),
       0, " --> 1:2.002", {"1:2.001", "1:2.002"}},
  };
  for (const Case& c : kCases) check(c);
}

// Number answers above the largest a counter holds are refused and asked again, never wrapped.
TEST(Hostile, NumbersAboveTheLargestCounterAreAskedAgain) {
  const std::string kTooLarge = "A number can be at most 2147483647";
  const std::string kPieceTooLarge = "A piece holds at most 2147483647 bytes (2 GiB less one byte)";
  // Makes a `verify` function that reads BIG.001, BIG.002 and so on and compares them with
  // consecutive stretches of the input. For {100000, 100000} they start at 0 and 100000. The name
  // is built as "BIG.00" and one digit, so at most nine sizes fit.
  auto sizes = [](std::vector<size_t> expected) {
    return [expected](const TempDir& d, const TempDir&) {
      size_t at = 0;
      for (size_t i = 0; i < expected.size(); ++i) {
        const std::string name = "BIG.00" + std::to_string(i + 1);
        const std::string piece = d.read(name);
        EXPECT_TRUE(piece == kInput.substr(at, expected[i])) << name << " has " << piece.size() << " bytes";
        at += expected[i];
      }
    };
  };
  auto input = [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); };
  auto one_piece = [](const TempDir& d, const TempDir&) { EXPECT_TRUE(d.exists("BIG.001")); };
  const std::vector<std::string> kTwo = {"BIG.001", "BIG.002"};
  // Each refused answer is followed at once by its replacement on standard input. 4294967301 is
  // 2^32 + 5, so a 32-bit counter would keep 5; the two pieces of 100000 bytes show that it was
  // the next line that counted. 2147483647, which is 2^31 - 1, is the largest value still
  // accepted.
  const Case kCases[] = {
      {"a size of 2^32 + 5 would wrap to pieces of 5 bytes", input, {"BIG.TXT"}, 0, kPieceTooLarge, kTwo, "",
       "s\n4294967301\n100000\nn\n\nn\n", {}, {}, sizes({100000, 100000})},
      {"the largest size is taken", input, {"BIG.TXT"}, 0, " --> BIG.001", {"BIG.001"}, "",
       "s\n2147483647\nn\n\nn\n", {}, {}, sizes({200000})},
      {"leading zeros add nothing", input, {"BIG.TXT"}, 0, " --> BIG.002", kTwo, "",
       "s\n000000000000100000\nn\n\nn\n", {}, {}, sizes({100000, 100000})},
      {"a line count", [](const TempDir& d, const TempDir&) { d.write("BIG.TXT", "one\ntwo\n"); }, {"BIG.TXT"}, 0,
       kTooLarge, {"BIG.001"}, "", "l\nv\n99999999999\n20000000\nn\n\nn\n", {}, {},
       [](const TempDir& d, const TempDir&) { EXPECT_EQ(d.read("BIG.001"), "one\ntwo\n"); }},
      {"an occurrence count", input, {"BIG.TXT"}, 0, kTooLarge,
       {"BIG.001"}, "", "m\nZZZZ\n1\n4294967297\n2\n\nn\n", {}, {}, one_piece},
  };
  for (const Case& c : kCases) check(c);

  // 3000000000 lies above 2^31 - 1 but below 2^32, so it would become negative in a signed 32-bit
  // number. The second row reaches the same value as a product, 100 * 30000000, where both factors
  // are within bounds by themselves.
  const Case kRecords[] = {
      {"a record length", [](const TempDir& d, const TempDir&) { d.write("R.DAT", std::string(300, 'r')); },
       {"R.DAT"}, 0, kTooLarge, {"R.001", "R.002"}, "", "l\nf\n3000000000\n100\nn\n2\nn\ny\n\nn\n", {}, {},
       [](const TempDir& d, const TempDir&) { EXPECT_EQ(d.read("R.002"), std::string(100, 'r')); }},
      {"a record piece size: 100 times 30000000 records",
       [](const TempDir& d, const TempDir&) { d.write("R.DAT", std::string(300, 'r')); }, {"R.DAT"}, 0,
       "A file can be at most 2147483647 characters large", {"R.001", "R.002"}, "",
       "l\nf\n100\nn\n30000000\nn\n2\nn\ny\n\nn\n", {}, {},
       [](const TempDir& d, const TempDir&) { EXPECT_EQ(d.read("R.001"), std::string(200, 'r')); }},
  };
  for (const Case& c : kRecords) check(c);
}

// An input the user may read but not write is split like any other; only a statement that
// writes into it fails, naming it. CI runs as root, which may write any file, so the run is
// made as an unprivileged user.
TEST(Hostile, AnInputThatCanOnlyBeReadIsSplit) {
  TempDir dir;
  // The unprivileged user does not own the temporary directory when the test runs as root, so it
  // must be writable by others for the pieces to be made there. With the input at mode 0444, the
  // input is then the one thing that cannot be written.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  write_input(dir, "BIG.TXT");
  ASSERT_EQ(::chmod(dir.file("BIG.TXT").c_str(), 0444), 0);
  std::vector<std::string> args = with("BIG.TXT", {"/ans=s,100000,n,,n"});
  Outcome outcome;
  if (::geteuid() == 0) {
    // The arguments of setpriv go first, then the program, then the program's own arguments. The
    // supplementary groups are dropped as well, because root's groups could otherwise still grant
    // access.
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

// What an earlier split left beside the pieces: the pieces of the same names numbered above the
// last one and a checksum list this run did not write go, each named on the console, after the
// last piece is announced. Only a regular file that a piece could have been written over goes:
// a link, a directory, a special file, the input, the listing file, a later input of the batch,
// another input's piece or a file of this very run stays as it was, with a line that says why.
// A run that fails removes nothing.
const std::vector<std::string> kSeven = {"BIG.001", "BIG.002", "BIG.003", "BIG.004", "BIG.005", "BIG.006", "BIG.007"};

// Appends to a copy, so that kSeven itself stays the list of the seven pieces. Rows use it to
// permit the removal of leftovers next to the making of the pieces.
std::vector<std::string> and_also(std::vector<std::string> pieces, const std::vector<std::string>& more) {
  pieces.insert(pieces.end(), more.begin(), more.end());
  return pieces;
}

// The files are gone, and the pieces of the stem's three-digit names that are left, joined in
// the order of their numbers, are the input.
std::function<void(const TempDir&, const TempDir&)> gone_and_joined(std::vector<std::string> gone,
                                                                   std::string stem = "BIG.") {
  // The names and the stem are captured by value, since check() calls the function later. Two
  // things are asserted: the named leftovers are gone, and the numbered files that remain give the
  // input. A leftover that stayed would add its bytes at the end of the join and make it unequal.
  return [gone, stem](const TempDir& d, const TempDir&) {
    for (const std::string& name : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(d.file(name)))) << name;
    std::vector<std::string> numbered;
    const fs::path dir = fs::path(d.file(stem)).parent_path();
    // A sample name, such as BIG.000, that serves for its length and for all but its last three
    // characters. Taking the directory and the file part separately lets a stem like "out/BIG."
    // work too.
    const std::string file_stem = fs::path(d.file(stem + "000")).filename().string();
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      // The lengths are compared first, so that the subtractions of 3 are sound. With the stem
      // "BIG.", BIG.008 passes; BIG.TXT has the right length and beginning but no digits; BIG.0008
      // is one character too long.
      if (name.size() == file_stem.size() && name.compare(0, name.size() - 3, file_stem, 0, name.size() - 3) == 0 &&
          name.find_first_not_of("0123456789", name.size() - 3) == std::string::npos) {
        numbered.push_back(entry.path().string());
      }
    }
    // A directory is read in no particular order. As the numbers all have three digits with
    // leading zeros, sorting the paths as text sorts them by number.
    std::sort(numbered.begin(), numbered.end());
    std::string joined;
    for (const std::string& path : numbered) joined += testing::file_bytes(path);
    EXPECT_TRUE(joined == kInput) << numbered.size() << " numbered pieces, " << joined.size() << " bytes";
  };
}

std::vector<Case> leftover_cases() {
  // The middle of the line printed for a file that stays: the rows put the file's name before it
  // and the reason after it.
  const std::string kept = " is not one of these pieces and was not removed: ";
  return {
      {"an earlier, longer split's pieces and list go, named after the last piece",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         d.write("BIG.008", "an old piece");
         d.write("BIG.009", "an old piece");
         d.write("BIG.SHA256", "an old list");
       },
       with("BIG.TXT"), 0,
       " --> BIG.007\nremoved BIG.008, left by an earlier split\nremoved BIG.009, left by an earlier split\n"
       "removed BIG.SHA256, left by an earlier split\n",
       and_also(kSeven, {"BIG.008", "BIG.009", "BIG.SHA256"}), "", "", {}, {},
       gone_and_joined({"BIG.008", "BIG.009", "BIG.SHA256"})},
      {"numbers past a gap up to 999, in any case; four digits and other stems stay",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         // Six names, of which two may go. BIG.1000 and BIG.0008 have four digits, BIG.08 has two
         // and BIGX.008 has another stem; they are not in the row's list, so the snapshots hold
         // them to their old bytes.
         for (const char* name : {"BIG.010", "big.999", "BIG.1000", "BIG.0008", "BIGX.008", "BIG.08"}) d.write(name, "old");
       },
       {"-b", "30000", "BIG.TXT"}, 0, "removed BIG.010, left by an earlier split\nremoved big.999, left by an earlier split\n",
       and_also(kSeven, {"BIG.010", "big.999"}), "", "", {}, {}, gone_and_joined({"BIG.010", "big.999"})},
      {"four-digit pieces (--digits=4): that width's numbers above the last go; three-digit and widening "
       "names, and a link of that width, stay",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         for (const char* name : {"BIG.0008", "BIG.0950", "BIG.008", "BIG.90000"}) d.write(name, "old");
         e.write("target", "someone else's");
         // The link stands between two removable numbers. The expected text has 0008 removed, 0009
         // kept and 0950 removed, so a kept file does not end the clearing up, and the lines come
         // in the order of the numbers.
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("BIG.0009").c_str()), 0);
       },
       {"-b", "30000", "--digits=4", "BIG.TXT"}, 0,
       "removed BIG.0008, left by an earlier split\nBIG.0009" + kept + "it is a symbolic link\n"
       "removed BIG.0950, left by an earlier split\n",
       {"BIG.0001", "BIG.0002", "BIG.0003", "BIG.0004", "BIG.0005", "BIG.0006", "BIG.0007", "BIG.0008", "BIG.0950"},
       "", "", {}, {},
       [](const TempDir& d, const TempDir&) {
         std::string joined;
         // Joined by hand here, as gone_and_joined() looks at names with three digits and would
         // pick up the old BIG.008, which this row requires to stay.
         for (int i = 1; i <= 7; ++i) joined += d.read("BIG.000" + std::to_string(i));
         EXPECT_TRUE(joined == kInput);
         EXPECT_FALSE(d.exists("BIG.0008") || d.exists("BIG.0950"));
       }},
      {"a run that wrote its list replaces it; the pieces above go",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         d.write("BIG.008", "an old piece");
         d.write("BIG.SHA256", "an old list");
       },
       {"-b", "30000", "--sums", "BIG.TXT"}, 0, " --> BIG.007\nremoved BIG.008, left by an earlier split\n",
       and_also(kSeven, {"BIG.008", "BIG.SHA256"}), "", "", {}, {},
       [](const TempDir& d, const TempDir& e) {
         gone_and_joined({"BIG.008"})(d, e);
         EXPECT_NE(d.read("BIG.SHA256").find("  BIG.007\n"), std::string::npos);
       }},
      {"pieces in --dir: the leftovers there go, named as the pieces are",
       [](const TempDir& d, const TempDir&) {
         ASSERT_EQ(::mkdir(d.file("out").c_str(), 0755), 0);
         write_input(d, "BIG.TXT");
         d.write("out/BIG.008", "an old piece");
         // The same stem but beside the input, whereas the pieces are in out/. It is not listed,
         // so it must stay: leftovers are looked for where the pieces went.
         d.write("BIG.009", "not beside these pieces");
       },
       {"-b", "30000", "--dir=out", "BIG.TXT"}, 0, "removed out/BIG.008, left by an earlier split\n",
       {"out/BIG.001", "out/BIG.002", "out/BIG.003", "out/BIG.004", "out/BIG.005", "out/BIG.006", "out/BIG.007",
        "out/BIG.008"},
       "", "", {}, {}, gone_and_joined({"out/BIG.008"}, "out/BIG.")},
      {"pieces on a drive: the leftovers there go",
       [](const TempDir& d, const TempDir&) {
         ASSERT_EQ(::mkdir(d.file("drive").c_str(), 0755), 0);
         write_input(d, "BIG.TXT");
         d.write("drive/BIG.008", "an old piece");
       },
       {"BIG.TXT", "/ans=s,30000,n,b,n"}, 0, "removed B:BIG.008, left by an earlier split\n",
       {"drive/BIG.001", "drive/BIG.002", "drive/BIG.003", "drive/BIG.004", "drive/BIG.005", "drive/BIG.006",
        "drive/BIG.007", "drive/BIG.008"},
       "", "", {"HEWCUT_DRIVE_B={dir}/drive"}, {}, gone_and_joined({"drive/BIG.008"}, "drive/BIG.")},
      {"the pieces of a hidden input: its leftovers, hidden too, go",
       [](const TempDir& d, const TempDir&) {
         write_input(d, ".data");
         d.write(".DATA.008", "an old piece");
       },
       {"-b", "30000", ".data"}, 0, "removed .DATA.008, left by an earlier split\n",
       {".DATA.001", ".DATA.002", ".DATA.003", ".DATA.004", ".DATA.005", ".DATA.006", ".DATA.007", ".DATA.008"}, "",
       "", {}, {}, gone_and_joined({".DATA.008"}, ".DATA.")},
      {"a symbolic link with a piece's name stays, and so does its target",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         e.write("target", "someone else's");
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("BIG.008").c_str()), 0);
       },
       with("BIG.TXT"), 0, "BIG.008" + kept + "it is a symbolic link\n", kSeven},
      {"a directory with a piece's name stays",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         ASSERT_EQ(::mkdir(d.file("BIG.008").c_str(), 0755), 0);
         // A file inside makes the recursive snapshot cover the content of the directory too, not
         // just its presence.
         d.write("BIG.008/inside", "the user's");
       },
       with("BIG.TXT"), 0, "BIG.008" + kept + "it is a directory\n", kSeven},
      {"a FIFO with a piece's name stays, and nothing waits on it",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         ASSERT_EQ(::mkfifo(d.file("BIG.008").c_str(), 0644), 0);
       },
       with("BIG.TXT"), 0, "BIG.008" + kept + "it is not a regular file\n", kSeven},
      {"a hard link to the input with a piece's name stays",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         ASSERT_EQ(::link(d.file("BIG.TXT").c_str(), d.file("BIG.008").c_str()), 0);
       },
       with("BIG.TXT"), 0, "BIG.008" + kept + "it is the input file\n", kSeven},
      {"the listing file with a piece's name stays",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         // The listing names BIG.TXT as the file to split and itself lies under the number after
         // the last piece, so the run that reads it is the one that could remove it.
         d.write("BIG.008", "BIG      TXT    200000 01-01-80  12:00a\r\n");
       },
       {"@BIG.008", "/ans=s,30000,n,,n"}, 0, "BIG.008" + kept + "it is the listing file\n", kSeven},
      {"a later input of the batch with a piece's name stays",
       [](const TempDir& d, const TempDir&) {
         for (const char* sub : {"a", "out"}) ASSERT_EQ(::mkdir(d.file(sub).c_str(), 0755), 0);
         write_input(d, "a/big.txt");
         // While a/big.txt is split into out/, this later input stands at number 8, just above the
         // last piece, and must not be cleared away before its turn. Its own split then wants
         // out/BIG.001, which is already a piece of the first input, hence status 1.
         write_input(d, "out/BIG.008");
       },
       {"-b", "30000", "--dir=out", "a/big.txt", "out/BIG.008"}, 1,
       "out/BIG.008" + kept + "it is an input of this batch\n",
       {"out/BIG.001", "out/BIG.002", "out/BIG.003", "out/BIG.004", "out/BIG.005", "out/BIG.006", "out/BIG.007"}},
      {"a hard link to an old piece of another input holds the old bytes once that input's new piece "
       "is put in its place: a leftover like any other, it goes, and the new piece stays",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "a.txt");
         d.write("b.txt", "a short input");
         d.write("A.001", "an old piece");
         // At first A.001 and B.009 are one file. The new A.001 is a file of its own that takes
         // over the name, so B.009 is left holding the old bytes and is no longer tied to a piece
         // of a.txt. b.txt makes only B.001, so number 9 is above its last and goes.
         ASSERT_EQ(::link(d.file("A.001").c_str(), d.file("B.009").c_str()), 0);
       },
       {"-b", "30000", "a.txt", "b.txt"}, 0, " --> B.001\nremoved B.009, left by an earlier split\n",
       {"A.001", "A.002", "A.003", "A.004", "A.005", "A.006", "A.007", "B.001", "B.009"}, "", "", {}, {},
       [](const TempDir& d, const TempDir&) {
         EXPECT_FALSE(d.exists("B.009"));
         EXPECT_TRUE(d.read("A.001") == kInput.substr(0, 30000));
       }},
      {"a later input whose pieces take the earlier one's names stops at its first: none of them goes",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "big.txt");
         // An input without an extension has the same base name. It would fit into one piece, so
         // if its run got through, BIG.002 to BIG.007 would look like leftovers above its last
         // number. The row reads the seventh piece, from 180000 on, to show that they were spared.
         d.write("BIG", "a short input");
       },
       {"-b", "30000", "big.txt", "BIG"}, 1, "Error in opening BIG.001: it is a piece of big.txt", kSeven, "", "", {},
       {}, [](const TempDir& d, const TempDir&) { EXPECT_TRUE(d.read("BIG.007") == kInput.substr(180000)); }},
      {"the output file this run opened with a piece's name stays",
       [](const TempDir& d, const TempDir&) { write_input(d, "BIG.TXT"); },
       {"BIG.TXT", "008", "/ans=s,30000,n,,n"}, 0, "BIG.008" + kept + "it is a file this run wrote\n",
       and_also(kSeven, {"BIG.008"})},
      {"a removal the host refuses is a failure that names the file; it stays",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "BIG.TXT");
         // The old piece is not in the row's list: with the deletion made to fail, it must still
         // be there with its bytes, while the seven new pieces are complete and the status is 1.
         d.write("BIG.008", "an old piece");
       },
       with("BIG.TXT"), 1, " --> BIG.007\nError in removing BIG.008: ", kSeven, "", "", {"HEWCUT_FAULT=delete:1"}},
      {"a run that fails removes nothing",
       [](const TempDir& d, const TempDir& e) {
         write_input(d, "BIG.TXT");
         e.write("target", "someone else's");
         ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("BIG.002").c_str()), 0);
         // The number 9 and the old list would both be cleared away after a split that succeeds.
         // This run stops at its second piece, and as neither file is listed, both have to
         // survive.
         d.write("BIG.009", "an old piece");
         d.write("BIG.SHA256", "an old list");
       },
       with("BIG.TXT"), 1, "Error in opening BIG.002: it is a symbolic link", {"BIG.001"}},
  };
}

TEST(Hostile, WhatAnEarlierSplitLeftGoesAndNothingElse) {
  for (const Case& c : leftover_cases()) check(c);
}

// --prefix names the pieces as typed: a prefix whose pieces would be the input, a link or a
// directory is refused at that piece, one that names pieces of several inputs or of a listing
// file, or of a directory that is not there, or a directory itself, before anything is opened.
// Standard error is read with standard output.
std::vector<Case> prefix_cases() {
  // Makes a set-up that does no more than write the input under the given name. The pointer is
  // captured, not the text, so it has to be a string literal or something else that lives as long
  // as the rows.
  auto input = [](const char* name) { return [name](const TempDir& d, const TempDir&) { write_input(d, name); }; };
  // The input data.txt, and out.002 a symbolic link to a file elsewhere.
  auto linked_second_piece = [](const TempDir& d, const TempDir& e) {
    write_input(d, "data.txt");
    e.write("target", "not a piece");
    ASSERT_EQ(::symlink(e.file("target").c_str(), d.file("out.002").c_str()), 0);
  };
  return {
      {"the second piece is the input", input("x.002"), {"-b", "30000", "--prefix=x", "x.002"}, 1,
       "Error in opening x.002: it is the input file", {"x.001"}},
      {"the first piece is the input: nothing is written", input("x.001"), {"-b", "30000", "--prefix", "x", "x.001"}, 1,
       "Error in opening x.001: it is the input file", {}},
      // -C reads on past a piece's end and goes back to its last line end: its pieces are opened as
      // every way's are, and refused alike.
      {"a piece of -C is the input", input("x.002"), {"-C", "30000", "--prefix=x", "x.002"}, 1,
       "Error in opening x.002: it is the input file", {"x.001"}},
      {"a piece of -C is a symbolic link to a file elsewhere",
       linked_second_piece,
       {"-C", "30000", "--prefix=out", "data.txt"}, 1, "Error in opening out.002: it is a symbolic link", {"out.001"}},
      {"the first piece is a hard link to the input",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "data.txt");
         ASSERT_EQ(::link(d.file("data.txt").c_str(), d.file("p.001").c_str()), 0);
       },
       {"-b", "30000", "--prefix=p", "data.txt"}, 1, "Error in opening p.001: it is the input file", {}},
      {"a piece is a symbolic link to a file elsewhere",
       linked_second_piece,
       {"-b", "30000", "--prefix=out", "data.txt"}, 1, "Error in opening out.002: it is a symbolic link", {"out.001"}},
      {"a piece is a directory",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "data.txt");
         // With one line to a piece and four digits, out.0001 is the first name needed, so the
         // refusal leaves nothing behind.
         fs::create_directory(d.file("out.0001"));
       },
       {"-l", "1", "--digits=4", "--prefix=out", "data.txt"}, 1, "Error in opening out.0001: Is a directory", {}},
      {"a prefix in a directory that is not there",
       input("data.txt"), {"-b", "30000", "--prefix=none/out", "data.txt"}, 1,
       "--prefix=none/out: there is no directory none/", {}},
      {"a prefix that ends in a separator names a directory",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "data.txt");
         fs::create_directory(d.file("sub"));
       },
       {"-b", "30000", "--prefix=sub/", "data.txt"}, 1, "--prefix=sub/: names a directory", {}},
      {"two inputs would get the same pieces",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "a.txt");
         write_input(d, "b.txt");
       },
       {"-b", "30000", "--prefix=out", "a.txt", "b.txt"}, 1, "the prefix names the pieces of one input, and 2 inputs",
       {}},
      {"a pattern that matches two inputs",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "a.txt");
         write_input(d, "b.txt");
       },
       {"-b", "30000", "--prefix=out", "?.txt"}, 1, "and ?.txt matches 2 files", {}},
      {"a prefix whose first piece is the listing file of the batch",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "a.txt");
         // The listing would itself be the first piece, L.001. Here a line holds just a file name,
         // not the columns of a directory listing as in the other rows.
         d.write("L.001", "a.txt\r\n");
       },
       {"-b", "30000", "--prefix=L", "@L.001"}, 1, "@L.001 is a listing file of a batch", {}},
      {"a prefix with a directory part: the pieces, as typed, and their list go there and nowhere else",
       [](const TempDir& d, const TempDir&) {
         write_input(d, "data.txt");
         fs::create_directory(d.file("sub"));
       },
       {"-b", "100000", "--sums", "--prefix=sub/Part", "data.txt"}, 0, "",
       {"sub/Part.001", "sub/Part.002", "sub/Part.SHA256"}, "", {}, {}, {},
       [](const TempDir& d, const TempDir&) {
         EXPECT_TRUE(d.read("sub/Part.001") + d.read("sub/Part.002") == kInput);
         // The join writes "whole" into the watched directory. That is possible because `verify`
         // runs after the comparison of the snapshots.
         const Outcome join = run_program(program_path(), {"--join", "-v", "sub/Part.001", "whole"}, d.path());
         EXPECT_EQ(join.exit_status, 0) << join.errors;
         EXPECT_NE(join.output.find("every piece and the whole match sub/Part.SHA256"), std::string::npos) << join.output;
         EXPECT_TRUE(d.read("whole") == kInput);
       }},
  };
}

TEST(Hostile, APrefixNamesOnlyTheRunsOwnPieces) {
  for (const Case& c : prefix_cases()) check(c);
}

// A split of a file, then of the same file cut shorter: the join of the second split's pieces
// gives the shorter file, with the earlier list or without it, as the pieces joined in the order
// of their numbers do.
TEST(Hostile, AJoinAfterAShorterSplitGivesTheShorterInput) {
  for (const bool second_sums : {false, true}) {
    SCOPED_TRACE(second_sums ? "the second split writes its own list" : "the second split writes no list");
    TempDir dir;
    const std::string whole = pattern_bytes(30000, 7);
    dir.write("BIG.TXT", whole);
    const Outcome first = run_program(program_path(), {"-b", "10000", "--sums", "BIG.TXT"}, dir.path());
    ASSERT_EQ(first.exit_status, 0) << first.output;
    // The input shrinks from three pieces to two between the runs. BIG.003 is now out of date, and
    // a join that goes by the numbers would still take it and return 30000 bytes instead of 20000.
    dir.write("BIG.TXT", whole.substr(0, 20000));
    std::vector<std::string> again = {"-b", "10000", "BIG.TXT"};
    if (second_sums) again.insert(again.begin(), "--sums");
    const Outcome second = run_program(program_path(), again, dir.path());
    EXPECT_EQ(second.exit_status, 0) << second.output;
    EXPECT_EQ(testing::missing_in_options_form(second, "removed BIG.003, left by an earlier split\n"), "") << second.errors;

    const Outcome join = run_program(program_path(), {"--join", "BIG.001", "OUT"}, dir.path());
    EXPECT_EQ(join.exit_status, 0) << join.output;
    EXPECT_TRUE(dir.read("OUT") == whole.substr(0, 20000)) << join.output;
    EXPECT_FALSE(fs::exists(dir.file("BIG.003")));
    // The list is there exactly when the second split wrote one. Otherwise the one of the first
    // split must have gone, since it describes three pieces and a whole of 30000 bytes.
    EXPECT_EQ(fs::exists(dir.file("BIG.SHA256")), second_sums);
  }
}

// The Windows program under Wine, on the rows above that Wine can set before it: a piece name
// that is the input under another name or a hard link to it, a special file or a directory, a
// batch whose inputs share a base name or whose later input is an earlier one's piece or output,
// names that are one file, /d with an output that is no replacement, what an
// earlier split left, what holds a part file's name. A row whose set-up makes a symbolic link is
// left out, as Wine shows a link as the file it names.
TEST(WindowsProgram, PiecesNeverReachAFileThatIsNotOneOfThem) {
  const auto windows = testing::windows_program_command();
  if (!windows) GTEST_SKIP() << "set HEWCUT_WINDOWS_PROGRAM to the Windows program (and HEWCUT_WINE to Wine)";
  // The tables are called anew here, and their rows run unchanged; the last argument makes check()
  // pass over those whose set-up leaves a symbolic link. `windows` holds the command in full, so
  // each row starts the Windows program through it.
  for (const auto& cases : {piece_is_input_cases(), copied_and_empty_piece_cases(), no_regular_file_cases(),
                            batch_cases(), hard_linked_name_cases(), record_and_line_cases(), replacing_input_cases(),
                            leftover_cases(), part_file_cases()}) {
    for (const Case& c : cases) check(c, *windows, true);
  }
}

}  // namespace
}  // namespace hewcut
