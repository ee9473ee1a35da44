/*
 * Runs short scripts with the file-system commands in a directory of the run's own, and judges
 * them by what the script prints and by the files that are left. IfFileExists is seen through the
 * action it performs or passes over, DeleteFile and RenameFile through the directory's names and
 * contents.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "interp/machine.h"
#include "tests/test_support.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::FileRun;

TEST(IfFileExists, PatternsDirectoriesNegationAndActions) {
  struct Case {
    const char* name;
    const char* statement;
    const char* printed;
  } cases[] = {
      {"wildcard finds one file", "IfFileExists \"%s*.TMP\\0,@5", "yes"},
      {"any case", "IfFileExists \"%sA.tmp\\0,@5", "yes"},
      {"no match", "IfFileExists \"%s*.XYZ\\0,@5", "no"},
      {"a directory is no file", "IfFileExists \"%sSUB\\0,@5", "no"},
      {"negated on a directory", "IfFileExists ^\"%sSUB\\0,@5", "yes"},
      {"negated on a file", "IfFileExists ^\"%sa.tmp\\0,@5", "no"},
      {"embedded action", "IfFileExists \"%sa.tmp\\0,{AF}\"yes\\0", "yesno"},
      {"a device is found", "IfFileExists \"nul\\0,@5", "yes"},
  };
  for (const Case& c : cases) {
    // Begun with an empty script, because the statement needs the directory's path, which is known
    // only once the run exists.
    FileRun run("", {100}, "");
    ASSERT_TRUE(std::filesystem::create_directory(run.dir.file("sub")));
    run.dir.write("a.tmp", "1");
    std::string statement = c.statement;
    // The device's name has no %s and is used as it stands, outside the directory.
    size_t mark = statement.find("%s");
    if (mark != std::string::npos) statement.replace(mark, 2, run.dir.path() + "/");
    // A true condition jumps to label 5; a false one goes on to print no, and Stop keeps it from
    // running into the label. The embedded action does not jump, so that its yes is followed by
    // no.
    testing::assemble(run.m, statement + "\nPrint \"no\\0\nStop\n5: Print \"yes\\0\n");
    EXPECT_EQ(run.run(), c.printed) << c.name;
  }
}

TEST(IfFileExists, NameFromAField) {
  FileRun run("IfFileExists 1,{A1}1\n", {100}, "");
  run.dir.write("gone.txt", "1");
  // The name differs from the file's in case only. The file can be gone only if the condition held
  // and the embedded action found it by the same field.
  testing::set_field(run.m, 1, run.dir.file("GONE.TXT"));
  run.run();
  EXPECT_FALSE(run.dir.exists("gone.txt"));
}

TEST(FileCommands, DeleteAndRenameIgnoreFailures) {
  FileRun run(
      "DeleteFile 1\n"      // missing: no effect, no message
      "RenameFile 2,3\n"    // old.txt -> new.txt
      "RenameFile 3,4\n"    // the new name exists: nothing changes
      "RenameFile 1,2\n",   // missing old name
      {100, 100, 100, 100}, "");
  run.dir.write("old.txt", "old");
  run.dir.write("taken.txt", "taken");
  testing::set_field(run.m, 1, run.dir.file("missing"));
  testing::set_field(run.m, 2, run.dir.file("old.txt"));
  testing::set_field(run.m, 3, run.dir.file("new.txt"));
  testing::set_field(run.m, 4, run.dir.file("taken.txt"));
  // Empty output shows that the three failing statements print nothing and do not stop the script.
  EXPECT_EQ(run.run(), "");
  EXPECT_EQ(run.dir.list(), (std::vector<std::string>{"in", "new.txt", "out", "taken.txt"}));
  EXPECT_EQ(run.dir.read("new.txt"), "old");
  // Still its own text: the rename onto an existing name neither replaced it nor took new.txt
  // away.
  EXPECT_EQ(run.dir.read("taken.txt"), "taken");
}

TEST(FileCommands, MissingCommaIsAStatementError) {
  const std::string need_comma = "Need comma between arguments";
  // Both rows fail after the first name, where RenameFile expects its comma: one has a second
  // field there, the other has its statement end.
  testing::expect_statement_errors({
      {"RenameFile 1 2", need_comma, Op::RenameFile, "1 2]"},
      {"RenameFile \"a\\0]", need_comma, Op::RenameFile, "\"a"},
  }, [](const std::string& statement) {
    FileRun run(statement + "\n", {5, 5}, "");
    return run.run_to_end();
  });
}

}  // namespace
}  // namespace hewcut
