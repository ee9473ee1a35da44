// tools/install-deps, run on a PATH of stand-ins: the tools it looks for are missing unless a
// row puts them there, and sudo and apt-get are scripts that log how they were called. A run
// as another user than root goes through setpriv to the unprivileged user nobody.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::Outcome;
using testing::run_program;
using testing::TempDir;

constexpr uid_t kNobody = 65534;

// The packages that stand for tools looked up on PATH, with the tool's name.
struct Tool {
  const char* command;
  const char* package;
};
constexpr Tool kToolsOnPath[] = {{"cmake", "cmake"},
                                 {"ninja", "ninja-build"},
                                 {"g++", "g++"},
                                 {"tmux", "tmux"},
                                 {"python3", "python3"},
                                 {"man", "man-db"},
                                 {"clang++", "clang"},
                                 {"x86_64-w64-mingw32-g++-posix", "g++-mingw-w64-x86-64-posix"},
                                 {"wine", "wine"}};

// The packages looked for as files, which no PATH hides: present on a machine that the script
// has set up already.
bool files_in_place() {
  std::error_code ec;
  bool fuzzer_runtime = false;
  for (const auto& llvm : fs::directory_iterator("/usr/lib", ec)) {
    if (llvm.path().filename().string().rfind("llvm-", 0) != 0) continue;
    for (const auto& version : fs::directory_iterator(llvm.path() / "lib/clang", ec)) {
      fuzzer_runtime = fuzzer_runtime || fs::exists(version.path() / "lib/linux/libclang_rt.fuzzer-x86_64.a", ec);
    }
  }
  return fuzzer_runtime && fs::exists("/usr/include/gtest/gtest.h", ec) && fs::exists("/usr/bin/time", ec) &&
         fs::exists("/usr/include/openssl/evp.h", ec) && fs::exists("/usr/include/pcre2.h", ec) &&
         fs::exists("/usr/include/isa-l/erasure_code.h", ec) &&
         fs::exists("/usr/src/googletest/CMakeLists.txt", ec);
}

enum class User { kRoot, kOther };

struct Row {
  const char* name;
  const char* reason;
  User user;
  bool sudo;                  // a sudo on PATH
  int sudo_status;            // what it ends with
  bool tools_present;         // every tool of kToolsOnPath on PATH
  int expected_status;
  const char* update_call;    // the first logged call; "" when none is expected
  const char* install_start;  // how the second one starts
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

constexpr const char* kSudoUpdate = "sudo env apt-get update -qq";
constexpr const char* kSudoInstall = "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ";

const Row kRows[] = {
    {"OtherUserThroughSudo", "a user other than root installs through sudo", User::kOther, true, 0, false, 0,
     kSudoUpdate, kSudoInstall},
    {"OtherUserWithoutSudo", "a user other than root without sudo is told what to install", User::kOther, false, 0,
     false, 1, "", ""},
    {"SudoRefused", "a refused sudo ends the set-up with what to install", User::kOther, true, 1, false, 1,
     kSudoUpdate, kSudoInstall},
    {"RootCallsAptGetItself", "root calls apt-get itself, even with a sudo on PATH", User::kRoot, true, 0, false, 0,
     "DEBIAN_FRONTEND= apt-get update -qq", "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "},
    {"NothingMissing", "nothing missing: nothing called, not even apt-get update", User::kOther, true, 0, true, 0, "",
     ""},
};

class InstallDeps : public ::testing::TestWithParam<Row> {};

void write_script(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

TEST_P(InstallDeps, InstallsWhatIsMissingTheWayTheUserCan) {
  const Row& row = GetParam();
  SCOPED_TRACE(row.reason);
  const bool root = ::geteuid() == 0;
  if (row.user == User::kRoot && !root) GTEST_SKIP() << "needs to run as root";
  if (row.user == User::kOther && root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is missing";
  if (row.tools_present && !files_in_place()) {
    GTEST_SKIP() << "this machine lacks a package that is looked for as a file";
  }

  TempDir dir;
  const std::string bin = dir.file("bin");
  const std::string log = dir.file("calls");
  fs::create_directory(bin);
  for (const char* real : {"/bin/ls", "/usr/bin/id", "/usr/bin/env"}) {
    fs::create_symlink(real, bin + "/" + fs::path(real).filename().string());
  }
  if (row.sudo) {
    write_script(bin + "/sudo", "echo \"sudo $*\" >> " + log + "\nexit " + std::to_string(row.sudo_status) + "\n");
  }
  write_script(bin + "/apt-get", "echo \"DEBIAN_FRONTEND=$DEBIAN_FRONTEND apt-get $*\" >> " + log + "\n");
  if (row.tools_present) {
    for (const Tool& tool : kToolsOnPath) write_script(bin + "/" + tool.command, "");
  }
  const std::string script = dir.file("install-deps");
  fs::copy_file(testing::source_path("tools/install-deps"), script);
  dir.write("calls", "");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(log.c_str(), 0666);

  std::string command = "/bin/bash " + script + " 2>&1";
  if (row.user == User::kOther && root) {
    command = "/usr/bin/setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
              " --clear-groups " + command;
  }
  const Outcome run = run_program("/bin/sh", {"-c", command}, dir.path(), {}, {"PATH=" + bin, "DEBIAN_FRONTEND="});
  EXPECT_EQ(run.exit_status, row.expected_status) << run.output;

  const std::vector<std::string> calls = lines_of(dir.read("calls"));
  if (std::string(row.update_call).empty()) {
    EXPECT_TRUE(calls.empty()) << dir.read("calls");
  } else if (row.expected_status == 0) {
    ASSERT_EQ(calls.size(), 2u) << dir.read("calls");
    EXPECT_EQ(calls[0], row.update_call);
    EXPECT_EQ(calls[1].rfind(row.install_start, 0), 0u) << calls[1];
    for (const Tool& tool : kToolsOnPath) {
      EXPECT_NE((calls[1] + " ").find(std::string(" ") + tool.package + " "), std::string::npos) << tool.package;
    }
  } else {
    // The first call failed: nothing after it.
    ASSERT_EQ(calls.size(), 1u) << dir.read("calls");
    EXPECT_EQ(calls[0], row.update_call);
  }
  if (row.expected_status != 0) {
    // The message names every missing package and the command that installs them.
    EXPECT_NE(run.output.find("apt-get install "), std::string::npos) << run.output;
    for (const Tool& tool : kToolsOnPath) {
      EXPECT_NE(run.output.find(std::string(" ") + tool.package), std::string::npos)
          << tool.package << "\n"
          << run.output;
    }
  }
  if (row.tools_present) {
    EXPECT_EQ(run.output, "");
  }
}

std::string row_name(const ::testing::TestParamInfo<Row>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Rows, InstallDeps, ::testing::ValuesIn(kRows), row_name);

}  // namespace
}  // namespace hewcut
