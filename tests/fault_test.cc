// Host failures in every way of splitting: the n-th open, read, write, rename or close of a
// file is made to fail (HEWCUT_FAULT=KIND:N), for n = 1, 2, ... until a run completes without
// meeting the fault. Every failed run must end with a message naming what failed and exit
// status 1 (or, for a file the driver cannot open before the run, skip it as a missing file),
// leave the pieces it completed intact, and never change or lose the input, also with /d.
// A real full disk is a file size limit for the child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::pattern_bytes;
using testing::program_path;
using testing::run_program;
using testing::TempDir;

using Pieces = std::map<std::string, std::string>;

// CR LF text lines of varying length; every seventh begins with MARK.
std::string marked_lines(size_t count) { return testing::crlf_lines(count, 7, 0, "MARK"); }

struct FaultRun {
  Outcome outcome;
  Pieces pieces;        // every file of the directory but the input
  std::string input;    // the input file afterwards ("(missing)" when it is gone)
  bool others_kept = true;  // the other files the batch reads are as they were
  bool fault_met = false;
};

struct Way {
  const char* name;
  std::string input;
  std::vector<std::string> args;  // after the input name
  std::string answers;            // on standard input
  std::string output_file = {};   // the run's output file, which /d makes the input
  std::string scratch_file = {};  // a work file of the script, removed by a completed run
  std::string first_arg = "BIG.TXT";  // the input as named on the command line
  // Further files the batch reads (a list file, other inputs named in it); their pieces must
  // sort before those of BIG.TXT, as their runs come first.
  std::vector<std::pair<std::string, std::string>> other_files = {};
  int status = 0;  // of the run without a fault
};

// Runs the program on BIG.TXT in a fresh directory; standard error (where the hook notes the
// fault it injected) goes to a file beside it, so that the pieces directory holds only what
// the program made.
FaultRun run_way(const Way& way, const std::string& fault) {
  TempDir dir;
  TempDir side;
  dir.write("BIG.TXT", way.input);
  for (const auto& [name, bytes] : way.other_files) dir.write(name, bytes);
  std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" 2>\"$FAULT_NOTES\"", testing::faults_program_path(),
                                way.first_arg};
  args.insert(args.end(), way.args.begin(), way.args.end());
  std::vector<std::string> env{"FAULT_NOTES=" + side.file("notes")};
  if (!fault.empty()) env.push_back("HEWCUT_FAULT=" + fault);
  FaultRun run;
  run.outcome = run_program("/bin/sh", args, dir.path(), way.answers, env);
  for (const std::string& name : dir.list()) {
    const bool read_by_batch = std::any_of(way.other_files.begin(), way.other_files.end(),
                                           [&](const auto& file) { return file.first == name; });
    if (name != "BIG.TXT" && !read_by_batch) run.pieces[name] = dir.read(name);
  }
  for (const auto& [name, bytes] : way.other_files) run.others_kept = run.others_kept && dir.exists(name) && dir.read(name) == bytes;
  run.input = dir.exists("BIG.TXT") ? dir.read("BIG.TXT") : "(missing)";
  run.fault_met = !fault.empty() && side.read("notes").find("hewcut: injected fault " + fault) != std::string::npos;
  return run;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The failure message that ends a run's output (it may follow a prompt on the same line), or
// nothing when no run's output ends with one. A failure that ends only one input's run is
// followed by the batch's next runs, each announced by the byte 254.
std::string closing_message(const std::string& output) {
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find("\xFE ", start + 1);
    if (end == std::string::npos) end = output.size();
    std::string text = output.substr(start, end - start);
    start = end;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t line_start = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    size_t found = std::string::npos;
    for (const char* prefix : {"Error ", "File not found: ", "Input kept: "}) {
      const size_t at = text.rfind(prefix);
      if (at != std::string::npos && at >= line_start && (found == std::string::npos || at < found)) found = at;
    }
    if (found != std::string::npos) return text.substr(found);
  }
  return "";
}

// What a run that met the fault must show, against the run without a fault: status 1 with a
// failure message at the end, the pieces made before it whole and the last one at most cut
// short; or, where the driver could not open an input or its output before the run (a failed
// open, and nothing else), that file skipped as missing (status 0, as for any missing file of
// a batch) and every piece that was made whole.
void check_failed_run(const Way& way, const std::string& kind, const FaultRun& reference, const FaultRun& run) {
  const std::string& output = run.outcome.output;
  const bool skipped = kind == "open" && (output.find("File not found: ") != std::string::npos ||
                                          output.find("Error in opening ") != std::string::npos);
  if (run.outcome.exit_status == 1) {
    EXPECT_FALSE(closing_message(output).empty()) << "no failure message at the end:\n" << output;
  } else {
    EXPECT_TRUE(run.outcome.exit_status == 0 && skipped) << "status " << run.outcome.exit_status << ":\n" << output;
  }
  EXPECT_TRUE(run.input == way.input) << "the input file changed or was lost";
  EXPECT_TRUE(run.others_kept) << "a file the batch reads changed or was lost";
  // An output file that /d did not get to put in the input's place holds what the run without
  // the fault made the input.
  Pieces pieces = run.pieces;
  if (!way.output_file.empty() && pieces.count(way.output_file)) {
    EXPECT_TRUE(starts_with(reference.input, pieces[way.output_file])) << way.output_file;
    pieces.erase(way.output_file);
  }
  if (!way.scratch_file.empty()) pieces.erase(way.scratch_file);
  for (auto it = pieces.begin(); it != pieces.end(); ++it) {
    auto expected = reference.pieces.find(it->first);
    if (expected == reference.pieces.end()) {
      ADD_FAILURE() << "unexpected file " << it->first;
      continue;
    }
    if (std::next(it) == pieces.end() && run.outcome.exit_status == 1) {
      EXPECT_TRUE(starts_with(expected->second, it->second)) << it->first << " is not a prefix of its piece";
    } else {
      EXPECT_TRUE(it->second == expected->second) << it->first << " differs from its piece";
    }
  }
}

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

class FaultInjection : public ::testing::TestWithParam<Way> {};

TEST_P(FaultInjection, EveryHostFailureIsReportedAndLosesNothing) {
  const Way& way = GetParam();
  const FaultRun reference = run_way(way, "");
  ASSERT_EQ(reference.outcome.exit_status, way.status) << reference.outcome.output;
  ASSERT_GE(reference.pieces.size(), 2u) << reference.outcome.output;
  const bool replaces_input = std::find(way.args.begin(), way.args.end(), "/d") != way.args.end();
  for (const char* kind : {"open", "read", "write", "rename", "close"}) {
    for (int n = 1;; ++n) {
      const std::string fault = std::string(kind) + ":" + std::to_string(n);
      SCOPED_TRACE(fault);
      const FaultRun run = run_way(way, fault);
      if (!run.fault_met) {
        // Past the last call of this kind: the run is the one without a fault.
        EXPECT_EQ(run.outcome.exit_status, way.status) << run.outcome.output;
        EXPECT_TRUE(run.pieces == reference.pieces);
        EXPECT_TRUE(run.input == reference.input);
        break;
      }
      check_failed_run(way, kind, reference, run);
      // A rename that fails is a piece's (which ends the run before /d) or the one of /d.
      if (replaces_input && std::string(kind) == "rename" &&
          run.outcome.output.find("Error in closing BIG.") == std::string::npos) {
        EXPECT_NE(run.outcome.output.find("Input kept: BIG.TXT"), std::string::npos) << run.outcome.output;
      }
      ASSERT_LT(n, 1000) << "the fault never stops being met";
    }
  }
}

// One input for each way of splitting, with pieces small enough that every piece takes a
// few reads and writes.
INSTANTIATE_TEST_SUITE_P(
    Ways, FaultInjection,
    ::testing::Values(Way{"size", pattern_bytes(50000), {"/ans=s,20000,n,,n"}, ""},
                      Way{"size_to_line_end", marked_lines(700), {"/ans=s,12000,y,\\0d\\0a,2,,n"}, ""},
                      Way{"match", marked_lines(250), {"/ans=m,MARK,1,10,,n"}, ""},
                      // Pieces of ten blocks and more: most of each is copied inside the kernel.
                      Way{"size_in_kernel", pattern_bytes(600000, 11), {"/ans=s,250000,n,,n"}, ""},
                      Way{"lines", marked_lines(700), {"/ans=l,v,250,n,,n"}, ""},
                      Way{"records", marked_lines(400), {}, "l\nf\n100\nn\n120\ny\ny\n\nn\n", "", "-.-"},
                      // The splitting script leaves its output file empty, so /d keeps the input
                      // and says so, with status 1.
                      Way{"size_replacing_input", pattern_bytes(30000, 9), {"OUT", "/d", "/ans=s,20000,n,,n"}, "", "BIG.OUT",
                          "", "BIG.TXT", {}, 1},
                      Way{"list_of_two_inputs",
                          pattern_bytes(30000, 3),
                          {"/ans=s,20000,n,,n"},
                          "",
                          "",
                          "",
                          "@LIST.TXT",
                          {{"LIST.TXT", "ALSO     TXT     30000 12-01-94   9:15a\r\nBIG      TXT     30000 12-01-94   9:15a\r\n"},
                           {"ALSO.TXT", pattern_bytes(30000, 4)}}}),
    [](const ::testing::TestParamInfo<Way>& p) { return std::string(p.param.name); });

// Only the test program has the hook: the released one, HEWCUT_FAULT set, splits as it would
// without it and notes nothing, and its file does not even hold the variable's name; the
// program with the hook, given the same fault, meets it.
TEST(FaultHook, OnlyTheTestProgramHasIt) {
  const struct {
    const char* which;
    std::string program;
    bool hooked;
  } cases[] = {
      {"the released program", program_path(), false},
      {"the program with the hook", testing::faults_program_path(), true},
  };
  const std::string input = pattern_bytes(25000, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.which);
    EXPECT_EQ(testing::file_bytes(c.program).find("HEWCUT_FAULT") != std::string::npos, c.hooked);
    TempDir dir;
    TempDir side;
    dir.write("BIG.TXT", input);
    const Outcome run =
        run_program("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>\"$NOTES\"", c.program, "BIG.TXT", "/ans=s,10000,n,,n"},
                    dir.path(), {}, {"NOTES=" + side.file("notes"), "HEWCUT_FAULT=write:1"});
    EXPECT_EQ(run.exit_status, c.hooked ? 1 : 0) << run.output;
    EXPECT_EQ(side.read("notes").find("hewcut: injected fault write:1") != std::string::npos, c.hooked);
    EXPECT_EQ(dir.exists("BIG.003") && dir.read("BIG.003") == input.substr(20000), !c.hooked);
  }
}

// A real full disk: a file size limit for the child. The piece that reaches it fails with the
// host's reason and is not left under its name, the pieces before it are whole, and the status
// is 1; in the match way through the process, in the size way inside the kernel.
TEST(FullDisk, FileSizeLimitEndsTheRunWithAMessage) {
  const std::string marked = std::string(10000, 'a') + "MARK" + pattern_bytes(90000);
  struct Case {
    const char* reason;
    std::string input;
    std::string answers;
    int limit_kib;
    int whole_pieces;  // before the one cut at the limit
    size_t piece;      // their size
  } cases[] = {
      {"the second piece of the match way", marked, "/ans=m,MARK,1,1,,n", 50, 1, 10000},
      {"the first piece of the size way, in the kernel", pattern_bytes(1500000, 12), "/ans=s,1200000,n,,n", 1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    dir.write("BIG.TXT", c.input);
    // The limit is inherited through exec; SIGXFSZ is ignored so that the write fails with
    // EFBIG instead of killing the process.
    const Outcome outcome = run_program(
        "/bin/bash",
        {"-c", "ulimit -f " + std::to_string(c.limit_kib) + " && trap '' XFSZ && exec \"$0\" \"$@\"", program_path(),
         "BIG.TXT", c.answers},
        dir.path());
    EXPECT_EQ(outcome.exit_status, 1) << outcome.output;
    char cut_name[16];
    std::snprintf(cut_name, sizeof cut_name, "BIG.%03d", c.whole_pieces + 1);
    EXPECT_NE(outcome.output.find("Error in writing " + std::string(cut_name) + ": File too large"), std::string::npos)
        << outcome.output;
    for (int i = 0; i < c.whole_pieces; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "BIG.%03d", i + 1);
      EXPECT_EQ(dir.read(name), c.input.substr(static_cast<size_t>(i) * c.piece, c.piece)) << name;
    }
    // The piece that met the limit is not complete: neither it nor its part file is left.
    EXPECT_FALSE(dir.exists(cut_name));
    EXPECT_FALSE(dir.exists("." + std::string(cut_name) + ".hewcut-part"));
    char after[16];
    std::snprintf(after, sizeof after, "BIG.%03d", c.whole_pieces + 2);
    EXPECT_FALSE(dir.exists(after));
    EXPECT_EQ(dir.read("BIG.TXT"), c.input);
  }
}

}  // namespace
}  // namespace hewcut
