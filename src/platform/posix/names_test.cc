/*
 * Checks how names written with either separator, in any case or on a drive letter are led to real
 * paths, and how files are then found, identified, renamed, replaced and deleted by them. The
 * tests with files build a small tree in a TempDir and ask for it in other spellings. host_path
 * does the mapping on which the other functions rely, so its rules show again in their results.
 * Several tests need a file system that tells case apart, since names differing only in case stand
 * side by side.
 */
#include "platform/names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "tests/harness.h"

namespace hewcut::platform {
namespace {

using hewcut::testing::TempDir;

// No file is made here: the answer comes from the text of the name, whether or not such a path
// exists.
TEST(DeviceNames, OnlyTheBareNameInAnyCase) {
  struct Case {
    const char* name;
    bool device;
    const char* why;
  } cases[] = {
      {"nul", true, "the name alone"},
      {"NUL", true, "in any case"},
      {"Aux", true, "each of the four"},
      {"nul.", true, "a trailing dot is dropped from any name"},
      {"Nul.txt", false, "with an extension it is a user's file"},
      {"con.log", false, "... whichever device it begins with"},
      {"aux.c", false, "... and however short the extension"},
      {"C:\\DIR\\con", false, "in a directory it is a file there"},
      {"a/b/PRN", false, "... with either separator"},
      {"C:NUL", false, "on a drive it is a file in the drive's directory"},
      {"NULL", false, "a longer name"},
      {"nu", false, "a shorter one"},
      {"NUL\\file", false, "a directory named like a device"},
      {"BIG.NUL", false, "the device name as an extension"},
      {"", false, "no name"},
  };
  for (const Case& c : cases) EXPECT_EQ(is_device_name(c.name), c.device) << c.name << ": " << c.why;
}

// Names that begin like a device are ordinary files: they are found, opened at their own
// path, and a file can be made under them.
TEST(DeviceNames, NamesThatOnlyBeginLikeADeviceAreFiles) {
  TempDir dir;
  dir.write("nul.txt", "n");
  dir.write("con.log", "c");
  dir.write("AUX.C", "a");
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  dir.write("sub/nul", "d");
  const std::string root = dir.path() + "/";
  using Names = std::vector<std::string>;
  EXPECT_EQ(host_path(root + "nul.txt"), std::optional<std::string>(root + "nul.txt"));
  EXPECT_EQ(host_path(root + "CON.LOG"), std::optional<std::string>(root + "con.log"));
  EXPECT_EQ(host_path(root + "aux.c"), std::optional<std::string>(root + "AUX.C"));
  // Each component is looked up in turn: SUB becomes sub, then NUL becomes nul inside it. The
  // device check sees the whole name, which has a directory in it, and so does not apply.
  EXPECT_EQ(host_path(root + "SUB\\NUL"), std::optional<std::string>(root + "sub/nul"));
  EXPECT_EQ(host_path(root + "prn.new"), std::optional<std::string>(root + "prn.new"));  // a file to be made
  for (const char* name : {"nul.txt", "con.log", "aux.c", "sub/nul"}) {
    EXPECT_TRUE(path_is_regular_file(root + name)) << name;
  }
  EXPECT_EQ(find_files(root + "NUL.TXT"), Names{"nul.txt"});
  // Capitals sort before small letters, which puts AUX.C first. The directory sub is left out
  // because only ordinary files are listed.
  EXPECT_EQ(find_files(root + "*.*"), (Names{"AUX.C", "con.log", "nul.txt"}));
  EXPECT_EQ(find_files(root + "sub/NUL"), Names{"nul"});
  // The name must match in full apart from case, so con.log does not answer for con.
  EXPECT_EQ(find_files(root + "con"), Names{});  // no file of that name there
  EXPECT_FALSE(regular_file("nul").has_value());
  ASSERT_TRUE(regular_file(root + "nul.txt").has_value());
  // The identity is made of device and inode numbers, so two spellings of one file compare equal.
  EXPECT_EQ(regular_file(root + "nul.txt")->identity, regular_file(root + "NUL.TXT")->identity);
}

TEST(HostPath, SeparatorsCaseAndTrailingDot) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0755), 0);
  dir.write("data/big.txt", "x");
  dir.write("data/NOEXT", "y");
  const std::string root = dir.path();
  // In the last row nothing exists below the root, so both components stay as given and only the
  // separators change.
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {root + "\\DATA\\BIG.TXT", root + "/data/big.txt"},  // existing entries found in any case
      {root + "/data/big.txt", root + "/data/big.txt"},
      {root + "\\Data/noext.", root + "/data/NOEXT"},        // trailing dot dropped
      {root + "\\DATA\\New.File", root + "/data/New.File"},  // a new file keeps its name
      {root + "\\MISSING\\X", root + "/MISSING/X"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> path = host_path(c.name);
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(*path, c.path) << c.name;
  }
  // A bare device name is settled before any directory is searched. PRN and AUX have no
  // counterpart on this host and give no path at all.
  EXPECT_EQ(host_path("nul"), std::optional<std::string>("/dev/null"));
  EXPECT_EQ(host_path("Con"), std::optional<std::string>("/dev/tty"));
  EXPECT_FALSE(host_path("PRN"));
  EXPECT_FALSE(host_path("aux"));
  EXPECT_FALSE(host_path(""));
}

TEST(HostPath, DrivesMapThroughTheEnvironment) {
  TempDir dir;
  dir.write("PIECE.001", "z");
  ::setenv("HEWCUT_DRIVE_Q", dir.path().c_str(), 1);
  ::unsetenv("HEWCUT_DRIVE_R");
  // With no separator after the colon one is put in, so q:piece.001 and Q:\piece.001 are both
  // looked up as /piece.001 below the drive's directory, where PIECE.001 matches.
  EXPECT_EQ(host_path("q:piece.001"), std::optional<std::string>(dir.path() + "/PIECE.001"));
  EXPECT_EQ(host_path("Q:\\piece.001"), std::optional<std::string>(dir.path() + "/PIECE.001"));
  // A drive with no setting gives no path; the name does not fall back to the current directory.
  EXPECT_FALSE(host_path("R:\\PIECE.001"));
  EXPECT_TRUE(path_is_regular_file("Q:PIECE.001"));
  EXPECT_FALSE(path_is_regular_file("R:PIECE.001"));
  ::unsetenv("HEWCUT_DRIVE_Q");
}

TEST(FindFiles, OrdinaryFilesOnlySortedAnyCase) {
  TempDir dir;
  for (const char* name : {"b.txt", "A.TXT", "c.dat", ".hidden.txt", "NOEXT"}) dir.write(name, "1");
  // This directory and the pipe below fit *.TXT by name, so only the check of their kind keeps
  // them out of the lists.
  ASSERT_EQ(::mkdir(dir.file("sub.txt").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.txt").c_str(), 0644), 0);
  const std::string root = dir.path() + "\\";
  using Names = std::vector<std::string>;
  EXPECT_EQ(find_files(root + "*.TXT"), (Names{"A.TXT", "b.txt"}));
  EXPECT_EQ(find_files(root + "?.t*"), (Names{"A.TXT", "b.txt"}));
  // The pattern *.* takes in NOEXT too, though that name has no dot.
  EXPECT_EQ(find_files(root + "*.*"), (Names{"A.TXT", "NOEXT", "b.txt", "c.dat"}));
  // Without wildcards the name goes through host_path, which drops the dot and finds the entry;
  // the result is the entry's own spelling, not the one asked for.
  EXPECT_EQ(find_files(root + "noext."), (Names{"NOEXT"}));
  EXPECT_EQ(find_files(root + ".hidden.txt"), (Names{".hidden.txt"}));  // named, a hidden file is found
  EXPECT_EQ(find_files(root + ".*"), Names{});                          // a pattern never lists one
  EXPECT_EQ(find_files(root + "sub.txt"), Names{});   // a directory is no file
  EXPECT_EQ(find_files(root + "pipe.txt"), Names{});  // nor a special file
  EXPECT_EQ(find_files("NUL"), (Names{"NUL"}));  // a device is found by its name
  EXPECT_EQ(find_files(root + "NUL"), Names{});   // in a directory the name is a file's
  // A directory that cannot be opened gives an empty list, the same as one with no match.
  EXPECT_EQ(find_files(root + "missing\\*.*"), Names{});
}

// A name without wildcards names one file, where the directory has several that differ
// only in case.
TEST(FindFiles, NameWithoutWildcardsFindsOneFile) {
  TempDir dir;
  dir.write("big.txt", "lower");
  dir.write("BIG.TXT", "upper");
  const std::string root = dir.path() + "/";
  using Names = std::vector<std::string>;
  // The exact spelling is tried before any search ignoring case, so each of the two files can
  // still be reached by its own name.
  EXPECT_EQ(find_files(root + "big.txt"), Names{"big.txt"});
  EXPECT_EQ(find_files(root + "BIG.TXT"), Names{"BIG.TXT"});
  EXPECT_EQ(find_files(root + "Big.Txt"), Names{"BIG.TXT"});  // the first in sorted order
  // A wildcard goes through the whole directory instead, and so lists both.
  EXPECT_EQ(find_files(root + "b?g.txt"), (Names{"BIG.TXT", "big.txt"}));
}

TEST(RegularFile, TheFileNotTheSpelling) {
  TempDir dir;
  dir.write("A.TXT", "a");
  dir.write("B.TXT", "bb");
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(dir.file("A.TXT").c_str(), dir.file("sub/LINK").c_str()), 0);
  const std::optional<RegularFile> a = regular_file(dir.file("A.TXT"));
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->size, 1);
  // The .. stays in the path for the kernel to follow, so this path differs as text from the first
  // one while leading to the same inode.
  ASSERT_TRUE(regular_file(dir.file("sub/../a.txt")).has_value());
  EXPECT_EQ(regular_file(dir.file("sub/../a.txt"))->identity, a->identity);  // another spelling
  EXPECT_NE(regular_file(dir.file("B.TXT"))->identity, a->identity);
  EXPECT_FALSE(regular_file(dir.file("sub\\link")).has_value());  // a link is no regular file itself
  EXPECT_FALSE(regular_file(dir.file("MISSING")).has_value());
  EXPECT_FALSE(regular_file(dir.file("sub")).has_value());
}

// The steps depend on each other: a becomes c, c replaces b, and b is deleted, which leaves the
// directory empty at the end.
TEST(FileChanges, RenameNeverOverwritesReplaceDoes) {
  TempDir dir;
  dir.write("a", "A");
  dir.write("b", "B");
  // The target B is led to the existing b, so the rename is refused before anything moves.
  EXPECT_FALSE(rename_file(dir.file("a"), dir.file("B")));  // b exists, in another case
  EXPECT_EQ(dir.read("a"), "A");
  EXPECT_TRUE(rename_file(dir.file("A"), dir.file("c")));
  EXPECT_EQ(dir.read("c"), "A");
  // kDone means that the directory was synced after the rename as well; had only that last sync
  // failed, the result would be kNotWrittenOut with the file already replaced.
  EXPECT_EQ(replace_file(dir.file("C"), dir.file("b")), Replacement::kDone);
  EXPECT_EQ(dir.read("b"), "A");
  EXPECT_FALSE(dir.exists("c"));
  // A device as the target is refused before the source is opened, so b is still there for the
  // delete that follows.
  EXPECT_EQ(replace_file(dir.file("b"), "nul"), Replacement::kRefused);
  EXPECT_TRUE(delete_file(dir.file("B")));
  // With b gone, B matches no entry and stays as given, and removing it fails.
  EXPECT_FALSE(delete_file(dir.file("B")));
  EXPECT_FALSE(delete_file("nul"));
  EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

}  // namespace
}  // namespace hewcut::platform
