// The fixtures that the field commands' tests share: fields of known capacities holding given
// texts, a statement run over them, and the failure it must end with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/harness.h"

namespace hewcut::field_tests {

using testing::assemble;
using testing::field;
using testing::run_here;
using testing::run_to_end_here;
using testing::set_field;

// Fields 1 to 3 hold 80 characters, field 4 holds 3 and field 5 holds 80 (it lies right after
// field 4, so a write past field 4's storage shows in field 5).
inline void prepare(Machine& m, const std::string& script, const std::vector<std::string>& texts) {
  assemble(m, script);
  testing::lay_out_fields(m, {80, 80, 80, 3, 80});
  for (size_t i = 0; i < texts.size(); ++i) set_field(m, static_cast<int>(i + 1), texts[i]);
}

// The text of field 1 after `statement` ran over fields holding `texts`, counter 5 holding c5.
struct Case {
  const char* statement;
  std::vector<std::string> texts;
  const char* expected;  // field 1 afterwards
  int32_t c5 = 0;
};

inline void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    FullMachine m;
    prepare(m, std::string(c.statement) + "\n", c.texts);
    m.counters[4] = c.c5;
    run_here(m);
    EXPECT_EQ(field(m, 1), c.expected) << c.statement << " on [" << c.texts[0] << "], counter 5 " << c.c5;
  }
}

inline void expect_failure(const std::string& statement, const std::vector<std::string>& texts, const std::string& expected,
                           int32_t c5 = 0) {
  FullMachine m;
  prepare(m, statement + "\n", texts);
  m.counters[4] = c5;
  testing::Outcome out = run_to_end_here(m);
  EXPECT_EQ(out.exit_status, 1) << statement;
  EXPECT_EQ(out.output, expected) << statement;
}

// Runs `script` over fields of the given capacities holding `texts`; returns what it printed.
inline std::string run_over(Machine& m, const std::string& script, std::initializer_list<uint16_t> capacities,
                            const std::vector<std::string>& texts) {
  assemble(m, script);
  testing::lay_out_fields(m, capacities);
  for (size_t i = 0; i < texts.size(); ++i) set_field(m, static_cast<int>(i + 1), texts[i]);
  return run_here(m);
}

}  // namespace hewcut::field_tests
