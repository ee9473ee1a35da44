/*
 * Checks how DefineFields lays out the field pool and what store_text may write into a field. The
 * layout tests compare starts, capacities and guard bytes with positions counted from
 * field_pool_start, or expect a refusal when the table or the pool would overflow. Others run one
 * machine twice, or define fields twice in one script, to show what survives and what is replaced.
 */
#include "registers/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::assemble;
using testing::on_console;
using testing::statement_error;
using testing::run_here;
using testing::run_to_end_here;

TEST(DefineFields, LaysOutEmptyFieldsOneAfterAnother) {
  FullMachine m;
  assemble(m, "DefineFields 80,0,#4\n");
  // The "#4" operand takes its capacity from counter 4, which is counters[3].
  m.counters[3] = 130;
  run_here(m);
  ASSERT_EQ(m.field_count, 3);
  int32_t pool = field_pool_start(m);
  EXPECT_EQ(m.fields[0].start, pool);
  EXPECT_EQ(m.fields[0].capacity, 80);
  EXPECT_EQ(m.fields[1].start, pool + 81);  // no gaps: capacity + 1 bytes each
  EXPECT_EQ(m.fields[1].capacity, 0);       // a field of capacity 0 takes one byte
  EXPECT_EQ(m.fields[2].start, pool + 82);
  EXPECT_EQ(m.fields[2].capacity, 130);  // the counter is read when the statement runs
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(field_length(m, f), 0u);
    EXPECT_EQ(field_data(m, f)[field_capacity(m, f)], 0) << "guard of field " << f + 1;
  }
}

TEST(DefineFields, ANewLayoutReplacesTheOldOne) {
  FullMachine m;
  assemble(m,
           "DefineFields 80,80,80\n"
           "NumberToText 1,3\n"
           "DefineFields 80,80\n"
           "GetLength 3,2\n");
  m.counters[0] = 42;
  // The second layout sets the field count to 2, so the reference to field 3 fails, although that
  // field held 42 a moment before.
  testing::Outcome out = run_to_end_here(m);
  testing::expect_statement_error(out, "Field number too large", Op::GetLength, "3,2]");
}

TEST(DefineFields, FieldsKeepTheirTextsIntoTheNextRun) {
  FullMachine m;
  // The first run finds 0 in counter 2, defines the field, stores 7 and increments the counter.
  // The second finds 1 and jumps to label 1, past DefineFields, which would have emptied the
  // field.
  assemble(m,
           "IfCounter 2=\"1\\0,@1\n"
           "DefineFields 80\n"
           "NumberToText 3,1\n"
           "1: Increment 2\n");
  m.counters[2] = 7;
  run_here(m);
  run_here(m);
  EXPECT_EQ(testing::field(m, 1), "7");
}

TEST(DefineFields, RefusesLayoutsThatLeaveThePoolOrTheTable) {
  // The pool of this image is 64000 - code length - 1 bytes; 60000 + 60000 cannot fit.
  struct Case {
    std::string statement;
    std::string description;
  } cases[] = {
      {"DefineFields 30000,30000,30000", "Fields do not fit in the field pool"},
  };
  {
    FullMachine m;
    assemble(m, cases[0].statement + "\n");
    testing::Outcome out = run_to_end_here(m);
    // The first two fields take 30001 bytes each, and the third would pass the end of the pool.
    // substr(13) drops the command name and its blank, leaving the operands that the message
    // quotes.
    testing::expect_statement_error(out, cases[0].description, Op::DefineFields, cases[0].statement.substr(13) + "]");
  }
  {
    // 1025 capacities of 0: one more than the table holds.
    std::string list;
    for (int i = 0; i < 1025; ++i) list += i ? ",0" : "0";
    FullMachine m;
    assemble(m, "DefineFields " + list + "\n");
    testing::Outcome out = run_to_end_here(m);
    EXPECT_EQ(out.exit_status, 1);
    // rfind with position 0 tests for a prefix, so the long quoted list need not be spelled out.
    EXPECT_EQ(out.output.rfind(on_console("\r\nToo many fields defined:\r\n["), 0), 0u) << out.output.substr(0, 40);
  }
  {
    std::string list;
    for (int i = 0; i < 1024; ++i) list += i ? ",0" : "0";
    FullMachine m;
    assemble(m, "DefineFields " + list + "\n");
    run_here(m);
    // The limit is tested before a field is placed, so the 1024th, which finds a count of 1023, is
    // still accepted.
    EXPECT_EQ(m.field_count, 1024);
  }
}

TEST(SetPadChar, TakesTheByteLiterally) {
  FullMachine m;
  assemble(m, "SetPadChar 0\n");
  run_here(m);
  EXPECT_EQ(m.pad_char, '0');
}

TEST(StoreText, RefusesTextsLongerThanTheCapacityAndKeepsTheGuard) {
  FullMachine m;
  assemble(m, "Stop\n");
  testing::lay_out_fields(m, {3, 5});
  // The three characters fill the field and the terminating NUL lands on its guard byte, directly
  // before field 2.
  store_text(m, 0, "abc");
  EXPECT_EQ(testing::field(m, 1), "abc");
  EXPECT_EQ(field_data(m, 1)[0], 0);  // the next field is untouched
  // store_text counts fields from 0 and the message from 1, so index 0 is reported as field 1.
  testing::Outcome out = run_to_end_here(m, [](Machine& mm) { store_text(mm, 0, "abcd"); });
  testing::expect_statement_error(out, "Text too long for field 1 (3 characters)", Op::Stop, "]");
}

}  // namespace
}  // namespace hewcut
