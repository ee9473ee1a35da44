// The layers' checks can fail: tools/check-layers over a copy of src/ with one include added,
// which it must refuse where the include runs up and let be where it runs down or stays in its
// layer; and the link check of a library in the engine's place that calls up into io, which
// must fail to link where the same library calling down links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::run_program;
using testing::source_path;
using testing::TempDir;

Outcome check_layers(const std::string& root) {
  return run_program(source_path("tools/check-layers"), {"--root", root}, root);
}

TEST(Layers, TheTreeIncludesNothingAbove) {
  const Outcome outcome = check_layers(HEWCUT_SOURCE_DIR);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.output, "");
}

struct IncludeRow {
  const char* file;     // in src/, made when it is not there
  const char* include;  // the header the added line includes
  bool refused;
  const char* said;     // what the check prints after "includes <header>", when refused
  const char* why;
};

const IncludeRow kIncludeRows[] = {
    {"interp/machine.h", "io/io_state.h", true, ": the engine layer may not include the io layer above it",
     "the machine holding io's state by value"},
    {"registers/fields.cc", "fast/fused_loops.h", true, ": the engine layer may not include the fast layer above it",
     "registers are engine: the field model knowing the fused loops"},
    {"pcode/image.cc", "driver/batch.h", true, ": the engine layer may not include the app layer above it",
     "the loader reaching for the batch"},
    {"io/stream.h", "fast/fast_paths.h", true, ": the io layer may not include the fast layer above it",
     "io taking its shortcut switch from the fast paths"},
    {"fast/fused_loops.cc", "driver/run_file.h", true, ": the fast layer may not include the app layer above it",
     "a fused loop that knows the driver"},
    {"platform/names.cc", "interp/machine.h", true, ": the platform layer may not include the engine layer above it",
     "the host-independent platform code"},
    {"platform/posix/file.cc", "io/stream.h", true, ": the platform layer may not include the io layer above it",
     "a host's folder is the platform layer too"},
    {"interp/errors.cc", "io/stream.h", true, ": the engine layer may not include the io layer above it",
     "the engine's error reports throw; the driver prints them"},
    {"interp/operands.cc", "tests/harness.h", true, ", which is in no layer", "a header outside the layers"},
    {"driver/batch.cc", "platform/file.h", false, "", "the top layer includes the lowest"},
    {"pcode/image.cc", "registers/fields.h", false, "", "pcode and registers are one layer"},
    {"io/new_test.cc", "driver/batch.h", false, "", "tests link the top library and include any layer"},
    {"registers/new_test_support.h", "fast/fast_paths.h", true, ": the engine layer may not include the fast layer above it",
     "a header in src/ keeps its folder's layer, whoever includes it: the fixtures tests share live in tests/"},
};

TEST(Layers, AnIncludeThatRunsUpIsRefused) {
  for (const IncludeRow& row : kIncludeRows) {
    TempDir tree;
    fs::copy(source_path("src"), tree.file("src"), fs::copy_options::recursive);
    const fs::path file = fs::path(tree.file("src")) / row.file;
    const bool existed = fs::exists(file);
    size_t lines = 0;
    if (existed) {
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);) ++lines;
    }
    std::ofstream(file, std::ios::app) << "#include \"" << row.include << "\"\n";
    const Outcome outcome = check_layers(tree.path());
    if (row.refused) {
      EXPECT_EQ(outcome.exit_status, 1) << row.why;
      EXPECT_EQ(outcome.output, "src/" + std::string(row.file) + ":" + std::to_string(lines + 1) + ": includes " +
                                    row.include + row.said + "\n")
          << row.why;
    } else {
      EXPECT_EQ(outcome.exit_status, 0) << row.why;
      EXPECT_EQ(outcome.output, "") << row.why;
    }
  }
}

TEST(Layers, ACallThatRunsUpFailsToLink) {
  struct Row {
    const char* target;
    bool links;
    const char* why;
  };
  const Row rows[] = {
      {"hewcut_link_check_fixture_calls_up", false, "a library in the engine's place calls io's console_write"},
      {"hewcut_link_check_fixture_calls_down", true, ": the same library calling the platform below it links"},
  };
  // One after the other: the two builds share the build directory.
  for (const Row& row : rows) {
    const Outcome outcome = run_program(HEWCUT_CMAKE_COMMAND, {"--build", HEWCUT_BINARY_DIR, "--target", row.target}, "");
    if (row.links) {
      EXPECT_EQ(outcome.exit_status, 0) << row.why << "\n" << outcome.output;
    } else {
      EXPECT_NE(outcome.exit_status, 0) << row.why;
      EXPECT_NE(outcome.output.find("undefined reference to `hewcut::console_write"), std::string::npos)
          << row.why << "\n" << outcome.output;
    }
  }
}

}  // namespace
}  // namespace hewcut
