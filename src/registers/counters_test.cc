/*
 * Runs short scripts against the counter commands and compares the resulting counters, field texts
 * and printed output with expected values. OneRun does the whole cycle in its constructor:
 * assemble, lay out two fields, seed field 1 and counter 1, run; a test then inspects the machine
 * it leaves behind. Assembly comes first because the field pool starts right behind the code, so
 * its place depends on the code's length. Statements that must be refused go through
 * run_to_end_here, whose Outcome carries the exit status and the message.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::assemble;
using testing::field;
using testing::statement_error;
using testing::run_here;
using testing::run_to_end_here;
using testing::set_field;

// Runs one statement on counter 1 = `c1` and field 1 = `text`; returns counter 2 (or
// counter 1 when the statement writes that).
struct OneRun {
  FullMachine m;
  OneRun(const std::string& script, int32_t c1 = 0, const std::string& text = "") {
    assemble(m, script);
    // Field 2 has capacity 3, so its guard byte is position 4, which the tests of positions rely
    // on.
    testing::lay_out_fields(m, {80, 3});
    set_field(m, 1, text);
    m.counters[0] = c1;
    output = run_here(m);
  }
  // Scripts count counters from 1 and the array from 0: counter(2) reads counters[1].
  int32_t counter(int n) { return m.counters[static_cast<size_t>(n - 1)]; }
  std::string output;
};

TEST(Counters, StepsWrapModulo2To32) {
  EXPECT_EQ(OneRun("Increment 1\n", INT32_MAX).counter(1), INT32_MIN);
  EXPECT_EQ(OneRun("Decrement 1\n", INT32_MIN).counter(1), INT32_MAX);
}

TEST(Counters, DecrementPerformsItsActionAtZero) {
  struct Case {
    const char* statement;
    int32_t start;
    const char* printed;
  } cases[] = {
      {"Decrement 1,@1", 1, "T"},  {"Decrement 1,@1", 5, "F"},  {"Decrement ^1,@1", 1, "F"},
      {"Decrement ^1,@1", 5, "T"}, {"Decrement 1", 1, "F"},
      {"Decrement 1,{AF}\"T\\0,\"T\\0", 1, "TTF"},  // an embedded command as the action
      {"Decrement 1,{AF}\"T\\0,\"T\\0", 2, "F"},    // false: the whole action is skipped
  };
  for (const Case& c : cases) {
    // The script shows which way control went. A jump to label 1 prints T; falling through prints
    // F, and Stop then keeps the run from reaching the label. From 1, "Decrement 1,@1" brings the
    // counter to 0 and jumps, while from 5 it leaves 4 and falls through.
    OneRun r(std::string(c.statement) + "\nPrint \"F\\0\nStop\n1: Print \"T\\0\n", c.start);
    EXPECT_EQ(r.output, c.printed) << c.statement << " from " << c.start;
  }
}

TEST(Counters, SetCounterReadsASignedNumberOrACounter) {
  struct Case {
    const char* statement;
    int32_t expected;
  } cases[] = {
      {"SetCounter 2=-3", -3}, {"SetCounter 2= \t7", 7}, {"SetCounter 2=abc", 0}, {"SetCounter 2=#1", 99},
      {"SetCounter 2=2147483648", INT32_MIN},
  };
  // Counter 1 starts at 99, which only the "#1" form copies. The number 2147483648 is one more
  // than INT32_MAX and wraps to INT32_MIN, and a text without digits gives 0.
  for (const Case& c : cases) EXPECT_EQ(OneRun(std::string(c.statement) + "\n", 99).counter(2), c.expected) << c.statement;
}

TEST(Counters, ConversionsBetweenTextsAndNumbers) {
  EXPECT_EQ(OneRun("TextToNumber 1,2\n", 0, "  -12abc").counter(2), -12);
  EXPECT_EQ(OneRun("DigitsToNumber 1,2\n", 0, "  -12abc").counter(2), 12);
  EXPECT_EQ(OneRun("DigitsToNumber 1,2\n", 0, "1,000,000").counter(2), 1000000);
  // The letter is skipped and the digits join up: 1, then 1 * 10 + 4 = 14.
  EXPECT_EQ(OneRun("DigitsToNumber 1,2\n", 0, "1e4").counter(2), 14);
  EXPECT_EQ(OneRun("DigitsToNumber 1,2\n", 5, "").counter(2), 0);
  EXPECT_EQ(OneRun("GetLength 1,2\n", 0, "").counter(2), 0);
  EXPECT_EQ(OneRun("GetLength 1,2\n", 0, "hello").counter(2), 5);
  for (auto [value, text] : {std::pair{0, "0"}, std::pair{-5, "-5"}, std::pair{INT32_MIN, "-2147483648"}}) {
    // The first 1 names the counter and the second the field, so the text replaces field 1's empty
    // one.
    OneRun r("NumberToText 1,1\n", value);
    EXPECT_EQ(field(r.m, 1), text);
  }
}

TEST(Counters, CharacterCodes) {
  EXPECT_EQ(OneRun("GetCharCode 1,2\n", 0, "").counter(2), 0);
  // Bytes are read unsigned: 0xE9 gives 233, where a signed char would give -23.
  EXPECT_EQ(OneRun("GetCharCode 1,2\n", 0, "\xE9x").counter(2), 233);
  EXPECT_EQ(OneRun("GetCharCode (2)1,2\n", 0, "ab").counter(2), 'b');
  EXPECT_EQ(OneRun("GetCharCode (3)1,2\n", 0, "ab").counter(2), 0);   // the terminator
  EXPECT_EQ(OneRun("GetCharCode (99)1,2\n", 0, "ab").counter(2), 0);  // outside the field: 0
  {
    // A code of 0 at position 3 becomes the new terminator, so only AB is left of the text
    // although D and E stay in storage.
    OneRun r("PutCharCode 1,(3)1\n", 0, "ABCDE");
    EXPECT_EQ(field(r.m, 1), "AB");
  }
  {
    OneRun r("PutCharCode 1,1\n", 321, "xyz");  // low 8 bits: 65, 'A'
    EXPECT_EQ(field(r.m, 1), "Ayz");
  }
  {
    // Writing over the terminator joins the bytes that follow in storage, up to the next 0.
    FullMachine m;
    assemble(m, "PutCharCode 1,(2)1\n");
    testing::lay_out_fields(m, {80});
    uint8_t* data = m.code_buffer.data() + m.fields[0].start;
    // The six bytes are a, 0, c, d, 0 and the literal's own NUL. They are copied straight into
    // storage because the text has to contain a 0 in its middle; the statement then replaces that
    // 0 at position 2 with b.
    std::memcpy(data, "a\0cd\0", 6);
    m.counters[0] = 'b';
    run_here(m);
    EXPECT_EQ(field(m, 1), "abcd");
  }
}

TEST(Counters, TextsLongerThanTheFieldAreRefused) {
  // Field 2 holds 3 characters: 4 digits are refused, never cut.
  FullMachine m;
  assemble(m, "NumberToText 1,2\n");
  testing::lay_out_fields(m, {80, 3});
  m.counters[0] = 1000;
  testing::Outcome out = run_to_end_here(m);
  testing::expect_statement_error(out, "Text too long for field 2 (3 characters)", Op::NumberToText, "1,2]");
}

TEST(Counters, PositionsOutsideTheFieldAreRefusedForWriting) {
  // Position 0 lies before the field and 5 past its guard, so both are refused even with code 0
  // from counter 1. Position 4 is the guard itself, refused here because counter 2 holds 65.
  for (const char* statement : {"PutCharCode 1,(0)2", "PutCharCode 1,(5)2", "PutCharCode 2,(4)2"}) {
    FullMachine m;
    assemble(m, std::string(statement) + "\n");
    testing::lay_out_fields(m, {80, 3});
    m.counters[0] = 0;
    m.counters[1] = 65;
    testing::Outcome out = run_to_end_here(m);
    EXPECT_EQ(out.exit_status, 1) << statement;
    EXPECT_NE(out.output.find("Position outside the field"), std::string::npos) << statement;
  }
  // Code 0 into the guard byte (position capacity + 1) is what the splitting loops do.
  OneRun ok("PutCharCode 1,(4)2\n", 0);
  EXPECT_EQ(ok.output, "");
}

TEST(Counters, MissingSeparatorsAreReported) {
  // The last string of a case is the operand text as the message shows it, with the statement's
  // end mark ']' behind it; an operand that ends in ']' itself therefore shows two.
  testing::expect_statement_errors({
      {"SetCounter 1:5", "Need equal sign between arguments", Op::SetCounter, "1:5]"},
      {"GetLength 1;2", "Need comma between arguments", Op::GetLength, "1;2]"},
      {"NumberToText 1 1", "Need comma between arguments", Op::NumberToText, "1 1]"},
      {"TextToNumber 1.2", "Need comma between arguments", Op::TextToNumber, "1.2]"},
      {"DigitsToNumber 1]", "Need comma between arguments", Op::DigitsToNumber, "1]]"},
      {"PutCharCode 1-1", "Need comma between arguments", Op::PutCharCode, "1-1]"},
      {"GetCharCode 1=1", "Need comma between arguments", Op::GetCharCode, "1=1]"},
  }, [](const std::string& statement) {
    FullMachine m;
    assemble(m, statement + "\n");
    testing::lay_out_fields(m, {80});
    return run_to_end_here(m);
  });
}

TEST(Counters, KeepTheirValuesIntoTheNextRun) {
  FullMachine m;
  assemble(m, "Increment 7\n");
  // Neither run resets the counters, so the second Increment finds 1 and leaves 2.
  run_here(m);
  run_here(m);
  EXPECT_EQ(m.counters[6], 2);
}

}  // namespace
}  // namespace hewcut
