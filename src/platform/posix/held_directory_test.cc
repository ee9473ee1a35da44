#include "platform/posix/held_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/names.h"
#include "platform/temporary.h"
#include "tests/harness.h"

namespace hewcut::platform {
namespace {

using hewcut::testing::TempDir;

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A run writes in d/out; then out is renamed away and a link to another directory put in its
// place. Each later step of the run fails, saying so, and nothing appears in, changes in or
// goes from the directory the link leads to; what the step began in the first directory is
// removed again.
TEST(HeldDirectory, AStepAfterTheDirectoryWasSwappedForALinkFailsAndTouchesNothingThere) {
  struct Case {
    const char* reason;
    // The step, given the path of a file in out; true when it went through.
    std::function<bool(const std::string&)> step;
  } cases[] = {
      {"a part file made", [](const std::string& p) { return make_part_beside(p).has_value(); }},
      {"a join's temporary file made", [](const std::string& p) { return make_temporary_beside(p).has_value(); }},
      {"a file opened for writing",
       [](const std::string& p) {
         const int fd = open_file(p, OpenMode::kWriteCreate);
         if (fd >= 0) close_file(fd);
         return fd >= 0;
       }},
      {"a file deleted", [](const std::string& p) { return delete_file(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    std::filesystem::create_directories(dir.file("out"));
    std::filesystem::create_directories(dir.file("other"));
    dir.write("other/LF.002", "theirs");
    // The first piece: the directory is held from here on.
    const std::optional<int> first = make_part_beside(dir.file("out/LF.001"));
    ASSERT_TRUE(first.has_value()) << last_error();
    ASSERT_TRUE(close_file(*first));
    ASSERT_TRUE(put_temporary_in_place(dir.file("out/LF.001"), true, Durability::kNameOnly)) << last_error();
    ASSERT_EQ(::rename(dir.file("out").c_str(), dir.file("moved").c_str()), 0);
    ASSERT_EQ(::symlink("other", dir.file("out").c_str()), 0);

    EXPECT_FALSE(c.step(dir.file("out/LF.002")));
    EXPECT_EQ(last_error(), "the directory " + dir.file("out") + " was replaced while the run wrote in it");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"moved", "other", "out"}));
    EXPECT_EQ(entries(dir.file("other")), std::vector<std::string>{"LF.002"});
    EXPECT_EQ(dir.read("other/LF.002"), "theirs");
    EXPECT_EQ(entries(dir.file("moved")), std::vector<std::string>{"LF.001"});
    forget_directories();
  }
}

// A file made before the swap is not put in place through the link: the rename fails, the
// file goes, and the directory the link leads to keeps its file of that name.
TEST(HeldDirectory, AFileMadeBeforeTheSwapIsNotPutInPlaceThroughTheLink) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("out"));
  std::filesystem::create_directories(dir.file("other"));
  dir.write("other/LF.001", "theirs");
  const std::optional<int> part = make_part_beside(dir.file("out/LF.001"));
  ASSERT_TRUE(part.has_value()) << last_error();
  ASSERT_TRUE(write_file(*part, "piece", 5));
  ASSERT_TRUE(close_file(*part));
  ASSERT_EQ(::rename(dir.file("out").c_str(), dir.file("moved").c_str()), 0);
  ASSERT_EQ(::symlink("other", dir.file("out").c_str()), 0);
  EXPECT_FALSE(put_temporary_in_place(dir.file("out/LF.001"), true, Durability::kNameSynced));
  EXPECT_EQ(last_error(), "the directory " + dir.file("out") + " was replaced while the run wrote in it");
  EXPECT_EQ(dir.read("other/LF.001"), "theirs");
  EXPECT_EQ(entries(dir.file("other")), std::vector<std::string>{"LF.001"});
  EXPECT_TRUE(entries(dir.file("moved")).empty());
  forget_directories();
}

// A relative directory is the one of that name where the process is at the moment: after a
// change of working directory (and at the next run) the same name is another directory, held
// anew, not one that was replaced.
TEST(HeldDirectory, ARelativeDirectoryFollowsTheWorkingDirectory) {
  TempDir one;
  TempDir two;
  const std::filesystem::path before = std::filesystem::current_path();
  for (const TempDir* d : {&one, &two}) {
    std::filesystem::current_path(d->path());
    const std::optional<int> part = make_part_beside("LF.001");
    ASSERT_TRUE(part.has_value()) << last_error();
    ASSERT_TRUE(close_file(*part));
    EXPECT_TRUE(put_temporary_in_place("LF.001", false, Durability::kNameSynced)) << last_error();
  }
  std::filesystem::current_path(before);
  forget_directories();
  EXPECT_EQ(one.list(), std::vector<std::string>{"LF.001"});
  EXPECT_EQ(two.list(), std::vector<std::string>{"LF.001"});
}

}  // namespace
}  // namespace hewcut::platform
