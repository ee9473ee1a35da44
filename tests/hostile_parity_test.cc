// Hostile surroundings of the recovery pieces (--parity): what lies under a recovery piece's
// name before the split (a link, the input under another name, a directory, a FIFO, an input
// or the listing file of the batch) is never written through, emptied or waited on. The run
// says why in one line and ends with status 1; its pieces are whole, its list names only the
// recovery pieces it made, and every other file is as it was. A link under a recovery piece's
// part file's name is removed, never followed; a file of the batch there stays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

using Entries = std::map<std::string, std::string>;  // name -> what is there

// Every entry of the directory: a regular file's bytes, a link's target, or its kind.
Entries entries(const TempDir& dir) {
  Entries found;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) {
      found[name] = "(link to " + fs::read_symlink(e.path()).string() + ")";
    } else if (e.is_directory()) {
      found[name] = "(directory)";
    } else if (e.is_fifo()) {
      found[name] = "(fifo)";
    } else {
      found[name] = dir.read(name);
    }
  }
  return found;
}

TEST(HostileParity, WhatLiesUnderARecoveryPiecesNameIsLeftAlone) {
  struct Row {
    const char* what;
    std::function<void(const TempDir&)> lay;
    std::vector<std::string> args;
    std::string errors;
    std::vector<std::string> made;  // the recovery pieces the run made (and its list names)
    std::vector<std::string> gone = {};  // what the run removed (a link in a part file's place)
  };
  const Row rows[] = {
      {"a symbolic link to a file outside the pieces",
       [](const TempDir& dir) {
         dir.write("target", "the user's own");
         fs::create_symlink("target", dir.file("BIG.P01"));
       },
       {"-b", "3000", "--parity=1", "BIG.TXT"}, "hewcut: BIG.P01: it is a symbolic link\n", {}},
      {"a dangling link, under another case: nothing is made where it points",
       [](const TempDir& dir) { fs::create_symlink("nowhere", dir.file("big.p02")); },
       {"-b", "3000", "--parity=2", "BIG.TXT"}, "hewcut: BIG.P02: it is a symbolic link\n", {"BIG.P01"}},
      {"a hard link to the input", [](const TempDir& dir) { fs::create_hard_link(dir.file("BIG.TXT"), dir.file("BIG.P01")); },
       {"-b", "3000", "--parity=1", "BIG.TXT"}, "hewcut: BIG.P01: it is the input file\n", {}},
      {"a directory", [](const TempDir& dir) { fs::create_directory(dir.file("BIG.P02")); },
       {"-b", "3000", "--parity=2", "BIG.TXT"}, "hewcut: BIG.P02: Is a directory\n", {"BIG.P01"}},
      {"a FIFO, never waited on", [](const TempDir& dir) { ASSERT_EQ(mkfifo(dir.file("BIG.P01").c_str(), 0644), 0); },
       {"-b", "3000", "--parity=1", "BIG.TXT"}, "hewcut: BIG.P01: it is not a regular file\n", {}},
      {"a later input of the batch (its own run then meets the first input's pieces)",
       [](const TempDir& dir) { dir.write("BIG.P01", "another input"); },
       {"-b", "3000", "--parity=1", "BIG.TXT", "BIG.P01"},
       "hewcut: BIG.P01: it is an input of this batch\nhewcut: BIG.001: it is a piece of BIG.TXT\n", {}},
      {"the listing file", [](const TempDir& dir) { dir.write("BIG.P01", "BIG      TXT\n"); },
       {"-b", "3000", "--parity=1", "@BIG.P01"}, "hewcut: BIG.P01: it is the listing file\n", {}},
      // The recovery pieces' part files are made as the first piece is, and held to the end.
      {"a symbolic link where a recovery piece's part file goes: removed, its target untouched",
       [](const TempDir& dir) {
         dir.write("target", "the user's own");
         fs::create_symlink("target", dir.file(".BIG.P01.hewcut-part"));
       },
       {"-b", "3000", "--parity=1", "BIG.TXT"}, "", {"BIG.P01"}, {".BIG.P01.hewcut-part"}},
      {"the listing file under a recovery piece's part file's name: it stays, and the recovery piece is not made",
       [](const TempDir& dir) { dir.write(".BIG.P02.hewcut-part", "BIG      TXT\n"); },
       {"-b", "3000", "--parity=2", "@.BIG.P02.hewcut-part"},
       "hewcut: BIG.P02: its part file .BIG.P02.hewcut-part is in use (it is the listing file)\n", {"BIG.P01"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string input = pattern_bytes(9000, 12);
    dir.write("BIG.TXT", input);
    row.lay(dir);
    const Entries before = entries(dir);
    const Outcome run = run_program(program_path(), row.args, dir.path(), {}, {}, 10);
    EXPECT_EQ(run.exit_status, row.errors.empty() ? 0 : 1);
    EXPECT_EQ(run.errors, row.errors);
    // The pieces are whole, the list names them and the recovery pieces made, and nothing
    // else changed.
    EXPECT_EQ(dir.read("BIG.001") + dir.read("BIG.002") + dir.read("BIG.003"), input);
    std::set<std::string> listed;
    for (const std::string& line : testing::lines_of(dir.read("BIG.SHA256"))) listed.insert(line.substr(66));
    std::set<std::string> expected_listed{"BIG.001", "BIG.002", "BIG.003", "BIG.TXT"};
    expected_listed.insert(row.made.begin(), row.made.end());
    EXPECT_EQ(listed, expected_listed);
    Entries after = entries(dir);
    for (const char* name : {"BIG.001", "BIG.002", "BIG.003", "BIG.SHA256"}) after.erase(name);
    for (const std::string& name : row.made) EXPECT_EQ(after.erase(name), 1u) << name;
    Entries kept = before;
    for (const std::string& name : row.gone) EXPECT_EQ(kept.erase(name), 1u) << name;
    EXPECT_TRUE(after == kept) << "a file that is no piece of the run changed, appeared or went";
  }
}

}  // namespace
}  // namespace hewcut
