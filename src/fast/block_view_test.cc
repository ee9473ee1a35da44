// Fields left as views of the read window by ReadBlock: every command sees the bytes the block
// read put there, and the field pool, the counters and the output come out as a run without
// views leaves them, whatever uses the field next.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "registers/fields.h"
#include "tests/test_support.h"

namespace hewcut {
namespace {

using testing::FileRun;

struct Outcome {
  std::string out;
  std::vector<uint8_t> pool;
  std::vector<int32_t> counters;
  uint64_t views;
};

// Bytes with NULs and repeats, so that texts end early and Find finds things.
std::string sample(size_t size) {
  std::string s;
  uint32_t x = 7;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    const uint32_t r = (x >> 16) % 40;
    s.push_back(r == 0 ? '\0' : static_cast<char>('a' + r % 26));
  }
  return s;
}

Outcome run_once(const std::string& script, const std::string& input, bool fast) {
  FileRun run(script, {1000, 1000, 200, 20}, input);
  testing::set_field(run.m, 3, run.dir.file("in"));
  testing::set_field(run.m, 4, "XYZ");
  run.m.counters[1] = 299500;  // counter 2: near the end of the input
  run.m.counters[3] = 1500;   // counter 4: inside the second block
  run.m.fast_paths = fast;
  run.run();
  // Field 3 held the directory's name, which differs from run to run.
  std::fill_n(field_data(run.m, 2), field_capacity(run.m, 2), 0);
  Outcome o;
  o.out = run.dir.read("out");
  o.pool.assign(run.m.code_buffer.begin() + field_pool_start(run.m), run.m.code_buffer.end());
  o.counters.assign(run.m.counters.begin(), run.m.counters.end());
  o.views = run.m.block_view.made;
  return o;
}

TEST(BlockView, EveryUseOfTheFieldSeesTheBlock) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast paths: there is nothing to compare";
  struct Row {
    const char* why;
    std::string script;
  } rows[] = {
      {"written whole and by count", "ReadBlock 1\nWriteBlock 1\nReadBlock 1\nWriteBlock (#50)1\n"},
      {"Find in the view", "ReadBlock 1\nFind 1,\"ab\\0,5\nFind (3)1,4,6\nWriteBlock (#5)1\n"},
      {"the terminator after a full block", "ReadBlock 1\nIncrement 50\nPutCharCode 45,(#50)1\nDecrement 50\n"
                                            "WriteBlock 1\nWriteText 1\n"},
      {"a byte put into the block", "ReadBlock 1\nSetCounter 45=65\nPutCharCode 45,(10)1\nWriteBlock 1\n"},
      {"read as text", "ReadBlock 1\nCopy 1,2\nWriteText 2\nGetLength 1,7\nGetCharCode (999)1,8\n"},
      {"fields laid out anew", "ReadBlock 1\nDefineFields 500,1000\nWriteBlock 1\nWriteBlock 2\n"},
      {"a short block at the end keeps the bytes after it",
       "ReadBlock 1\nSetPosition 2\nReadBlock 1\nWriteBlock 1\n"},
      {"the window refilled under the view",
       "1:  ReadBlock 1\n    Find 1,4,5\n    WriteBlock (#50)1\n    IfCounter 50<\"1000\\0,@64\n"
       "    GetPosition 6\n    Calculate 6-\"10\\0=6\n    SetPosition 6\n    Goto @1\n"
       "64: WriteBlock 1\n"},
      {"the file written through a second stream after the read",
       "ReadBlock 1\nOpenSecond 3\nSelectSecond\nSetPosition 4\nWriteBlockToInput (10)2\nSetPosition 4\n"
       "ReadBlock 2\nSelectInput\nWriteBlock 1\nWriteBlock 2\n"},
      {"another field read far away, which moves the window",
       "ReadBlock 1\nSetCounter 9=200000\nSetPosition 9\nReadBlock 2\nWriteBlock 1\nWriteBlock 2\n"},
      {"two fields in one read", "ReadBlock 1,2\nWriteBlock 1\nWriteBlock 2\nReadBlock 2,1\nWriteBlock 1\n"},
      {"the text path after the view", "ReadBlock 1\nSetDelimiters {0A}\nReadText 2\nWriteBlock 1\nWriteText 2\n"},
  };
  const std::string input = sample(300000);  // more than one read window
  for (const Row& row : rows) {
    const Outcome fast = run_once(row.script, input, true);
    const Outcome plain = run_once(row.script, input, false);
    EXPECT_GT(fast.views, 0u) << row.why << ": no view was made";
    EXPECT_EQ(plain.views, 0u) << row.why;
    EXPECT_TRUE(fast.out == plain.out) << row.why << ": output " << fast.out.size() << " bytes, without views "
                                       << plain.out.size();
    size_t at = 0;
    while (at < fast.pool.size() && fast.pool[at] == plain.pool[at]) ++at;
    EXPECT_EQ(at, fast.pool.size()) << row.why << ": the field pool differs at byte " << at;
    EXPECT_TRUE(fast.counters == plain.counters) << row.why << ": the counters differ";
  }
}

}  // namespace
}  // namespace hewcut
