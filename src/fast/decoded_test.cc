// The decoded forms against the handlers: each script runs twice, once with its statements
// decoded and once by the handlers alone, and must leave the same counters, print the same
// and end the same way. Every row loops, so that its statements run decoded the second time.
#include "fast/decoded.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::assemble;
using testing::run_to_end_here;

struct Result {
  testing::Outcome outcome;
  std::vector<int32_t> counters;
  size_t decoded = 0;  // statements that ran in a decoded form
};

Result run_once(const std::string& script, bool fast) {
  FullMachine m;
  assemble(m, script);
  m.fast_paths = fast;
  m.counters[9] = 2147483647;  // counter 10
  m.counters[10] = -7;         // counter 11
  Result r;
  // Run to the end of the process, so that a run that fails can be compared too.
  r.outcome = run_to_end_here(m);
  if (r.outcome.exit_status == 0) {  // no statement error: the counters it ended with
    r.counters.assign(m.counters.begin(), m.counters.end());
    for (const Decoded& d : m.fast->decoded.at) {
      r.decoded += d.kind != DecodedKind::kUnknown && d.kind != DecodedKind::kHandler;
    }
  }
  return r;
}

TEST(DecodedStatements, RunAsTheirHandlersRunThem) {
  if (!kFastPaths) GTEST_SKIP() << "built without the fast paths: there is nothing to compare";
  struct Row {
    const char* why;
    const char* script;
  } rows[] = {
      {"counting down to a label",
       "    SetCounter 1=5\n1:  Increment 2\n    Decrement ^1,@1\n    Increment 3\n"},
      {"wrapping at the ends of 32 bits",
       "    SetCounter 1=3\n1:  Increment 10\n    Decrement 11\n    Calculate 10*\"3\\0=12\n"
       "    Calculate 11-10=13\n    Decrement 1\n    IfCounter 1>\"0\\0,@1\n"},
      {"an embedded command as the action",
       "    SetCounter 1=4\n1:  Decrement 1,{Increment}5\n    IfCounter 1^=\"0\\0,{Goto}@1\n"
       "    IfCounter 5=\"1\\0,{SetCounter}6=#5\n"},
      {"quoted numbers go into counter 1025",
       "    SetCounter 1=2\n1:  IfCounter 1<\"-3\\0,@2\n    Calculate 1025+1=7\n2:  Decrement 1\n"
       "    IfCounter 1025=1025,@3\n3:  IfCounter 1>\"0\\0,@1\n"},
      {"SetCounter's numbers as it reads them",
       "    SetCounter 1=2\n1:  SetCounter 2= +17abc\n    SetCounter 3=-99999999999\n    SetCounter 4=\n"
       "    SetCounter 5=#2\n    Decrement 1,@1\n    Decrement ^1,@1\n"},
      {"every comparison, inverted or not",
       "    SetCounter 1=3\n1:  IfCounter 1<\"2\\0,{Increment}20\n    IfCounter 1>\"2\\0,{Increment}21\n"
       "    IfCounter 1=\"2\\0,{Increment}22\n    IfCounter 1^<\"2\\0,{Increment}23\n"
       "    IfCounter 1^>11,{Increment}24\n    Decrement ^1,@1\n"},
      {"'#' references and several terms are left to the handlers",
       "    SetCounter 1=3\n    SetCounter 2=5\n1:  Increment #2\n    IfCounter 1>\"0\\0&2=\"1\\0,{Increment}30\n"
       "    Calculate 3/1=31\n    Decrement 1,@2\n    Goto @1\n2:  Stop\n"},
      {"a counter number out of range keeps the handler's message",
       "    SetCounter 1=2\n1:  Decrement ^1,@1\n    Increment 1026\n"},
      {"a counter number that wraps in 16 bits", "    SetCounter 1=2\n1:  Increment 65538\n    Decrement ^1,@1\n",
       },
      {"an undefined label", "    SetCounter 1=2\n1:  Decrement ^1,@1\n    Goto @9\n"},
      {"an invalid operator keeps its message",
       "    SetCounter 1=2\n1:  Decrement ^1,@1\n    Calculate 1%2=3\n"},
  };
  for (const Row& row : rows) {
    const Result fast = run_once(row.script, true);
    const Result plain = run_once(row.script, false);
    EXPECT_EQ(fast.outcome.exit_status, plain.outcome.exit_status) << row.why;
    EXPECT_EQ(fast.outcome.output, plain.outcome.output) << row.why;
    EXPECT_TRUE(fast.counters == plain.counters) << row.why << ": the counters differ";
    if (!fast.counters.empty()) {
      EXPECT_GT(fast.decoded, 0u) << row.why << ": nothing decoded";
    }
    EXPECT_EQ(plain.decoded, 0u) << row.why;
  }
}

}  // namespace
}  // namespace hewcut
