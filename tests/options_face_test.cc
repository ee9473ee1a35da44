// What the options form shows: nothing on standard output when a run succeeds, with -v the name
// of each piece once it is whole, and every failure as one line "hewcut: NAME: reason" on
// standard error with status 1. (The dialog's form keeps its transcript: the transcript tests.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/program_runs.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// A run that succeeds prints nothing on either stream, whatever the way of splitting, and for
// a batch announces none of its inputs (no byte 254, no banner, no echoed answer).
TEST(OptionsFace, SuccessIsQuiet) {
  const std::string data = pattern_bytes(30000, 3);
  const std::string text = testing::crlf_lines(2000, 5, 0, "#");
  const std::string listing = "A        TXT     30000 12-01-94   9:15a\r\nB        TXT     30000 12-01-94   9:15a\r\n";
  struct Case {
    const char* what;
    Args args;
    std::string keys = {};  // standard input
  };
  const Case cases[] = {
      {"-b", {"-b", "10000", "A.TXT"}},
      {"-n", {"-n", "3", "A.TXT"}},
      {"-l", {"-l", "500", "B.TXT"}},
      {"--at alone", {"--at=#", "--every=50", "B.TXT"}},
      {"-r with --every", {"-r", "100", "--every=50", "B.TXT"}},
      {"--sums", {"--sums", "-b", "10000", "A.TXT"}},
      {"a batch of two names", {"-b", "10000", "A.TXT", "B.TXT"}},
      {"a pattern", {"-b", "10000", "*.TXT"}},
      {"a listing file", {"-b", "10000", "@LIST"}},
      {"-q", {"-q", "-b", "10000", "A.TXT"}},
      {"-q wins over -v", {"-v", "--quiet", "-b", "10000", "A.TXT"}},
      {"short flags together, and a valued letter after them", {"-vqb", "10000", "A.TXT"}},
      {"short flags together, the value in the same argument", {"-qvb10000", "A.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("A.TXT", data);
    dir.write("B.TXT", text);
    dir.write("LIST", listing);
    const Outcome run = run_program(program_path(), c.args, dir.path(), c.keys);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(dir.exists("A.001") || dir.exists("B.001")) << "nothing was split";
  }
}

// One way a run fails: what is there, the command line, and all that standard error shows.
struct FailureCase {
  const char* what;
  std::function<void(const TempDir&)> set_up;
  Args args;
  std::string errors;
  std::vector<std::string> env = {};  // HEWCUT_FAULT runs the program with the fault hook
  bool needs_permissions = false;     // a row that a user who may read everything cannot run
};

// Every failure is one plain line on standard error, naming the file and the reason, with no
// bell, carriage return, statement frame or byte of the script; standard output stays empty;
// the status is 1; and a batch goes on with its other inputs.
TEST(OptionsFace, EachFailureIsOnePlainLine) {
  const std::string data = pattern_bytes(2500, 9);
  auto big = [&](const TempDir& d) { d.write("BIG.TXT", data); };
  const bool all_seeing = ::geteuid() == 0;
  const FailureCase cases[] = {
      {"a file not found", big, {"-b", "1000", "NOPE.TXT"}, "hewcut: NOPE.TXT: No such file or directory\n"},
      {"a directory", [](const TempDir& d) { fs::create_directory(d.file("D")); }, {"-b", "1000", "D"},
       "hewcut: D: Is a directory\n"},
      {"an input that cannot be read",
       [&](const TempDir& d) {
         d.write("RO.TXT", data);
         ::chmod(d.file("RO.TXT").c_str(), 0);
       },
       {"-b", "1000", "RO.TXT"}, "hewcut: RO.TXT: Permission denied\n", {}, true},
      {"a piece's directory that cannot be written",
       [&](const TempDir& d) {
         d.write("BIG.TXT", data);
         fs::create_directory(d.file("ro"));
         ::chmod(d.file("ro").c_str(), 0555);
       },
       {"-b", "1000", "--dir=ro", "BIG.TXT"}, "hewcut: ro/BIG.001: Permission denied\n", {}, true},
      {"a full disk", big, {"-b", "1000", "BIG.TXT"},
       "hewcut: injected fault write:1\nhewcut: BIG.001: No space left on device\n", {"HEWCUT_FAULT=write:1"}},
      {"a piece that would be the input", [&](const TempDir& d) { d.write("BIG.001", data); }, {"-b", "1000", "BIG.001"},
       "hewcut: BIG.001: it is the input file\n"},
      {"-n on a device", big, {"-n", "2", "NUL"}, "hewcut: NUL: -n divides a file's size, and this input is no file\n"},
      {"a listing file that names nothing", [](const TempDir& d) { d.write("EMPTY", " Volume in drive C\r\n"); },
       {"-b", "1000", "@EMPTY"}, "hewcut: EMPTY: names no file\n"},
      {"a listing file that is not there", big, {"-b", "1000", "@NOLIST"},
       "hewcut: NOLIST: No such file or directory\n"},
      {"a listing file that is a directory", [](const TempDir& d) { fs::create_directory(d.file("LD")); },
       {"-b", "1000", "@LD"}, "hewcut: LD: Is a directory\n"},
      // The number that does not fit is the reason, with no statement's text.
      {"more pieces than the names hold", [](const TempDir& d) { d.write("Z.TXT", std::string(100, '\n')); },
       {"-l", "1", "--digits=2", "Z.TXT"}, "hewcut: Z.TXT: No more than 99 pieces can be made: their numbers have 2 digits\n"},
      {"options that cannot go together", big, {"-b", "1", "-n", "2", "BIG.TXT"},
       "hewcut: -b and -n cannot be given together\n"},
      {"a size of another form", big, {"-b", "1.5M", "BIG.TXT"},
       "hewcut: -b 1.5M: a size is written in digits, with commas between thousands (10,000), and may end in K, M or "
       "G (1024, 1024^2, 1024^3 bytes; also KiB, MiB, GiB) or KB, MB or GB (1000, 1000^2, 1000^3 bytes)\n"},
      {"an unknown letter among short flags", big, {"-vx", "-b", "10", "BIG.TXT"},
       "hewcut: unknown option -x in -vx (hewcut --help lists the options)\n"},
      {"a flag twice in one argument", big, {"-vv", "-b", "10", "BIG.TXT"}, "hewcut: -v is given twice\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_permissions && all_seeing) continue;
    TempDir dir;
    c.set_up(dir);
    const bool fault = testing::sets_fault(c.env);
    const Outcome run =
        run_program(fault ? testing::faults_program_path() : program_path(), c.args, dir.path(), {}, c.env);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.errors);
  }

  // A batch goes on after an input that failed, and still ends with status 1.
  TempDir dir;
  big(dir);
  const Outcome run = run_program(program_path(), {"-b", "1000", "NOPE.TXT", "BIG.TXT"}, dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "hewcut: NOPE.TXT: No such file or directory\n");
  EXPECT_EQ(dir.read("BIG.003"), data.substr(2000));
}

// A failed read, wherever it comes: the read faults one after the other, each ending the run
// with one plain line (the program's own file is read first), up to the first read that the
// run does not make; a failed read of the input names it with the host's reason.
TEST(OptionsFace, AFailedReadNamesTheInput) {
  const std::string data = pattern_bytes(300000, 4);
  bool input_read_failed = false;
  for (int n = 1;; ++n) {
    const std::string fault = "read:" + std::to_string(n);
    SCOPED_TRACE(fault);
    TempDir dir;
    dir.write("BIG.TXT", data);
    const Outcome run =
        run_program(testing::faults_program_path(), {"-b", "100000", "BIG.TXT"}, dir.path(), {}, {"HEWCUT_FAULT=" + fault});
    EXPECT_EQ(run.output, "");
    if (run.errors.empty()) {
      EXPECT_EQ(run.exit_status, 0);
      break;
    }
    EXPECT_EQ(run.exit_status, 1);
    ASSERT_EQ(run.errors.rfind("hewcut: injected fault " + fault + "\n", 0), 0u) << run.errors;
    const std::string said = run.errors.substr(run.errors.find('\n') + 1);
    if (said == "hewcut: BIG.TXT: Input/output error\n") input_read_failed = true;
    // One plain line, whichever read it was: the program's own file read first.
    if (said != "hewcut: hewcut: Error reading pseudo-compiled code\n") {
      EXPECT_EQ(said.rfind("hewcut: BIG.TXT: ", 0), 0u) << said;
    }
    EXPECT_EQ(said.find_first_of("\r\a"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    ASSERT_LT(n, 50) << "the fault never stops being met";
  }
  EXPECT_TRUE(input_read_failed) << "no fault reached a read of the input";
}

// The input's bytes cut after every `lines` line feeds.
std::vector<std::string> by_lines(const std::string& text, size_t lines) {
  std::vector<std::string> parts(1);
  size_t in_part = 0;
  for (char c : text) {
    parts.back() += c;
    if (c == '\n' && ++in_part == lines) {
      parts.emplace_back();
      in_part = 0;
    }
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

// The input's bytes cut every `size` bytes.
std::vector<std::string> by_size(const std::string& data, size_t size) {
  std::vector<std::string> parts;
  for (size_t at = 0; at < data.size(); at += size) parts.push_back(data.substr(at, size));
  return parts;
}

// -v names each piece, as typed (the directory part as the user gave it), the moment it is
// whole: a reader that takes each line as it comes finds the piece in place with all its bytes.
// The pieces are large and go through the program (lines, or bytes that a checksum list is taken
// of), so that a name given before its piece is whole would be read while the piece is still
// being written.
TEST(OptionsFace, VerboseNamesEachPieceOnceItIsWhole) {
  const std::string text = testing::crlf_lines(400000, 3);
  const std::string data = pattern_bytes((40 << 20) + 1234, 11);
  struct Case {
    const char* what;
    Args args;
    const std::string& input;
    std::vector<std::string> parts;
    std::string prefix;  // of each name printed
  };
  const Case cases[] = {
      {"line pieces next to the input, in a directory as typed", {"-v", "-l", "100000", "./in/big.dat"}, text,
       by_lines(text, 100000), "in/BIG."},
      {"pieces into --dir, with a checksum list", {"--verbose", "--sums", "--dir=out", "-b", "8M", "in/big.dat"}, data,
       by_size(data, 8 << 20), "out/BIG."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.file("in"));
    fs::create_directory(dir.file("out"));
    dir.write("in/big.dat", c.input);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
      testing::exec_in_child(program_path(), c.args, {}, testing::kProgramTimeLimitSeconds);
    }
    ::close(out[1]);
    std::FILE* lines = ::fdopen(out[0], "r");
    ASSERT_NE(lines, nullptr);
    std::vector<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, lines) != nullptr) {
      std::string name(line);
      ASSERT_EQ(name.back(), '\n');
      name.pop_back();
      const size_t index = names.size();
      names.push_back(name);
      ASSERT_LT(index, c.parts.size()) << name;
      // Looked at at once, while the program goes on with the next piece.
      const std::string path = dir.file(name);
      ASSERT_TRUE(fs::exists(path)) << name << " named before it is in place";
      EXPECT_EQ(fs::file_size(path), c.parts[index].size()) << name << " named before it is whole";
      EXPECT_TRUE(testing::file_bytes(path) == c.parts[index]) << name << " holds other bytes";
    }
    std::fclose(lines);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> wanted;
    for (size_t n = 1; n <= c.parts.size(); ++n) wanted.push_back(testing::piece_name(c.prefix, static_cast<int>(n)));
    EXPECT_EQ(names, wanted) << "every piece once, in order, and nothing else";
  }
}

// The command line's own requests: -h and -V are --help and --version.
// Standard output that refuses the names of -v is a failure like any other: one plain line,
// status 1, and the pieces still whole.
TEST(OptionsFace, AStandardOutputThatRefusesIsOnePlainLine) {
  TempDir dir;
  const std::string data = pattern_bytes(30000, 5);
  dir.write("A.TXT", data);
  const Outcome run = run_program("/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", program_path(), "-v", "-b", "10000", "A.TXT"},
                                  dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, "hewcut: standard output: No space left on device\n");
  EXPECT_TRUE(dir.read("A.001") + dir.read("A.002") + dir.read("A.003") == data);
}

TEST(OptionsFace, ShortHelpAndVersion) {
  TempDir dir;
  const Outcome help = run_program(program_path(), {"--help"}, dir.path());
  const Outcome version = run_program(program_path(), {"--version"}, dir.path());
  ASSERT_EQ(help.exit_status, 0);
  ASSERT_EQ(version.exit_status, 0);
  ASSERT_EQ(version.output.rfind("hewcut ", 0), 0u);
  for (const auto& [option, long_form] : {std::pair<std::string, const Outcome*>{"-h", &help}, {"-V", &version}}) {
    SCOPED_TRACE(option);
    const Outcome run = run_program(program_path(), {option}, dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, long_form->output);
    EXPECT_EQ(run.errors, "");
  }
  EXPECT_TRUE(dir.list().empty());
}

}  // namespace
}  // namespace hewcut
