// The installed system: `cmake --install` into a temporary prefix, then the installed hewcut
// started the ways users start it (full path, symbolic link, by name from PATH), the installed
// encoder building the installed example with the engine installed beside it, and the installed
// manual pages read with man.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

namespace fs = std::filesystem;
using testing::on_console;
using testing::Outcome;
using testing::run_program;
using testing::TempDir;

std::string in_quotes(const std::string& path) { return "'" + path + "'"; }

// Runs a shell command line with PATH set to `path` then the system's directories; standard
// error is joined to standard output.
Outcome shell(const std::string& command, const std::string& cwd, const std::string& path) {
  return run_program("/bin/sh", {"-c", command + " 2>&1"}, cwd, {}, {"PATH=" + path + ":/usr/bin:/bin"});
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir();
    install_ = run_program(HEWCUT_CMAKE_COMMAND, {"--install", HEWCUT_BINARY_DIR, "--prefix", prefix_->path()}, "");
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(install_.exit_status, 0) << install_.output; }

  static std::string installed(const std::string& relative) { return prefix_->path() + "/" + relative; }
  static std::string bin() { return installed("bin"); }

  static TempDir* prefix_;
  static Outcome install_;
};

TempDir* Installed::prefix_ = nullptr;
Outcome Installed::install_;

TEST_F(Installed, PutsEveryFileInPlace) {
  for (const char* file : {"bin/hewcut", "bin/hewcut-encode", "libexec/hewcut/hewcut_engine", "share/man/man1/hewcut.1",
                           "share/man/man1/hewcut-encode.1", "share/doc/hewcut/language.md",
                           "share/doc/hewcut/examples/number.hws"}) {
    EXPECT_TRUE(fs::is_regular_file(installed(file))) << file;
  }
  for (const char* program : {"bin/hewcut", "bin/hewcut-encode", "libexec/hewcut/hewcut_engine"}) {
    EXPECT_NE(fs::status(installed(program)).permissions() & fs::perms::others_exec, fs::perms::none) << program;
  }
}

// However it is started, the installed hewcut finds the image appended to its own file and
// splits: through a symbolic link in another directory and by name from PATH too.
TEST_F(Installed, HewcutFindsItsImageHoweverItIsStarted) {
  TempDir elsewhere;
  fs::create_symlink(installed("bin/hewcut"), elsewhere.file("cut"));
  struct Case {
    const char* what;
    std::string command;
    std::string path;
  };
  const Case cases[] = {
      {"by its full path", in_quotes(installed("bin/hewcut")), "/nonexistent"},
      {"by name from PATH", "hewcut", bin()},
      {"through a symbolic link by its path", in_quotes(elsewhere.file("cut")), "/nonexistent"},
      {"through a symbolic link by name from PATH", "cut", elsewhere.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    work.write("BIG.TXT", std::string(25, 'x'));
    const Outcome run = shell(c.command + " BIG.TXT /ans=s,10,n,,n", work.path(), c.path);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output.rfind(on_console("Hewmaster v3.1-B\n"), 0), 0u) << run.output;
    EXPECT_EQ(work.list(), (std::vector<std::string>{"BIG.001", "BIG.002", "BIG.003", "BIG.TXT"}));
    if (work.exists("BIG.003")) {
      EXPECT_EQ(work.read("BIG.001"), std::string(10, 'x'));
      EXPECT_EQ(work.read("BIG.003"), std::string(5, 'x'));
    }
  }
}

// The installed encoder, given no engine, takes the one installed with it, found from its own
// place: it works from PATH and after the whole prefix is moved, and says so when the engine is
// missing.
TEST_F(Installed, EncoderBuildsTheExampleWithTheInstalledEngine) {
  TempDir moved;
  fs::copy(prefix_->path(), moved.path(), fs::copy_options::recursive);
  TempDir work;
  work.write("NOTES.TXT", "alpha\nbeta\n");
  const std::string example = installed("share/doc/hewcut/examples/number.hws");
  for (const std::string& bindir : {bin(), moved.path() + "/bin"}) {
    SCOPED_TRACE(bindir);
    const Outcome built = shell("hewcut-encode " + in_quotes(example) + " number", work.path(), bindir);
    ASSERT_EQ(built.exit_status, 0) << built.output;
    const Outcome run = run_program(work.file("number"), {"NOTES.TXT", "NUM"}, work.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.output.find(on_console("numbered 2 lines of NOTES.TXT\n")), std::string::npos) << run.output;
    EXPECT_EQ(work.read("NOTES.NUM"), "     1  alpha\n     2  beta\n");
    fs::remove(work.file("number"));
  }

  fs::remove(moved.file("libexec/hewcut/hewcut_engine"));
  const Outcome refused = shell("hewcut-encode " + in_quotes(example) + " number", work.path(), moved.path() + "/bin");
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.output, "hewcut-encode: " + moved.path() +
                                "/libexec/hewcut/hewcut_engine: no engine installed here; name the ENGINE\n");
  EXPECT_FALSE(work.exists("number"));
}

TEST_F(Installed, ManualPagesAreReadWithMan) {
  if (run_program("/bin/sh", {"-c", "command -v man >/dev/null"}, "").exit_status != 0) {
    GTEST_SKIP() << "man is not installed (tools/install-deps installs it)";
  }
  for (const char* page : {"hewcut", "hewcut-encode"}) {
    SCOPED_TRACE(page);
    const Outcome shown = run_program("/bin/sh", {"-c", std::string("man -M share/man ") + page + " 2>&1"},
                                      prefix_->path(), {}, {"MANWIDTH=80", "LC_ALL=C", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(shown.exit_status, 0) << shown.output;
    EXPECT_NE(shown.output.find(std::string(page) + " - "), std::string::npos) << shown.output;
  }
}

}  // namespace
}  // namespace hewcut
