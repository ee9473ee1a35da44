// Putting the pieces back together as the README and hewcut(1) tell a user to: the command is
// taken from both, must be the same in both, and is run through the shell on more than 100
// pieces, where a pattern that holds only the pieces numbered below 100 would lose the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

std::string source_text(const std::string& relative) {
  std::ifstream in(std::string(HEWCUT_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The command in backquotes after the README's "Put the pieces back together".
std::string readme_command() {
  const std::string readme = source_text("README.md");
  const size_t sentence = readme.find("Put the pieces back together");
  if (sentence == std::string::npos) return "(no sentence on putting the pieces back together)";
  const size_t open = readme.find('`', sentence);
  const size_t close = readme.find('`', open + 1);
  if (open == std::string::npos || close == std::string::npos) return "(no command in backquotes)";
  return readme.substr(open + 1, close - open - 1);
}

// The first line of the manual's section on putting the pieces back together that starts with
// "cat ", as man shows it.
std::string manual_command() {
  const Outcome page = run_program("/bin/sh", {"-c", "man -l " + std::string(HEWCUT_SOURCE_DIR) + "/man/hewcut.1"}, "",
                                   {}, {"MANWIDTH=200", "LC_ALL=C", "MANPAGER=cat", "PAGER=cat"});
  std::istringstream lines(page.output);
  bool in_section = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("PUTTING PIECES BACK TOGETHER", 0) == 0) in_section = true;
    const size_t start = line.find_first_not_of(' ');
    if (in_section && start != std::string::npos && line.compare(start, 4, "cat ") == 0) {
      return line.substr(start, line.find_last_not_of(' ') + 1 - start);
    }
  }
  return "(no cat command in the manual's section)";
}

TEST(Reassembly, DocumentedCommandGivesBackTheInputFromMoreThanHundredPieces) {
  const std::string command = readme_command();
  if (run_program("/bin/sh", {"-c", "command -v man >/dev/null"}, "").exit_status == 0) {
    EXPECT_EQ(manual_command(), command);
  }
  TempDir dir;
  // 150 pieces of 1000 bytes, the last one short.
  const std::string input = pattern_bytes(149 * 1000 + 321);
  dir.write("BIG.TXT", input);
  const Outcome split = run_program(program_path(), {"BIG.TXT", "/ans=s,1000,n,,n"}, dir.path());
  ASSERT_EQ(split.exit_status, 0) << split.output;
  ASSERT_TRUE(dir.exists("BIG.150"));
  ASSERT_FALSE(dir.exists("BIG.151"));
  // The input goes, so that what the command writes is all that can be compared.
  ASSERT_EQ(std::remove(dir.file("BIG.TXT").c_str()), 0);
  // Another file of the same base name that is no piece stays out of it.
  dir.write("BIG.BAK", "not a piece");

  const Outcome joined = run_program("/bin/sh", {"-c", command}, dir.path());
  ASSERT_EQ(joined.exit_status, 0) << command << "\n" << joined.output;
  ASSERT_TRUE(dir.exists("BIG.TXT")) << command;
  // Compared whole, reported by size: the input is too long to print.
  const std::string back = dir.read("BIG.TXT");
  EXPECT_TRUE(back == input) << command << " gave " << back.size() << " bytes of " << input.size();
}

}  // namespace
}  // namespace hewcut
