// The program as its users start it: the command line, the files it selects, one run per
// file, the output names, /d, and the messages and exit statuses of the batch. Each case runs
// a built program in a fresh directory and compares what it printed and every file left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/program_runs.h"

namespace hewcut::testing {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // path below the directory -> contents

// A script that shows the run's user arguments 1 to 10, each in brackets, on one line, and
// writes "from <user argument 1>" into the run's output file.
constexpr const char kShowArguments[] =
    "DefineFields 300\n"
    "GetUserArgument 1,1\nPrint \"[\\0,1,\"]\\0\n"
    "GetUserArgument 2,1\nPrint \"[\\0,1,\"]\\0\n"
    "GetUserArgument 3,1\nPrint \"[\\0,1,\"]\\0\n"
    "GetUserArgument 4,1\nPrint \"[\\0,1,\"]\\0\n"
    "GetUserArgument 5,1\nPrint \"[\\0,1,\"]\\0\n"
    "GetUserArgument 6,1\nPrint \"[\\0,1,\"]\\0\n"
    "GetUserArgument 7,1\nPrint \"[\\0,1,\"]\\0\n"
    "GetUserArgument 8,1\nPrint \"[\\0,1,\"]\\0\n"
    "GetUserArgument 9,1\nPrint \"[\\0,1,\"]\\0\n"
    "GetUserArgument 10,1\nPrint \"[\\0,1,\"]\\0\n"
    "Print \"\\n\\0\n"
    "GetUserArgument 1,1\n"
    "WriteText \"from \\0,1\n"
    "Stop\n";

// The line kShowArguments prints for the given user arguments (the rest empty).
std::string arguments_line(const std::vector<std::string>& user_args) {
  std::string line;
  // There are as many brackets as kShowArguments prints, so a missing argument must show as "[]":
  // {"NUL"} gives "[NUL]" and nine empty pairs. Entries past the tenth are dropped, so a row
  // cannot expect an eleventh.
  for (size_t i = 0; i < 10; ++i) line += "[" + (i < user_args.size() ? user_args[i] : std::string()) + "]";
  return line + "\n";
}

// A script whose runs tell the first from the later ones by a counter, and that leaves a
// subroutine active at the end of its first run: the second run returns from it. A second
// loading of the image would clear the call stack and make that return fail.
constexpr const char kCountRuns[] =
    "     IfCounter 1>\"0\\0,@1\n"
    "     Increment 1\n"
    "     Print \"first\\n\\0\n"
    "     Gosub @2\n"
    "2:   Stop\n"
    "1:   Print \"again\\n\\0\n"
    "     Return\n";

// A std::string and not a literal, so that rows can write "File not found: *.DAT" + kBell +
// "\r\n"; two literals cannot be joined with +.
const std::string kBell = "\a";

// Builds a program from the engine and a script in the notation, in its own directory.
class ProgramMaker {
 public:
  // Writes the script to <name>.hws, has the encoder join it with the engine, and returns the path
  // of the program made. A second call with the same name writes over the first one's source and
  // names the same program, so each program of a maker needs its own name. The engine is a
  // parameter so that the same script can also run on the engine that injects faults.
  std::string make(const std::string& name, const std::string& script, const std::string& engine = engine_path()) {
    const std::string source = tools_.file(name + ".hws");
    tools_.write(name + ".hws", script);
    const std::string program = tools_.file(name);
    Outcome encoded = run_program(HEWCUT_ENCODER_PATH, {source, engine, program}, tools_.path());
    // ASSERT_EQ cannot stand in a function that returns a value, so a failed encoding is only
    // recorded here and the path is returned all the same. The cases that run the program then
    // fail as well; this message, with the encoder's output, is the one to read first.
    EXPECT_EQ(encoded.exit_status, 0) << "encoding " << name << ": " << encoded.output;
    return program;
  }

 private:
  // Holds sources and programs apart from the directory that check() makes for each case, so that
  // snapshot() lists only the case's own files.
  TempDir tools_;
};

// Lays out a case's files in the notation that snapshot() gives back: "sub/" is an empty
// directory, "sub/X.TXT" a file with its directories. This is why a row can use one Files value
// both as its start and as its expected end.
void write_files(const TempDir& dir, const Files& files) {
  for (const auto& [path, contents] : files) {
    fs::path full = fs::path(dir.path()) / path;
    // back() needs a path that is not empty, so no key of a Files map may be "".
    if (path.back() == '/') {
      fs::create_directories(full);
      continue;
    }
    // An ofstream creates no directories: for "c/DATA/BIG" the directories c and c/DATA must be
    // there first.
    fs::create_directories(full.parent_path());
    // The stream is a temporary that is closed at the end of this statement, so the contents are
    // written out before the program under test starts.
    std::ofstream(full, std::ios::binary) << contents;
  }
}

// Every file below the directory with its contents; a directory that holds nothing is listed
// as its name with a trailing '/'.
Files snapshot(const TempDir& dir) {
  // The map sorts by path, so the order in which the host lists a directory has no effect on the
  // comparison.
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    std::string path = fs::relative(entry.path(), dir.path()).string();
    if (entry.is_directory()) {
      // A directory with something in it gets no entry of its own, since the paths below it
      // already show it. Once a run puts BIG.OUT into the empty "d/TMP/", the entry "d/TMP/" gives
      // way to "d/TMP/BIG.OUT", and the expected files must say so.
      if (fs::is_empty(entry.path())) files[path + "/"] = "";
      continue;
    }
    // Read as binary, as the files were written, so that contents are compared byte for byte.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    files[path] = text.str();
  }
  return files;
}

// "{dir}" in an environment entry stands for the case's directory.
std::vector<std::string> with_directory(const std::vector<std::string>& env, const std::string& dir) {
  std::vector<std::string> out;
  // A copy, not a reference: the entry is changed below while the row's own list stays as it is.
  for (std::string e : env) {
    // The 5 is the length of "{dir}". With the directory /tmp/x, "HEWCUT_DRIVE_C={dir}/c" becomes
    // "HEWCUT_DRIVE_C=/tmp/x/c". The search starts again at the front after each replacement, so a
    // directory whose own path held "{dir}" would keep the loop from ending.
    for (size_t at = e.find("{dir}"); at != std::string::npos; at = e.find("{dir}")) e.replace(at, 5, dir);
    out.push_back(e);
  }
  return out;
}

// One row of the tables below. Rows are filled in by position, so a row that sets the environment
// must also write the exit status before it, even when that is 0.
struct DriverCase {
  const char* title;
  std::vector<std::string> args;
  Files before;
  std::string output;  // as the program writes it; compared as it reaches the console
  // The whole tree after the run, not just the files of interest: a file left over, missing or
  // changed fails the case. The inputs must therefore be listed here too.
  Files after;
  int exit_status = 0;
  std::vector<std::string> env = {};
};

// Runs one row in a directory of its own, which is also the program's working directory, so
// relative names in the arguments lead to the row's files. The checks do not stop at the first
// difference: a wrong status still shows the output and the files that came with it.
void check(const std::string& program, const DriverCase& c) {
  SCOPED_TRACE(c.title);
  TempDir dir;
  write_files(dir, c.before);
  // The empty braces are the standard input: these runs are given no answers to read.
  Outcome outcome = run_program(program, c.args, dir.path(), {}, with_directory(c.env, dir.path()));
  EXPECT_EQ(outcome.exit_status, c.exit_status);
  EXPECT_EQ(outcome.output, on_console(c.output));
  EXPECT_EQ(snapshot(dir), c.after);
}

// The usual input. A row that names it both before and after says that the run changed nothing and
// left no output file.
const Files kBig = {{"BIG.TXT", "line one\n"}};

// The rows rest on the positions of the user arguments: 1 is the input, 2 the output argument, and
// an /ans= switch is also handed over as 3. So {"BIG.TXT", "/ans=s,10"} prints
// "[BIG.TXT][/ans=s,10][/ans=s,10]" and seven empty pairs.
TEST(DriverTest, CommandLineGivesTheRunItsInputOutputAndUserArguments) {
  ProgramMaker maker;
  const std::string program = maker.make("show", kShowArguments);
  // Used for both directory and file, this gives an input path of 70 + 1 + 70 + 4 = 145
  // characters, which must come through uncut in the printed argument and in the output's name.
  const std::string long_name(70, 'n');
  const DriverCase kCases[] = {
      {"no arguments: the null device is the input", {}, {}, arguments_line({"NUL"}), {}},
      {"a lone /ans= switch stays out of the input and is user argument 3",
       {"/ans=s,10"}, kBig, arguments_line({"NUL", "", "/ans=s,10"}), kBig},
      {"input and /ans= second: user argument 2 as typed and user argument 3",
       {"BIG.TXT", "/ans=s,10"}, kBig, arguments_line({"BIG.TXT", "/ans=s,10", "/ans=s,10"}), kBig},
      {"input, output argument and /ans= third",
       {"BIG.TXT", "OUT", "/ans=s,10"}, kBig, arguments_line({"BIG.TXT", "OUT", "/ans=s,10"}),
       {{"BIG.TXT", "line one\n"}, {"BIG.OUT", "from BIG.TXT"}}},
      {"a special first argument before /ans= is not scanned: its /d does nothing",
       {"/d", "/ans=s,10"}, kBig, arguments_line({"NUL", "/ans=s,10", "/ans=s,10"}), kBig},
      {"a special first argument and a name second: the name is the output argument (of the input NUL, a file)",
       {"/ans=s,10", "OUT"}, kBig, arguments_line({"NUL", "OUT"}),
       {{"BIG.TXT", "line one\n"}, {"NUL.OUT", "from NUL"}}},
      {"more than eight further arguments: user argument 10 is the last",
       {"BIG.TXT", "OUT", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12"}, kBig,
       arguments_line({"BIG.TXT", "OUT", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}),
       {{"BIG.TXT", "line one\n"}, {"BIG.OUT", "from BIG.TXT"}}},
      {"a leading ./ is not handed to the script", {"./BIG.TXT", "OUT"}, kBig, arguments_line({"BIG.TXT", "OUT"}),
       {{"BIG.TXT", "line one\n"}, {"BIG.OUT", "from BIG.TXT"}}},
      {"a long name in a long directory",
       {long_name + "/" + long_name + ".TXT", "OUT"}, {{long_name + "/" + long_name + ".TXT", "x"}},
       arguments_line({long_name + "/" + long_name + ".TXT", "OUT"}),
       {{long_name + "/" + long_name + ".TXT", "x"},
        {long_name + "/" + long_name + ".OUT", "from " + long_name + "/" + long_name + ".TXT"}}},
  };
  for (const DriverCase& c : kCases) check(program, c);
}

// With the input BIG.TXT, OUT takes the place of the extension and gives BIG.OUT, while CONFIG and
// nul.txt are taken as whole file names. The rows whose output cannot be opened or would be the
// input expect the error alone, without the line of arguments: the refusal must come before the
// script starts, when the input has not yet been opened for writing.
TEST(DriverTest, OutputNamesAndTheOutputDirectory) {
  ProgramMaker maker;
  const std::string program = maker.make("show", kShowArguments);
  const DriverCase kCases[] = {
      {"the default output argument is the null device", {"BIG.TXT"}, kBig, arguments_line({"BIG.TXT"}), kBig},
      {"the output argument replaces the extension", {"BIG.TXT", "OUT"}, kBig, arguments_line({"BIG.TXT", "OUT"}),
       {{"BIG.TXT", "line one\n"}, {"BIG.OUT", "from BIG.TXT"}}},
      {"a name without extension gets one, on a drive",
       {"C:\\DATA\\BIG", "001"}, {{"c/DATA/BIG", "x"}}, arguments_line({"C:\\DATA\\BIG", "001"}),
       {{"c/DATA/BIG", "x"}, {"c/DATA/BIG.001", "from C:\\DATA\\BIG"}}, 0, {"HEWCUT_DRIVE_C={dir}/c"}},
      {"/o with a drive alone",
       {"C:\\DATA\\BIG.TXT", "OUT", "/oA:"}, {{"c/DATA/BIG.TXT", "x"}, {"a/", ""}},
       arguments_line({"C:\\DATA\\BIG.TXT", "OUT"}), {{"c/DATA/BIG.TXT", "x"}, {"a/BIG.OUT", "from C:\\DATA\\BIG.TXT"}},
       0, {"HEWCUT_DRIVE_C={dir}/c", "HEWCUT_DRIVE_A={dir}/a"}},
      {"/O in upper case with a directory on a drive",
       {"C:\\DATA\\BIG.TXT", "OUT", "/OD:\\TMP"}, {{"c/DATA/BIG.TXT", "x"}, {"d/TMP/", ""}},
       arguments_line({"C:\\DATA\\BIG.TXT", "OUT"}),
       {{"c/DATA/BIG.TXT", "x"}, {"d/TMP/BIG.OUT", "from C:\\DATA\\BIG.TXT"}}, 0,
       {"HEWCUT_DRIVE_C={dir}/c", "HEWCUT_DRIVE_D={dir}/d"}},
      {"an output argument that is no device and no extension", {"BIG.TXT", "CONFIG"}, kBig,
       arguments_line({"BIG.TXT", "CONFIG"}), {{"BIG.TXT", "line one\n"}, {"CONFIG", "from BIG.TXT"}}},
      {"an argument that only begins with a device name is a file of that name", {"BIG.TXT", "nul.txt"}, kBig,
       arguments_line({"BIG.TXT", "nul.txt"}), {{"BIG.TXT", "line one\n"}, {"nul.txt", "from BIG.TXT"}}},
      {"the device name alone opens the device", {"BIG.TXT", "Nul"}, kBig, arguments_line({"BIG.TXT", "Nul"}), kBig},
      {"a dot in a directory is no extension", {"V1.0/BIG", "OUT"}, {{"V1.0/BIG", "x"}},
       arguments_line({"V1.0/BIG", "OUT"}), {{"V1.0/BIG", "x"}, {"V1.0/BIG.OUT", "from V1.0/BIG"}}},
      {"an output that cannot be opened skips the file", {"BIG.TXT", "OUT", "/onodir"}, kBig,
       "Error in opening nodir/BIG.OUT: No such file or directory\r\n", kBig, 1},
      {"an output that would be the input itself is refused, and the input is kept whole",
       {"BIG.TXT", "TXT"}, kBig, "Error in opening BIG.TXT: it is the input file\r\n", kBig, 1},
      {"... also when it differs from the input only in case", {"big.txt", "txt"}, kBig,
       "Error in opening BIG.txt: it is the input file\r\n", kBig, 1},
      {"... and when the output directory names the input's own by another path", {"BIG.TXT", "TXT", "/oC:"}, kBig,
       "Error in opening C:BIG.TXT: it is the input file\r\n", kBig, 1, {"HEWCUT_DRIVE_C={dir}"}},
  };
  for (const DriverCase& c : kCases) check(program, c);
}

// The script writes "from BIG.TXT" to its output, so the contents of BIG.TXT afterwards tell
// whether it was replaced. Wherever the input is kept although /d was given, the status must be 1.
// The two sync rows differ in what is left: a failure at the first leaves both files, at the
// second only BIG.TXT with the new contents.
TEST(DriverTest, ReplacingTheInputNeverLosesIt) {
  ProgramMaker maker;
  const std::string program = maker.make("show", kShowArguments);
  const DriverCase kCases[] = {
      {"/D in upper case: the output file takes the input's name", {"BIG.TXT", "OUT", "/D"}, kBig,
       arguments_line({"BIG.TXT", "OUT"}), {{"BIG.TXT", "from BIG.TXT"}}},
      {"/d with an output in another directory", {"BIG.TXT", "OUT", "/d", "/osub"}, {{"BIG.TXT", "x"}, {"sub/", ""}},
       arguments_line({"BIG.TXT", "OUT"}), {{"BIG.TXT", "from BIG.TXT"}, {"sub/", ""}}},
      {"/d with the null device as output keeps the input", {"BIG.TXT", "/d"}, kBig,
       arguments_line({"BIG.TXT", "/d"}) + "Input kept: BIG.TXT is not replaced by the device NUL\r\n", kBig, 1},
      // The output's data goes to the disk before it takes the input's name, and the name after.
      {"/d whose output cannot be written out to the disk keeps the input, and says why", {"BIG.TXT", "OUT", "/d"},
       kBig,
       arguments_line({"BIG.TXT", "OUT"}) + "Input kept: BIG.TXT could not be replaced by BIG.OUT: Input/output error\r\n",
       {{"BIG.TXT", "line one\n"}, {"BIG.OUT", "from BIG.TXT"}}, 1, {"HEWCUT_FAULT=sync:1"}},
      {"/d whose new name cannot be written out to the disk says so, the output in the input's place",
       {"BIG.TXT", "OUT", "/d"}, kBig,
       arguments_line({"BIG.TXT", "OUT"}) + "\r\nError in writing BIG.TXT: Input/output error\r\n",
       {{"BIG.TXT", "from BIG.TXT"}}, 1, {"HEWCUT_FAULT=sync:2"}},
  };
  // The rows that inject a fault run the same script on the engine with the hook.
  const std::string with_hook = maker.make("show-faults", kShowArguments, testing::faults_engine_path());
  // Only rows that set a fault use the engine with the hook; the others test the ordinary engine.
  for (const DriverCase& c : kCases) check(testing::sets_fault(c.env) ? with_hook : program, c);

  // A script that removes its own output leaves nothing to replace the input with.
  check(maker.make("unlink", "DeleteFile \"BIG.OUT\\0\nStop\n"),
        {"/d with an output that is gone after the run keeps the input", {"BIG.TXT", "OUT", "/d"}, kBig,
         "Input kept: BIG.TXT could not be replaced by BIG.OUT\r\n", kBig, 1});
}

TEST(DriverTest, PatternsAndListFilesSelectTheInputs) {
  ProgramMaker maker;
  const std::string program = maker.make("show", kShowArguments);
  // The names are chosen for their order and kind. Sorted by byte value, capitals come before
  // small letters, so the runs must go B.TXT, C.LOG, a.txt. D.TXT is a directory that "*.*"
  // matches by name, and no run may be made for it.
  const Files two = {{"B.TXT", "b"}, {"a.txt", "a"}, {"C.LOG", "c"}, {"D.TXT/", ""}};
  // Only the BIG, SUBDIR and README lines may start runs; the heading lines, the blank line, the
  // two dot entries and the totals must be passed over. Name and extension stand in separate
  // columns and are joined by a dot, so an entry without extension comes out as "README." and must
  // still find the file README.
  const std::string listing =
      " Volume in drive C has no label\r\n"
      " Directory of C:\\DATA\r\n"
      "\r\n"
      ".            <DIR>     12-01-94   9:15a\r\n"
      "..           <DIR>     12-01-94   9:15a\r\n"
      "BIG      TXT         9 12-01-94   9:15a\r\n"
      "SUBDIR       <DIR>     12-01-94   9:15a\r\n"
      "README             3 12-01-94   9:15a\r\n"
      "        4 file(s)         12 bytes\r\n";
  const Files listed = {{"LIST", listing}, {"BIG.TXT", "line one\n"}, {"README", "abc"}, {"SUBDIR/", ""}};
  // A file is announced by the byte FE, a space and its name. The space also ends the escape in
  // the literal: without it the B of "\xFE B.TXT" would be read as one more hex digit.
  const DriverCase kCases[] = {
      {"a wildcard pattern announces every file, in sorted order, once; the outputs are not taken",
       {"*.*", "OUT"}, two,
       "\xFE B.TXT\n" + arguments_line({"B.TXT", "OUT"}) + "\xFE C.LOG\n" + arguments_line({"C.LOG", "OUT"}) +
           "\xFE a.txt\n" + arguments_line({"a.txt", "OUT"}),
       {{"B.TXT", "b"}, {"B.OUT", "from B.TXT"}, {"a.txt", "a"}, {"a.OUT", "from a.txt"}, {"C.LOG", "c"},
        {"C.OUT", "from C.LOG"}, {"D.TXT/", ""}}},
      {"a pattern with a directory hands each run the directory and the found name", {"sub/?.txt"},
       {{"sub/X.TXT", "x"}, {"sub/YY.TXT", "y"}}, "\xFE sub/X.TXT\n" + arguments_line({"sub/X.TXT"}),
       {{"sub/X.TXT", "x"}, {"sub/YY.TXT", "y"}}},
      {"a name without wildcards is not announced and is found in any case", {"big.txt"}, kBig,
       arguments_line({"BIG.TXT"}), kBig},
      {"a name without wildcards selects one file even where another differs only in case", {"big.txt"},
       {{"BIG.TXT", "upper"}, {"big.txt", "lower"}}, arguments_line({"big.txt"}),
       {{"BIG.TXT", "upper"}, {"big.txt", "lower"}}},
      {"a pattern that matches nothing: status 1", {"*.DAT"}, two, "File not found: *.DAT" + kBell + "\r\n", two, 1},
      {"a missing file: status 1", {"MISSING.TXT", "OUT"}, kBig, "File not found: MISSING.TXT" + kBell + "\r\n", kBig,
       1},
      {"a list file made like a directory listing: entries only, a name without extension, and a "
       "directory that no run can open (status 1, the batch goes on)",
       {"@LIST"}, listed,
       "\xFE BIG.TXT\n" + arguments_line({"BIG.TXT"}) + "\xFE SUBDIR.\nFile not found: SUBDIR." + kBell +
           "\r\n\xFE README.\n" + arguments_line({"README."}),
       listed, 1},
      {"a missing list file: status 1", {"@NOLIST"}, kBig, "Can't open up NOLIST\r\n", kBig, 1},
  };
  for (const DriverCase& c : kCases) check(program, c);
}

// How kCountRuns goes through a batch: the first run finds counter 1 at 0, raises it, prints
// "first" and stops inside the subroutine. The second finds it at 1, prints "again" and returns to
// the line after the Gosub, which stops. The third prints "again" too, but the one call has been
// used up, so its return is the fatal error.
TEST(DriverTest, StateCarriesOverFromRunToRunAndAFatalErrorEndsTheBatch) {
  ProgramMaker maker;
  const std::string program = maker.make("count", kCountRuns);
  // The script writes no text, so the output files are empty and show only which runs were begun:
  // C.OUT is there because the output is opened before the script runs, and no D.OUT may appear
  // because the batch has ended.
  const DriverCase kCases[] = {
      {"two files: the second run sees the first run's counter and subroutine", {"*.TXT"},
       {{"A.TXT", "a"}, {"B.TXT", "b"}}, "\xFE A.TXT\nfirst\n\xFE B.TXT\nagain\n", {{"A.TXT", "a"}, {"B.TXT", "b"}}},
      {"a third run returns without a call: status 1, and the batch ends there", {"*.TXT", "OUT"},
       {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"D.TXT", "d"}},
       "\xFE A.TXT\nfirst\n\xFE B.TXT\nagain\n\xFE C.TXT\nagain\n\r\nSubroutine RETURN not associated with call\r\n",
       {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"D.TXT", "d"}, {"A.OUT", ""}, {"B.OUT", ""}, {"C.OUT", ""}},
       1},
  };
  for (const DriverCase& c : kCases) check(program, c);
}

TEST(DriverTest, TheSplittingProgramAnswersWithItsUsage) {
  // Both command lines name no input file. The vector type is spelled out for each because a
  // range-for cannot deduce an element type from bare nested braces.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"/ans=s,10"}}) {
    TempDir dir;
    Outcome outcome = run_program(program_path(), args, dir.path());
    EXPECT_EQ(outcome.exit_status, 1);  // nothing was split
    EXPECT_NE(outcome.output.find(on_console("usage:\n")), std::string::npos) << outcome.output;
    EXPECT_TRUE(dir.list().empty());
  }
}

// The 25 bytes are cut in tens, into pieces of 10, 10 and 5 bytes, so BIG.002 holds "abcdefghij".
// The pieces take their name from big.txt in capitals, without the "./".
TEST(DriverTest, TheSplittingProgramTakesTheBaseNameWithoutTheCurrentDirectory) {
  TempDir dir;
  dir.write("big.txt", "0123456789abcdefghijKLMNO");
  Outcome outcome = run_program(program_path(), {"./big.txt", "/ans=s,10,n,,n"}, dir.path());
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  // The full list also shows that the input is still there and that no fourth piece or work file
  // was left.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"BIG.001", "BIG.002", "BIG.003", "big.txt"}));
  EXPECT_EQ(dir.read("BIG.002"), "abcdefghij");
}

}  // namespace
}  // namespace hewcut::testing
