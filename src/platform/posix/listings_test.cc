// Names looked up ignoring case through the listings kept: after every change made to the
// directory (entries made, removed, renamed in, out and over, linked; the directory itself
// replaced; a forked child's changes), a lookup finds what a listing made then finds.
#include "platform/posix/listings.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/name_parts.h"
#include "tests/harness.h"

namespace hewcut::platform {
namespace {

using testing::TempDir;

// The same lookup by a listing made now.
std::optional<std::string> listed(const std::string& dir, const std::string& name) {
  // The order readdir gives is not fixed, so the smallest matching spelling is kept: of a.txt and
  // A.txt it is A.txt, as capitals sort first.
  std::optional<std::string> best;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return best;
  while (dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    // Equal lengths are settled first, which keeps the index within both strings.
    bool same = entry.size() == name.size();
    for (size_t i = 0; same && i < entry.size(); ++i) same = fold(entry[i]) == fold(name[i]);
    if (same && (!best || entry < *best)) best = entry;
  }
  ::closedir(d);
  return best;
}

// Names that are absent are asked for too, so an entry kept after it went shows up as well as one
// that was missed.
void expect_as_listed(const std::string& dir, const std::string& why) {
  for (const char* name : {"A.TXT", "b.txt", "C.Txt", "d", "LINK", "moved", "x.001"}) {
    EXPECT_EQ(entry_ignoring_case(dir, name), listed(dir, name)) << why << ": " << name;
  }
}

TEST(Listings, ALookupFindsWhatTheDirectoryHoldsNow) {
  TempDir dir;
  TempDir other;
  const std::string d = dir.path();
  namespace fs = std::filesystem;
  // The steps run in order on one directory, each starting from what the last one left, and the
  // kept listing is not dropped between them.
  const struct {
    const char* why;
    std::function<void()> change;
  } steps[] = {
      {"nothing there", [] {}},
      {"made", [&] { dir.write("a.txt", "1"); }},
      {"a second spelling, first in sorted order", [&] { dir.write("A.txt", "2"); }},
      {"the first spelling removed", [&] { fs::remove(dir.file("A.txt")); }},
      {"renamed within", [&] { fs::rename(dir.file("a.txt"), dir.file("B.TXT")); }},
      {"renamed over another entry", [&] {
         // Two changes before one lookup: c.txt is made, then B.TXT takes its place. Afterwards
         // c.txt must still be found and B.TXT must not.
         dir.write("c.txt", "3");
         fs::rename(dir.file("B.TXT"), dir.file("c.txt"));
       }},
      {"moved in from another directory", [&] {
         other.write("MOVED", "4");
         fs::rename(other.file("MOVED"), dir.file("MOVED"));
       }},
      {"moved out to another directory", [&] { fs::rename(dir.file("MOVED"), other.file("MOVED")); }},
      {"a directory made", [&] { fs::create_directory(dir.file("D")); }},
      {"a hard link and a symbolic one", [&] {
         fs::create_hard_link(dir.file("c.txt"), dir.file("x.001"));
         fs::create_symlink(dir.file("c.txt"), dir.file("link"));
       }},
      {"a child made by fork makes an entry", [&] {
         const pid_t child = ::fork();
         if (child == 0) {
           // This lookup makes the child list and watch the directory for itself before the file
           // exists, so the later one has to learn of a.TXT from the child's own notes.
           entry_ignoring_case(d, "A.TXT");
           std::FILE* f = std::fopen(dir.file("a.TXT").c_str(), "w");
           if (f != nullptr) std::fclose(f);
           // The result leaves as the exit status, because a failed expectation in the child would
           // not reach the parent. With _exit the child neither goes on with the remaining steps
           // nor runs exit handlers inherited from the parent.
           const bool found = entry_ignoring_case(d, "A.TXT") == std::optional<std::string>("a.TXT");
           ::_exit(found ? 0 : 1);
         }
         int status = 0;
         ::waitpid(child, &status, 0);
         EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not find its own entry";
       }},
  };
  for (const auto& step : steps) {
    step.change();
    expect_as_listed(d, step.why);
  }
  // The directory itself replaced by another of the same name.
  fs::remove_all(d);
  // The path is the same but the directory is new: c.txt and the other old entries must not be
  // found, even if the file system gives it the old inode number.
  fs::create_directory(d);
  dir.write("a.txt", "5");
  expect_as_listed(d, "the directory replaced");
}

TEST(Listings, RandomChangesAmongManyLookups) {
  TempDir dir;
  const std::string d = dir.path();
  // The fixed seed gives the same changes in each run, so a failing round can be reproduced.
  std::mt19937 rng(11);
  // Nearly all come in pairs that differ only in case, so changes often leave two spellings side
  // by side or remove one of them.
  const char* names[] = {"a.txt", "A.TXT", "b.txt", "B.txt", "c.txt", "C.Txt", "d", "D", "x.001", "X.001", "moved"};
  for (int round = 0; round < 400; ++round) {
    const std::string name = names[rng() % std::size(names)];
    const std::string to = names[rng() % std::size(names)];
    // Removing or renaming a name that is not there is part of the mix: the error is dropped
    // instead of thrown, and the lookups must still agree.
    std::error_code ignored;
    switch (rng() % 3) {
      case 0: dir.write(name, "x"); break;
      case 1: std::filesystem::remove(dir.file(name), ignored); break;
      default: std::filesystem::rename(dir.file(name), dir.file(to), ignored); break;
    }
    expect_as_listed(d, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace hewcut::platform
