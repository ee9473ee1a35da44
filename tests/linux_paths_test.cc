// The program named and started as Linux users do: inputs by absolute, parent-directory and
// hidden names, names that begin with characters the command line once took for switches,
// long paths; the exit status of a batch that could not split everything it was given; and
// --help and --version.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut::testing {
namespace {

const std::string kInput = pattern_bytes(50000, 31);
const std::string kSize = "/ans=s,20000,n,,n";

void make_dirs(const TempDir& dir, const std::string& path) {
  std::string at;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    at += (at.empty() ? "" : "/") + path.substr(start, slash - start);
    ::mkdir(dir.file(at).c_str(), 0755);
    start = slash + 1;
  }
}

// Where the input is, how it is named from where the program starts, and where its three
// pieces must be.
struct PathCase {
  const char* why;
  std::string input;   // below the case's directory
  std::string cwd;     // below the case's directory, "" for the directory itself
  std::string named;   // the first argument; "{dir}" stands for the case's directory
  std::string pieces;  // the pieces' path below the case's directory, without the number
  std::string shown;   // how the " --> " lines name them, without the number
};

// A directory whose absolute path begins with "/o" or "/d", which must never be taken for
// the /o or /d switch: made under /opt or /dev/shm where this machine lets the test write.
std::string directory_at_top(const char* parent) {
  std::string pattern = std::string(parent) + "/hewcut-paths-XXXXXX";
  if (::access(parent, W_OK) != 0 || ::mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

TEST(LinuxPaths, TheInputIsNamedAsOnLinuxAndThePiecesGoNextToIt) {
  const std::string long_dir = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
  const PathCase kCases[] = {
      {"an absolute path", "data/big.log", "", "{dir}/data/big.log", "data/BIG.", "{dir}/data/BIG."},
      {"a parent-directory path", "big.log", "sub", "../big.log", "BIG.", "../BIG."},
      {"a leading ./ is dropped from what is shown", "big.log", "", "./big.log", "BIG.", "BIG."},
      {"a hidden file: cut at its next dot", ".hidden", "", ".hidden", ".HIDDEN.", ".HIDDEN."},
      {"a hidden file without another dot, under ./", ".profile.d/.cfg", "", "./.profile.d/.cfg", ".profile.d/.CFG.",
       ".profile.d/.CFG."},
      {"a name that begins with a bracket and holds a blank", "[2024] x.log", "", "[2024] x.log", "[2024] X.",
       "[2024] X."},
      {"names that begin with + or ,", "+plus.txt", "", "+plus.txt", "+PLUS.", "+PLUS."},
      {"a dot in a directory", "v1.0/big.txt", "", "v1.0/big.txt", "v1.0/BIG.", "v1.0/BIG."},
      {"a path of more than 300 characters", long_dir + "/big.log", "", long_dir + "/big.log", long_dir + "/BIG.",
       long_dir + "/BIG."},
  };
  for (const PathCase& c : kCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const size_t slash = c.input.rfind('/');
    if (slash != std::string::npos) make_dirs(dir, c.input.substr(0, slash));
    if (!c.cwd.empty()) make_dirs(dir, c.cwd);
    dir.write(c.input, kInput);
    auto expand = [&](std::string text) {
      if (text.rfind("{dir}", 0) == 0) text = dir.path() + text.substr(5);
      return text;
    };
    const Outcome outcome =
        run_program(program_path(), {expand(c.named), kSize}, c.cwd.empty() ? dir.path() : dir.file(c.cwd));
    EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
    for (int i = 1; i <= 3; ++i) {
      const std::string number = "00" + std::to_string(i);
      EXPECT_TRUE(dir.exists(c.pieces + number)) << c.pieces + number;
      EXPECT_NE(outcome.output.find(on_console(" --> " + expand(c.shown) + number + "\n")), std::string::npos)
          << outcome.output;
    }
    if (dir.exists(c.pieces + "001")) {
      EXPECT_EQ(dir.read(c.pieces + "001"), kInput.substr(0, 20000));
    }
  }
}

TEST(LinuxPaths, AbsolutePathsThatBeginLikeTheSwitchesAreNames) {
  for (const char* parent : {"/opt", "/dev/shm"}) {
    SCOPED_TRACE(parent);
    const std::string top = directory_at_top(parent);
    if (top.empty()) {
      std::printf("(no directory can be made under %s here: that row is not run)\n", parent);
      continue;
    }
    const std::string input = top + "/big.log";
    FILE* f = std::fopen(input.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kInput.data(), 1, kInput.size(), f);
    std::fclose(f);
    TempDir cwd;
    const Outcome outcome = run_program(program_path(), {input, kSize}, cwd.path());
    EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find(on_console(" --> " + top + "/BIG.003\n")), std::string::npos) << outcome.output;
    EXPECT_TRUE(cwd.list().empty());
    std::filesystem::remove_all(top);
  }
}

// Status 0 means every input the command line named was split.
TEST(LinuxPaths, TheExitStatusSaysWhetherEverythingNamedWasSplit) {
  struct StatusCase {
    const char* why;
    std::function<void(const TempDir&)> set_up;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  auto good = [](const TempDir& d) { d.write("A.TXT", kInput); };
  const StatusCase kCases[] = {
      {"a missing file alone", good, {"MISSING.TXT", kSize}, 1, "File not found: MISSING.TXT\a"},
      {"a directory", [](const TempDir& d) { ASSERT_EQ(::mkdir(d.file("dir").c_str(), 0755), 0); }, {"dir", kSize},
       1, "Error in opening dir: Is a directory\n"},
      {"a dangling link",
       [](const TempDir& d) { ASSERT_EQ(::symlink("nowhere", d.file("link").c_str()), 0); }, {"link", kSize}, 1,
       "File not found: link\a"},
      {"a pattern that matches nothing", good, {"*.DAT", kSize}, 1, "File not found: *.DAT\a"},
      {"a list naming a missing file and a good one: the good one is split",
       [](const TempDir& d) {
         d.write("A.TXT", kInput);
         d.write("LIST", "A        TXT     50000 12-01-94   9:15a\r\nGONE     TXT     50000 12-01-94   9:15a\r\n");
       },
       {"@LIST", kSize}, 1, "File not found: GONE.TXT\a"},
      {"a list naming no file at all", [](const TempDir& d) { d.write("LIST", " Volume in drive C is X\r\n"); },
       {"@LIST", kSize}, 1, ""},
      {"a list file that cannot be opened", good, {"@NOLIST", kSize}, 1, "Can't open up NOLIST"},
      {"no input named: the usage", good, {kSize}, 1, "usage:"},
      {"every named input split", good, {"A.TXT", kSize}, 0, " --> A.003"},
  };
  for (const StatusCase& c : kCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    c.set_up(dir);
    const Outcome outcome = run_program(program_path(), c.args, dir.path());
    EXPECT_EQ(outcome.exit_status, c.status) << outcome.output;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
  }
  // In the list case the good file was split all the same.
  TempDir dir;
  dir.write("A.TXT", kInput);
  dir.write("LIST", "GONE     TXT     50000 12-01-94   9:15a\r\nA        TXT     50000 12-01-94   9:15a\r\n");
  EXPECT_EQ(run_program(program_path(), {"@LIST", kSize}, dir.path()).exit_status, 1);
  EXPECT_EQ(dir.read("A.003"), kInput.substr(40000));
}

TEST(LinuxPaths, HelpAndVersionDoNothingElse) {
  std::string version;
  {
    FILE* f = std::fopen(HEWCUT_SOURCE_DIR "/CMakeLists.txt", "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      const std::string text = line;
      const size_t at = text.find("project(hewcut VERSION ");
      if (at != std::string::npos) version = text.substr(at + 23, text.find(' ', at + 23) - (at + 23));
    }
    std::fclose(f);
  }
  ASSERT_FALSE(version.empty());
  struct Request {
    std::vector<std::string> args;
    std::string output;  // the whole of it, or "" for the usage text with the manual's line
  };
  const Request kRequests[] = {
      {{"--version"}, on_console("hewcut " + version + "\n")},
      {{"BIG.TXT", "/ans=s,10,n,,n", "--version"}, on_console("hewcut " + version + "\n")},
      {{"--help"}, ""},
      {{"BIG.TXT", "--help", "/d"}, ""},
  };
  for (const Request& r : kRequests) {
    SCOPED_TRACE(r.args.back());
    TempDir dir;
    dir.write("BIG.TXT", kInput);
    const Outcome outcome = run_program(program_path(), r.args, dir.path());
    EXPECT_EQ(outcome.exit_status, 0);
    if (!r.output.empty()) {
      EXPECT_EQ(outcome.output, r.output);
    } else {
      EXPECT_NE(outcome.output.find(on_console("usage:\n")), std::string::npos) << outcome.output;
      EXPECT_NE(outcome.output.find(on_console("The manual: man hewcut\n")), std::string::npos) << outcome.output;
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BIG.TXT"});  // nothing split
  }
  // After "--" a file named --help is split; so is ./--help.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--", "--help", kSize}, std::vector<std::string>{"./--help", kSize}}) {
    TempDir dir;
    dir.write("--help", kInput);
    const Outcome outcome = run_program(program_path(), args, dir.path());
    EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
    EXPECT_TRUE(dir.exists("--HELP.003")) << outcome.output;
  }
}

}  // namespace
}  // namespace hewcut::testing
