// Hostile surroundings of a run: another run at the same time in the same directory, a user's
// own files and links where the program keeps its work file, a temporary directory that cannot
// be written, a failure or a break in the middle of a run, and listing files that are huge,
// endless in one line, or that name themselves or a piece. What must hold after each: the exit
// status, the message, every file that is not a piece as it was, and nothing left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "terminal_run.h"

namespace hewcut {
namespace {

namespace fs = std::filesystem;

using testing::crlf_lines;
using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;
using testing::TerminalRun;

using Files = std::map<std::string, std::string>;

// The answers that split in record mode: records of 100 bytes, 120 to a piece with CR LF after
// each (12240 bytes), no 7-bit conversion, the current drive, no pause.
const char kRecordAnswers[] = "l\nf\n100\nn\n120\ny\ny\n\nn\n";

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

Files files_below(const std::string& dir) { return testing::regular_files_below(dir); }

// The entries of a directory (none when it is missing): what a run left in its temporary
// directory.
std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The pieces among the files below a directory, by their name alone (pieces land in the
// working directory or beside their input, and a test here does not depend on which): every
// file whose name begins with `base` and is not in `others`. A name found twice is reported.
Files pieces_named(const Files& files, const std::string& base, const Files& others) {
  Files pieces;
  for (const auto& [path, bytes] : files) {
    if (others.count(path)) continue;
    const std::string name = fs::path(path).filename().string();
    if (name.compare(0, base.size(), base) != 0) continue;
    EXPECT_EQ(pieces.count(name), 0u) << name << " twice";
    pieces[name] = bytes;
  }
  return pieces;
}

// A program started without waiting for it: standard input from a file, standard output into
// a file, in a directory, with environment entries added.
class Started {
 public:
  Started(const std::vector<std::string>& args, const std::string& cwd, const std::string& input_path,
          const std::string& output_path, const std::vector<std::string>& env = {}) {
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open(input_path.c_str(), O_RDONLY);
      const int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
      testing::exec_in_child(program_path(), args, env, 60);
    }
    EXPECT_GT(pid_, 0) << "fork failed";
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  ~Started() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Waits for the end: the exit status (-1 after a signal).
  int wait() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -2;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// ---------------------------------------------------------------------------------------------
// The record mode's work file.

// Two record-mode runs at once in one working directory, their inputs in two directories of
// their own, many times over: each run gets the pieces of its own input, as it gets them alone.
TEST(HostileFiles, TwoRecordRunsAtOnceInOneDirectoryKeepTheirOwnWork) {
  TempDir dir;
  TempDir side;
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  const Files inputs = {{"a/ALPHA.TXT", crlf_lines(500, 3, 3)}, {"b/BETA.TXT", crlf_lines(500, 4, 4)}};
  for (const auto& [name, bytes] : inputs) write_file(dir.file(name), bytes);
  write_file(side.file("answers"), kRecordAnswers);

  // Each run alone gives the pieces to expect.
  Files alone[2];
  const char* kInputs[2] = {"a/ALPHA.TXT", "b/BETA.TXT"};
  const char* kBases[2] = {"ALPHA.", "BETA."};
  for (int i = 0; i < 2; ++i) {
    Started run({kInputs[i]}, dir.path(), side.file("answers"), side.file("out"));
    ASSERT_EQ(run.wait(), 0) << testing::file_bytes(side.file("out"));
    alone[i] = pieces_named(files_below(dir.path()), kBases[i], inputs);
    ASSERT_GE(alone[i].size(), 2u);
    for (const auto& [path, bytes] : files_below(dir.path())) {
      if (!inputs.count(path)) fs::remove(dir.file(path));
    }
  }

  constexpr int kPairs = 50;
  for (int pair = 0; pair < kPairs; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    Started first({kInputs[0]}, dir.path(), side.file("answers"), side.file("out0"));
    Started second({kInputs[1]}, dir.path(), side.file("answers"), side.file("out1"));
    ASSERT_EQ(first.wait(), 0) << testing::file_bytes(side.file("out0"));
    ASSERT_EQ(second.wait(), 0) << testing::file_bytes(side.file("out1"));
    const Files after = files_below(dir.path());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(pieces_named(after, kBases[i], inputs) == alone[i]) << kInputs[i];
    for (const auto& [path, bytes] : inputs) ASSERT_TRUE(after.at(path) == bytes) << path;
    for (const auto& [path, bytes] : after) {
      if (!inputs.count(path)) fs::remove(dir.file(path));
    }
    ASSERT_EQ(entries_of(dir.path()), (std::vector<std::string>{"a", "b"})) << "a file other than a piece";
  }
}

// A user's file of the work file's name, or a link of that name, in the working directory:
// the record-mode run splits as always and leaves the file, the link and the link's target (or
// its absence) as they were.
TEST(HostileFiles, AUsersFileOrLinkNamedLikeTheWorkFileIsLeftAlone) {
  const std::string input = crlf_lines(400, 5, 5);
  struct Row {
    const char* reason;
    std::function<void(const TempDir& dir, const TempDir& elsewhere)> set_up;
  };
  const Row kRows[] = {
      {"a regular file", [](const TempDir& dir, const TempDir&) { write_file(dir.file("-.-"), "the user's own\n"); }},
      {"a symbolic link to a file elsewhere",
       [](const TempDir& dir, const TempDir& elsewhere) {
         write_file(elsewhere.file("target"), "the link's target\n");
         ASSERT_EQ(::symlink(elsewhere.file("target").c_str(), dir.file("-.-").c_str()), 0);
       }},
      {"a symbolic link to a missing file, which must not be made",
       [](const TempDir& dir, const TempDir& elsewhere) {
         ASSERT_EQ(::symlink(elsewhere.file("missing").c_str(), dir.file("-.-").c_str()), 0);
       }},
  };
  Files reference;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.reason);
    TempDir dir;
    TempDir elsewhere;
    TempDir scratch;
    dir.write("BIG.TXT", input);
    row.set_up(dir, elsewhere);
    struct stat link_before;
    ASSERT_EQ(::lstat(dir.file("-.-").c_str(), &link_before), 0);
    const Files elsewhere_before = files_below(elsewhere.path());
    const std::string own_before = S_ISLNK(link_before.st_mode) ? "" : dir.read("-.-");

    const Outcome outcome = run_program(program_path(), {"BIG.TXT"}, dir.path(), kRecordAnswers, {"TMPDIR=" + scratch.path()});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
    const Files pieces = pieces_named(files_below(dir.path()), "BIG.", {{"BIG.TXT", ""}, {"-.-", ""}});
    EXPECT_GE(pieces.size(), 2u);
    if (reference.empty()) reference = pieces;
    EXPECT_TRUE(pieces == reference) << "the pieces differ from those of the first row";
    EXPECT_EQ(dir.read("BIG.TXT"), input);

    struct stat link_after;
    ASSERT_EQ(::lstat(dir.file("-.-").c_str(), &link_after), 0) << "-.- is gone";
    EXPECT_EQ(link_after.st_ino, link_before.st_ino) << "-.- was replaced";
    EXPECT_EQ(link_after.st_mode, link_before.st_mode);
    if (!S_ISLNK(link_after.st_mode)) {
      EXPECT_EQ(dir.read("-.-"), own_before);
    }
    EXPECT_TRUE(files_below(elsewhere.path()) == elsewhere_before) << "the link's target changed or was made";
    EXPECT_TRUE(entries_of(scratch.path()).empty()) << "the run left its work file behind";
  }
}

// The work file cannot be made: the run ends with status 1 and a message naming it and, where
// its directory could not be made, the temporary directory and the system's reason; it makes
// no piece, and leaves no file of that name in the working directory.
TEST(HostileFiles, AWorkFileThatCannotBeMadeEndsTheRun) {
  const std::string input = crlf_lines(400, 6, 6);
  struct Row {
    const char* reason;
    std::function<std::string(const TempDir& elsewhere)> temporary_directory;
    std::string says_after_directory;  // the message, after "...made in TMPDIR <directory>"; or whole
  };
  const std::string kCannot = "Error in opening the work file: its directory cannot be made in TMPDIR ";
  const Row kRows[] = {
      {"a temporary directory that does not exist", [](const TempDir& e) { return e.file("missing"); },
       ": No such file or directory"},
      {"a temporary directory that is a file",
       [](const TempDir& e) {
         write_file(e.file("plain"), "not a directory\n");
         return e.file("plain");
       },
       ": Not a directory"},
      {"a temporary directory whose name is longer than any path", [](const TempDir& e) { return e.path() + "/" + std::string(5000, 'd'); },
       "Error in opening the work file: File name too long"},
      // Run as another user than root (below), for whom no mode bit is a bar.
      {"a temporary directory that the user may not write in",
       [](const TempDir& e) {
         std::filesystem::create_directory(e.file("locked"));
         std::filesystem::permissions(e.file("locked"), std::filesystem::perms(0555));
         return e.file("locked");
       },
       ": Permission denied"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.reason);
    TempDir dir;
    TempDir elsewhere;
    dir.write("BIG.TXT", input);
    const std::string tmpdir = row.temporary_directory(elsewhere);
    const Files elsewhere_before = files_below(elsewhere.path());
    Outcome outcome;
    if (std::string(row.reason).find("may not write") != std::string::npos && ::geteuid() == 0) {
      // Root writes in any directory: the run is made as the unprivileged user nobody, who may
      // read the input and write beside it.
      for (const std::string& path : {dir.path(), elsewhere.path()}) {
        std::filesystem::permissions(path, std::filesystem::perms(0777));
      }
      std::filesystem::permissions(dir.file("BIG.TXT"), std::filesystem::perms(0644));
      outcome = run_program("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program_path(), "BIG.TXT"},
                            dir.path(), kRecordAnswers, {"TMPDIR=" + tmpdir});
    } else {
      outcome = run_program(program_path(), {"BIG.TXT"}, dir.path(), kRecordAnswers, {"TMPDIR=" + tmpdir});
    }
    EXPECT_EQ(outcome.exit_status, 1) << outcome.output;
    const std::string says =
        row.says_after_directory[0] == ':' ? kCannot + tmpdir + row.says_after_directory : row.says_after_directory;
    EXPECT_NE(outcome.output.find(says + "\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("-.-"), std::string::npos) << "the script's own name for it" << outcome.output;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BIG.TXT"}));
    EXPECT_EQ(dir.read("BIG.TXT"), input);
    EXPECT_TRUE(files_below(elsewhere.path()) == elsewhere_before);
  }
}

// A run that fails at any of its host calls, before, at or after the making of the work file:
// whatever the failure, the temporary directory is empty afterwards. Where the work file
// itself fails to open, the message names it and the status is 1. (What status each other
// failure gets is the fault-injection sweep's business.)
TEST(HostileFiles, AFailedRunLeavesNoWorkFileBehind) {
  const std::string input = crlf_lines(400, 7, 7);
  bool work_file_failed = false;
  for (const char* kind : {"open", "write", "close", "read"}) {
    for (int n = 1;; ++n) {
      const std::string fault = std::string(kind) + ":" + std::to_string(n);
      SCOPED_TRACE(fault);
      TempDir dir;
      TempDir scratch;
      TempDir side;
      dir.write("BIG.TXT", input);
      const Outcome outcome = run_program(
          "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>\"$NOTES\"", testing::faults_program_path(), "BIG.TXT"}, dir.path(),
          kRecordAnswers, {"TMPDIR=" + scratch.path(), "HEWCUT_FAULT=" + fault, "NOTES=" + side.file("notes")});
      EXPECT_TRUE(entries_of(scratch.path()).empty()) << "the run left its work file behind:\n" << outcome.output;
      EXPECT_FALSE(dir.exists("-.-"));
      EXPECT_EQ(dir.read("BIG.TXT"), input);
      if (side.read("notes").find("injected fault " + fault) == std::string::npos) {
        EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
        break;
      }
      EXPECT_TRUE(outcome.exit_status == 0 || outcome.exit_status == 1) << outcome.exit_status;
      if (outcome.output.find("Error in opening the work file") != std::string::npos) {
        EXPECT_EQ(outcome.exit_status, 1) << outcome.output;
        work_file_failed = true;
      }
      ASSERT_LT(n, 1000);
    }
  }
  EXPECT_TRUE(work_file_failed) << "no fault met the opening of the work file";
}

// The break key while a record-mode run waits for a key after its first piece, its work
// directory made: the process ends by the signal, and the directory is gone with it.
TEST(HostileFiles, AnInterruptedRecordRunLeavesNoWorkFileBehind) {
  TempDir dir;
  TempDir scratch;
  const std::string input = crlf_lines(400, 8, 8);
  dir.write("BIG.TXT", input);
  TerminalRun run({"BIG.TXT"}, dir.path(), {"TMPDIR=" + scratch.path()});
  const std::vector<std::pair<std::string, std::string>> dialog = {
      {"(S/M/L) ? ", "l"},
      {"(F/V) ? ", "f"},
      {"record length? ", "100\r"},
      {"7-bit ASCII (Y/N) ? ", "n"},
      {"records per file? ", "120\r"},
      {"after each record (Y/N) ? ", "y"},
      {"Is this OK (Y/N) ? ", "y"},
      {"ONE YOU ARE ON NOW): ", "\r"},
      {"(default=N)? ", "y"},
  };
  for (const auto& [prompt, keys] : dialog) {
    ASSERT_TRUE(run.wait_for_output(prompt)) << run.output();
    run.type(keys);
  }
  ASSERT_TRUE(run.wait_for_output("Press any key to continue. ")) << run.output();
  ASSERT_TRUE(run.wait_until([&] { return run.in_key_mode(); })) << "the key mode never came";
  ASSERT_FALSE(entries_of(scratch.path()).empty()) << "the run has no work directory to remove";
  run.signal(SIGINT);
  EXPECT_EQ(run.wait_for_end(), SIGINT) << run.output();
  EXPECT_TRUE(entries_of(scratch.path()).empty()) << "the break left the work directory behind";
  EXPECT_FALSE(dir.exists("-.-"));
  EXPECT_EQ(dir.read("BIG.TXT"), input);
}

// ---------------------------------------------------------------------------------------------
// The directory the pieces go into, swapped for a link during the run.

// Another user, owner of shared/, exchanges shared/out with a link to a directory only root may
// write (in one step, as RENAME_EXCHANGE does) over and over while a run as root writes 900
// pieces into shared/out. The run fails, saying that the directory was replaced; nothing in
// the linked directory appears, changes or goes; the pieces that were put in place before are
// whole, and no part file is left. The swaps start once the first piece is there and stop
// when the run has ended, always an even number, so that out is the run's own directory again.
TEST(HostileFiles, APieceDirectorySwappedForALinkDuringTheRunEndsTheRunAndNothingIsWrittenThrough) {
  constexpr uid_t kOther = 65534;
  const bool root = ::geteuid() == 0;
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string input = pattern_bytes(90000, 7);
  dir.write("LF.TXT", input);
  fs::create_directories(dir.file("shared/out"));
  fs::create_directories(dir.file("secret"));
  ASSERT_EQ(::chmod(dir.file("secret").c_str(), 0700), 0);
  dir.write("secret/LF.045", "root's own");
  ASSERT_EQ(::symlink(dir.file("secret").c_str(), dir.file("shared/link").c_str()), 0);
  if (root) {
    for (const char* owned : {"shared", "shared/out"}) ASSERT_EQ(::lchown(dir.file(owned).c_str(), kOther, kOther), 0);
    ASSERT_EQ(::lchown(dir.file("shared/link").c_str(), kOther, kOther), 0);
  }

  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  std::fflush(nullptr);
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    ::close(stop[1]);
    if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0 ||
                 ::setresuid(kOther, kOther, kOther) != 0)) {
      ::_exit(2);
    }
    const std::string first = dir.file("shared/out/LF.001");
    const std::string out = dir.file("shared/out");
    const std::string link = dir.file("shared/link");
    pollfd ended{stop[0], POLLIN, 0};
    auto run_ended = [&] { return ::poll(&ended, 1, 0) != 0; };
    for (long i = 0; i < 100000000 && ::access(first.c_str(), F_OK) != 0; ++i) {
      if (run_ended()) ::_exit(4);
    }
    long swaps = 0;
    for (; swaps < 10000000 && !run_ended(); ++swaps) {
      if (::renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0) ::_exit(3);
    }
    if (swaps % 2 == 1 && ::renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0) ::_exit(3);
    ::_exit(swaps > 0 ? 0 : 4);
  }
  ::close(stop[0]);
  const Outcome outcome = testing::run_program(program_path(), {"-b", "100", "--dir=" + dir.file("shared/out"), "LF.TXT"},
                                               dir.path());
  ::close(stop[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(swapper, &status, 0), swapper);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the swapper failed (2: no second user, 3: a swap failed, 4: no swap)";

  EXPECT_EQ(outcome.exit_status, 1) << outcome.errors;
  EXPECT_NE(outcome.errors.find("was replaced while the run wrote in it"), std::string::npos) << outcome.errors;
  EXPECT_EQ(entries_of(dir.file("secret")), std::vector<std::string>{"LF.045"});
  EXPECT_EQ(dir.read("secret/LF.045"), "root's own");
  const std::vector<std::string> pieces = entries_of(dir.file("shared/out"));
  ASSERT_FALSE(pieces.empty());
  for (size_t i = 0; i < pieces.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "LF.%03zu", i + 1);
    ASSERT_EQ(pieces[i], name) << "a part file or a gap";
    EXPECT_EQ(dir.read("shared/out/" + pieces[i]), input.substr(i * 100, 100));
  }
  EXPECT_LT(pieces.size(), 900u);
  EXPECT_EQ(dir.read("LF.TXT"), input);
}

// ---------------------------------------------------------------------------------------------
// The listing file.

// Huge listing files, each ending with one entry that names a file to split: whatever comes
// before it, the batch gets there, splits it, and stays within a few MiB of memory.
TEST(HostileFiles, AHugeListingFileIsReadInLittleMemory) {
  constexpr uint64_t kMiB = 1 << 20;
  const std::string entry = "\nBIG      TXT     30000 12-01-94   9:15a\r\n";
  struct Row {
    const char* reason;
    uint64_t size;  // before the entry
    std::string fill;  // written over the whole size; empty for a sparse file (NUL bytes)
  };
  const Row kRows[] = {
      {"512 MiB of one endless line (a sparse file of NULs, not one line feed)", 512 * kMiB, ""},
      {"32 MiB of short lines that are no entries", 32 * kMiB, " -\r\n"},
  };
  // Far below what holding the file would take, above what the program needs at all (also
  // with the sanitizers).
  constexpr long kLimitKiB = 48 * 1024;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.reason);
    TempDir dir;
    TempDir side;
    const std::string input = pattern_bytes(30000, 12);
    dir.write("BIG.TXT", input);
    {
      const int fd = ::open(dir.file("LIST").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      if (row.fill.empty()) {
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(row.size)), 0);
      } else {
        std::string block;
        while (block.size() < kMiB) block += row.fill;
        block.resize(kMiB - kMiB % row.fill.size());
        for (uint64_t written = 0; written < row.size; written += block.size()) {
          ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
        }
      }
      ASSERT_EQ(::pwrite(fd, entry.data(), entry.size(), static_cast<off_t>(row.size)), static_cast<ssize_t>(entry.size()));
      ::close(fd);
    }
    // The peak is the program's own, as /usr/bin/time reports it for the child it starts: a
    // child of this process would count the pages of the test program it was forked from.
    const testing::Outcome outcome = testing::run_program(
        "/usr/bin/time", {"-f", "%M", "-o", side.file("peak"), program_path(), "@LIST", "/ans=s,20000,n,,n"},
        dir.path(), "");
    EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
    EXPECT_LT(std::stol(testing::file_bytes(side.file("peak"))), kLimitKiB) << "peak resident size in KiB";
    EXPECT_TRUE(dir.read("BIG.001") == input.substr(0, 20000));
    EXPECT_TRUE(dir.read("BIG.002") == input.substr(20000));
  }
}

// A listing file that a run of its batch would write into: named by its own entry, or with
// the name of a piece of an input it lists. Its bytes stay as they were, and the batch reads
// it to its end.
TEST(HostileFiles, TheListingFileIsNeverWritten) {
  const std::string input = pattern_bytes(30000, 13);
  struct Row {
    const char* reason;
    std::string list_name;
    std::string listing;
    Files others;
    bool sums = false;  // the runs write checksum lists (/s)
  };
  const Row kRows[] = {
      {"the listing names itself", "LIST.TXT",
       "LIST     TXT        80 12-01-94   9:15a\r\nBIG      TXT     30000 12-01-94   9:15a\r\n", {{"BIG.TXT", input}}},
      {"the listing has the name of the first piece of an input it lists", "BIG.001",
       "BIG      TXT     30000 12-01-94   9:15a\r\nOTHER    TXT     30000 12-01-94   9:15a\r\n",
       {{"BIG.TXT", input}, {"OTHER.TXT", input}}},
      {"the listing has the name of a piece in another case", "big.002",
       "BIG      TXT     30000 12-01-94   9:15a\r\nOTHER    TXT     30000 12-01-94   9:15a\r\n",
       {{"BIG.TXT", input}, {"OTHER.TXT", input}}},
      {"the listing has the name of the checksum list of an input it lists", "BIG.SHA256",
       "BIG      TXT     30000 12-01-94   9:15a\r\n", {{"BIG.TXT", input}}, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.reason);
    TempDir dir;
    dir.write(row.list_name, row.listing);
    for (const auto& [name, bytes] : row.others) dir.write(name, bytes);
    std::vector<std::string> args = {"@" + row.list_name, "/ans=s,10000,n,,n"};
    if (row.sums) args.push_back("/s");
    const Outcome outcome = run_program(program_path(), args, dir.path());
    if (row.sums) {
      EXPECT_EQ(outcome.exit_status, 1);
      EXPECT_NE(outcome.output.find("Error in opening BIG.SHA256: it is the listing file"), std::string::npos)
          << outcome.output;
    }
    const std::string listing_after = dir.read(row.list_name);
    EXPECT_TRUE(listing_after == row.listing) << "the listing file now holds " << listing_after.size() << " bytes:\n"
                                              << outcome.output;
    for (const auto& [name, bytes] : row.others) EXPECT_TRUE(dir.read(name) == bytes) << name;
    // The last entry is always OTHER.TXT or BIG.TXT, and it is split.
    const std::string last = row.others.count("OTHER.TXT") ? "OTHER." : "BIG.";
    EXPECT_TRUE(dir.read(last + "003") == input.substr(20000)) << last << "003";
  }
}

// Listing files that cannot be read as lists: one whose reading fails ends the process with a
// message naming it and the reason, status 1; a FIFO is refused at once, never waited on.
TEST(HostileFiles, AListingFileThatCannotBeReadIsNamed) {
  struct Row {
    const char* reason;
    std::string list;  // after '@'
    std::function<void(const TempDir& dir)> set_up;
    std::string message;
    int status;
  };
  const Row kRows[] = {
      // A regular file to the host, whose every read fails with an I/O error.
      {"a file whose read fails", "/proc/self/mem", [](const TempDir&) {}, "Error in reading /proc/self/mem: Input/output error", 1},
      {"a FIFO", "PIPE", [](const TempDir& dir) { ASSERT_EQ(::mkfifo(dir.file("PIPE").c_str(), 0644), 0); },
       "Can't open up PIPE", 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.reason);
    TempDir dir;
    dir.write("BIG.TXT", "line\r\n");
    row.set_up(dir);
    const Outcome outcome = run_program(program_path(), {"@" + row.list, "/ans=s,10000,n,,n"}, dir.path(), {}, {}, 20);
    EXPECT_EQ(outcome.exit_status, row.status) << outcome.output;
    EXPECT_NE(outcome.output.find(row.message), std::string::npos) << outcome.output;
    EXPECT_FALSE(dir.exists("BIG.001"));
  }
}

// A listing file whose reading fails after its first block: the batch reads the whole list
// before its first run, and the entries read before the failure are split all the same, in
// their turn; then the failure ends the process, named, and no entry after it is run.
TEST(HostileFiles, AListingWhoseReadingFailsPartWayRunsTheEntriesBeforeIt) {
  TempDir dir;
  const std::string input = pattern_bytes(30000, 14);
  dir.write("BIG.TXT", input);
  dir.write("OTHER.TXT", "other");
  std::string listing = "BIG      TXT     30000 12-01-94   9:15a\r\n";
  while (listing.size() < 70000) listing += " -\r\n";  // past the first block the list is read in
  dir.write("LIST", listing + "OTHER    TXT         5 12-01-94   9:15a\r\n");
  // The list's second block is the run's second read: nothing else is read before the first run.
  const Outcome outcome =
      run_program(testing::faults_program_path(), {"@LIST", "/ans=s,20000,n,,n"}, dir.path(), {}, {"HEWCUT_FAULT=read:2"},
                  20);
  EXPECT_EQ(outcome.exit_status, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("Error in reading LIST: Input/output error"), std::string::npos)
      << outcome.output;
  EXPECT_TRUE(dir.read("BIG.001") == input.substr(0, 20000));
  EXPECT_TRUE(dir.read("BIG.002") == input.substr(20000));
  EXPECT_FALSE(dir.exists("OTHER.001"));
}

}  // namespace
}  // namespace hewcut
