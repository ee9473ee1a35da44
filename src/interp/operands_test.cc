/*
 * Checks the operand parsers mostly from outside: a statement is assembled, counters or the field
 * count are set, the machine runs, and the test reads back a counter, a field or the console text.
 * Signed decimals and 16-bit numbers are read by calling their parsers directly. Statements number
 * counters and fields from 1, while the counters array is indexed from 0.
 */
#include "interp/operands.h"

#include <gtest/gtest.h>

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

TEST(Operands, IndirectReferencesUseTheLow16BitsOfEachLevel) {
  struct Case {
    int32_t c50;
    int32_t c7;
    int32_t c9;
    const char* statement;
    int expected_counter;  // the counter that receives 123
  } cases[] = {
      {3, 0, 0, "SetCounter #50=123", 3},
      {65539, 0, 0, "SetCounter #50=123", 3},  // 65539 = 0x10003: low 16 bits are 3
      {0, 9, 2, "SetCounter ##7=123", 2},      // counter 7 names counter 9, which names counter 2
  };
  for (const Case& c : cases) {
    FullMachine m;
    assemble(m, std::string(c.statement) + "\n");
    // Counters 50, 7 and 9 stand at indexes 49, 6 and 8. Each '#' replaces the number by the low
    // 16 bits of the counter it names, so ##7 goes from 7 to 9 to 2.
    m.counters[49] = c.c50;
    m.counters[6] = c.c7;
    m.counters[8] = c.c9;
    run_here(m);
    EXPECT_EQ(m.counters[static_cast<size_t>(c.expected_counter - 1)], 123) << c.statement;
  }
}

TEST(Operands, FieldReferenceThroughACounter) {
  FullMachine m;
  assemble(m, "NumberToText 1,#50\n");
  testing::lay_out_fields(m, {80, 80, 80});
  m.counters[0] = 77;
  m.counters[49] = 65539;
  run_here(m);
  EXPECT_EQ(testing::field(m, 3), "77");
}

TEST(Operands, RangeChecksRejectNumbersOutsideTheTables) {
  struct Case {
    const char* statement;
    int32_t c1;
    const char* description;
  } cases[] = {
      {"Increment 1025", 0, nullptr},
      {"Increment 1026", 0, "Counter number too large"},
      {"Increment 0", 0, "Counter number below 1"},
      {"Increment #1", -5, "Counter number below 1"},
      {"Increment 40000", 0, "Counter number below 1"},  // 16-bit reading: negative
      {"GetLength 30,1", 0, nullptr},
      {"GetLength 31,1", 0, "Field number too large"},
      {"GetLength 0,1", 0, "Field number below 1"},
      {"GetLength #1,2", 65535, "Field number below 1"},  // low 16 bits read as -1
  };
  for (const Case& c : cases) {
    FullMachine m;
    assemble(m, std::string(c.statement) + "\n");
    // Only the count is set and no field is laid out: 30 is the last number accepted, 31 the first
    // refused.
    m.field_count = 30;
    m.counters[0] = c.c1;
    testing::Outcome out = run_to_end_here(m);
    if (!c.description) {
      EXPECT_EQ(out.exit_status, 0) << c.statement;
      EXPECT_EQ(out.output, "") << c.statement;
      continue;
    }
    EXPECT_EQ(out.exit_status, 1) << c.statement;
    // The error quotes the statement as it stands in the code: opcode byte, arguments, ']'.
    // GetLength 31,1 gives the byte 0xB8 and then 31,1].
    std::string arguments = std::string(c.statement).substr(std::string(c.statement).find(' ') + 1);
    std::string text = static_cast<char>(m.code_buffer[0]) + arguments + "]";
    EXPECT_EQ(out.output, on_console(std::string("\r\n") + c.description + ":\r\n[" + text + "\r\n"))
        << c.statement;
  }
}

// With no fields defined, 1 already exceeds the count, and the upper limit is tested first, which
// decides the message.
TEST(Operands, EveryFieldIsRejectedBeforeTheFirstLayout) {
  FullMachine m;
  assemble(m, "GetLength 1,1\n");
  testing::Outcome out = run_to_end_here(m);
  testing::expect_statement_error(out, "Field number too large", Op::GetLength, "1,1]");
}

TEST(Operands, LongChainsOfIndirectionDoNotExhaustTheStack) {
  FullMachine m;
  // Counter 1 names itself, so any depth of '#' stays valid.
  assemble(m, "SetCounter " + std::string(30000, '#') + "1=5\n");
  // Needed before the run: if counter 1 held 0, the second '#' level would fail as a number below
  // 1.
  m.counters[0] = 1;
  run_here(m);
  EXPECT_EQ(m.counters[0], 5);
}

TEST(Operands, SignedDecimalReading) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"  -12abc", -12}, {"", 0}, {"abc", 0}, {"\t\r\n+7", 7}, {"4294967297", 1}, {"-2147483648", INT32_MIN},
  };
  // Digits accumulate modulo 2^32 before the sign applies: 4294967297 leaves 1, and 2147483648
  // negated keeps its bit pattern, INT32_MIN.
  for (const Case& c : cases) EXPECT_EQ(read_signed_decimal(c.text), c.value) << c.text;
}

TEST(Operands, DecimalNumbersWrapIn16Bits) {
  FullMachine m;
  assemble(m, "SetCounter 1=0\n");
  m.position = 0;
  m.code_buffer[0] = '6';
  m.code_buffer[1] = '5';
  m.code_buffer[2] = '5';
  m.code_buffer[3] = '3';
  m.code_buffer[4] = '7';
  m.code_buffer[5] = 'x';
  m.code_length = 6;
  EXPECT_EQ(parse_number(m), 1);  // 65537 mod 65536
  EXPECT_EQ(m.peek(), 'x');       // the letter is left for the command
}

}  // namespace
}  // namespace hewcut
