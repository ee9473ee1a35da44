#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::assemble;
using testing::field;
using testing::run_here;
using testing::run_to_end_here;
using testing::set_field;

constexpr int32_t kUntouched = -99;  // preset in the result counter and the one after it

TEST(Calculate, ComputesModulo2To32AndDividesWithRemainder) {
  struct Case {
    const char* statement;
    int32_t a, b;  // counters 1 and 2
    int r;         // result counter
    int32_t result;
    int32_t next;  // counter r + 1 afterwards: the remainder, or kUntouched
  } cases[] = {
      {"Calculate 1+2=3", INT32_MAX, 1, 3, INT32_MIN, kUntouched},
      {"Calculate 1-2=3", INT32_MIN, 1, 3, INT32_MAX, kUntouched},
      {"Calculate 1-2=3", 3, 5, 3, -2, kUntouched},
      {"Calculate 1*2=3", 65536, 65536, 3, 0, kUntouched},
      {"Calculate 1*2=3", -3, 7, 3, -21, kUntouched},
      {"Calculate 1/2=3", -7, 2, 3, -3, -1},
      {"Calculate 1/2=3", 7, -2, 3, -3, 1},
      {"Calculate 1/2=3", -7, -2, 3, 3, -1},
      {"Calculate 1/2=3", 12345, 0, 3, 0, 0},
      {"Calculate 1/2=3", INT32_MIN, -1, 3, INT32_MIN, 0},
      // r names the dividend and r + 1 the divisor: both results come from the old values.
      {"Calculate 1/2=1", 100, 7, 1, 14, 2},
      {"Calculate 1+\"-5\\0=3", 10, 0, 3, 5, kUntouched},
      {"Calculate 1+\" \t+12abc\\0=3", 10, 0, 3, 22, kUntouched},
      {"Calculate 1+\"abc\\0=3", 10, 0, 3, 10, kUntouched},
      {"Calculate 1*\"4294967298\\0=3", 3, 0, 3, 6, kUntouched},  // the quoted number wraps too
      {"Calculate 1+2=1025", 1, 2, 1025, 3, kUntouched},       // only division needs r + 1
  };
  for (const Case& c : cases) {
    FullMachine m;
    assemble(m, std::string(c.statement) + "\nStop\n");
    m.counters[0] = c.a;
    m.counters[1] = c.b;
    for (int n : {c.r, c.r + 1}) {
      if (n > 2 && n <= kCounterCount) m.counters[static_cast<size_t>(n - 1)] = kUntouched;
    }
    run_here(m);
    EXPECT_EQ(testing::counter(m, c.r), c.result) << c.statement << " with " << c.a << ", " << c.b;
    if (c.r < kCounterCount) {
      EXPECT_EQ(testing::counter(m, c.r + 1), c.next) << c.statement << " with " << c.a << ", " << c.b;
    }
  }
}

TEST(Calculate, AQuotedOperandLandsInTheScratchCounter) {
  // The splitting script's block count: size / 24000 into counter 3, remainder in counter 4.
  FullMachine m;
  assemble(m, "Calculate 2/\"24000\\0=3\nCalculate 9/\"7\\0=9\n");
  m.counters[1] = 50000;
  m.counters[8] = 100;
  run_here(m);
  EXPECT_EQ(testing::counter(m, 3), 2);
  EXPECT_EQ(testing::counter(m, 4), 2000);
  EXPECT_EQ(testing::counter(m, 9), 14);
  EXPECT_EQ(testing::counter(m, 10), 2);
  EXPECT_EQ(testing::counter(m, 1025), 7);  // the last quoted operand
}

// Runs one statement, through the way out of the process, over fields of 80, 80 and 3
// characters holding `texts`.
testing::Outcome fail_one(const std::string& statement, const char* f1 = "1", const char* f2 = "3") {
  FullMachine m;
  assemble(m, statement + "\n");
  testing::lay_out_fields(m, {80, 80, 3});
  set_field(m, 1, f1);
  set_field(m, 2, f2);
  return run_to_end_here(m);
}

TEST(Calculate, ErrorsShowTheStatementAfterItWasReadWhole) {
  testing::expect_statement_errors({
      {"Calculate 1%2=3", "Invalid math operator", Op::Calculate, "1%2=3]"},
      {"Calculate 1,2=3", "Invalid math operator", Op::Calculate, "1,2=3]"},
      // The equal sign is checked before the operator.
      {"Calculate 1%2;3", "Equal sign missing", Op::Calculate, "1%2;3]"},
      {"Calculate 1+\"5\\0;3", "Equal sign missing", Op::Calculate, "1+\"5"},
      // The result reference is read before the operator is examined.
      {"Calculate 1%2=1026", "Counter number too large", Op::Calculate, "1%2=1026]"},
      // No counter 1026 can take the remainder.
      {"Calculate 1/2=1025", "No counter after the result for the remainder", Op::Calculate, "1/2=1025]"},
      // A quoted text names no counter as the first operand.
      {"Calculate \"5\\0+2=3", "Counter number below 1", Op::Calculate, "\"5"},
      {"CalculateReal 1+2;3", "Missing equal sign", Op::CalculateReal, "1+2;3]"},
      {"CalculateReal 1%2=3", "Invalid math operator", Op::CalculateReal, "1%2=3]"},
      {"CalculateReal 1/2=3", "Text too long for field 3 (3 characters)", Op::CalculateReal, "1/2=3]"},
  }, [](const std::string& statement) { return fail_one(statement); });
}

// The digits of field 1 as one 64-bit number divided: the low 32 bits of the quotient, the
// remainder in the counter after them, the bits above in the last counter.
TEST(SplitDigits, DividesTheDigitsOfAFieldIn64Bits) {
  struct Case {
    const char* why;
    std::string text;  // field 1
    const char* statement;
    int32_t divisor;  // counter 2
    int32_t low, remainder, high;  // counters 3, 4 and 5
  } cases[] = {
      {"a piece size in blocks and a remainder", "50000", "SplitDigits 1/\"24000\\0=3,5", 0, 2, 2000, 0},
      {"2^32 + 1 blocks and 5 bytes", "103079215128005", "SplitDigits 1/\"24000\\0=3,5", 0, 1, 5, 1},
      {"the largest size", "9223372036854775807", "SplitDigits 1/\"24000\\0=3,5", 0, 2084490794, 7807, 89478},
      {"... with commas between thousands, as DigitsToNumber reads them", "9,223,372,036,854,775,807",
       "SplitDigits 1/\"24000\\0=3,5", 0, 2084490794, 7807, 89478},
      {"2^32 by 1: nothing in the low bits", "4294967296", "SplitDigits 1/\"1\\0=3,5", 0, 0, 0, 1},
      {"2^32 - 1 by 1: all of the low bits", "4294967295", "SplitDigits 1/\"1\\0=3,5", 0, -1, 0, 0},
      {"a counter for the divisor", "100", "SplitDigits 1/2=3,5", 7, 14, 2, 0},
      {"a divisor of 0", "100", "SplitDigits 1/2=3,5", 0, 0, 0, 0},
      {"a negative divisor", "100", "SplitDigits 1/2=3,5", -7, 0, 0, 0},
      {"an empty field is 0", "", "SplitDigits 1/\"24000\\0=3,5", 0, 0, 0, 0},
      {"the high bits held at 2147483647", "18446744073709551615", "SplitDigits 1/\"1\\0=3,5", 0, -1, 0,
       INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FullMachine m;
    assemble(m, std::string(c.statement) + "\nStop\n");
    testing::lay_out_fields(m, {80});
    set_field(m, 1, c.text);
    m.counters[1] = c.divisor;
    for (size_t n : {2u, 3u, 4u}) m.counters[n] = kUntouched;
    run_here(m);
    EXPECT_EQ(testing::counter(m, 3), c.low);
    EXPECT_EQ(testing::counter(m, 4), c.remainder);
    EXPECT_EQ(testing::counter(m, 5), c.high);
  }
}

// Field 1's digits times counter 2 (MultiplyDigits), or less it (SubtractDigits), in full,
// into field 2: one handler, the opcode choosing the operation.
TEST(DigitsArithmetic, WritesTheResultInFull) {
  struct Case {
    const char* why;
    const char* statement;
    std::string text;
    int32_t counter;
    const char* result;
  } cases[] = {
      {"records times their length past 2^31", "MultiplyDigits 1*2=2", "3000000", 1000, "3000000000"},
      {"commas between thousands", "MultiplyDigits 1*2=2", "1,000", 3, "3000"},
      {"the largest size", "MultiplyDigits 1*2=2", "9223372036854775807", 1, "9223372036854775807"},
      {"2^64 - 1, the largest product", "MultiplyDigits 1*2=2", "6148914691236517205", 3, "18446744073709551615"},
      {"a negative factor counts as 0", "MultiplyDigits 1*2=2", "5", -2, "0"},
      {"a budget less a block", "SubtractDigits 1-2=2", "10000000", 24000, "9976000"},
      {"past 32 bits", "SubtractDigits 1-2=2", "9223372036854775807", 2147483647, "9223372034707292160"},
      {"to 0", "SubtractDigits 1-2=2", "24000", 24000, "0"},
      {"below 0 gives 0", "SubtractDigits 1-2=2", "5", 7, "0"},
      {"a negative counter takes nothing", "SubtractDigits 1-2=2", "5", -2, "5"},
      {"commas between thousands, less", "SubtractDigits 1-2=2", "1,000", 1, "999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FullMachine m;
    assemble(m, std::string(c.statement) + "\nStop\n");
    testing::lay_out_fields(m, {80, 80});
    set_field(m, 1, c.text);
    m.counters[1] = c.counter;
    run_here(m);
    EXPECT_EQ(field(m, 2), c.result);
  }
}

TEST(SplitDigits, ErrorsShowTheStatementAfterItWasReadWhole) {
  testing::expect_statement_errors({
      {"SplitDigits 1*2=3,5", "Invalid math operator", Op::SplitDigits, "1*2=3,5]"},
      {"SplitDigits 1/2;3,5", "Equal sign missing", Op::SplitDigits, "1/2;3,5]"},
      {"SplitDigits 1/2=3;5", "Need comma between arguments", Op::SplitDigits, "1/2=3;5]"},
      {"SplitDigits 1/2=1025,5", "No counter after the result for the remainder", Op::SplitDigits, "1/2=1025,5]"},
      {"MultiplyDigits 1/2=2", "Invalid math operator", Op::MultiplyDigits, "1/2=2]"},
      {"MultiplyDigits 1*2;2", "Equal sign missing", Op::MultiplyDigits, "1*2;2]"},
      {"SubtractDigits 1+2=2", "Invalid math operator", Op::SubtractDigits, "1+2=2]"},
      {"SubtractDigits 1-2;2", "Equal sign missing", Op::SubtractDigits, "1-2;2]"},
  }, [](const std::string& statement) { return fail_one(statement); });
  // A product past 64 bits.
  FullMachine m;
  assemble(m, "MultiplyDigits 1*2=2\n");
  testing::lay_out_fields(m, {80, 80});
  set_field(m, 1, "6148914691236517206");
  m.counters[1] = 3;
  const testing::Outcome out = run_to_end_here(m);
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_NE(out.output.find("Number too large"), std::string::npos) << out.output;
}

TEST(CalculateReal, ReadsTextsAndWritesSixteenSignificantDigits) {
  struct Case {
    std::string f1, f2;
    const char* statement;
    const char* result;
  } cases[] = {
      {"1.5", "2.25", "CalculateReal 1*2=3", "3.375"},
      {"1", "3", "CalculateReal 1/2=3", "0.3333333333333333"},
      {"2", "3", "CalculateReal 1/2=3", "0.6666666666666666"},
      {"0.1", "", "CalculateReal 1+\"0.2\\0=3", "0.3"},  // trailing zeros removed
      {"10", "4", "CalculateReal 1-2=3", "6"},            // and the decimal point
      {"12abc", "", "CalculateReal 1+2=3", "12"},
      {"  -2.5e2x", "1", "CalculateReal 1+2=3", "-249"},
      {".5", "1e", "CalculateReal 1+2=3", "1.5"},  // an exponent needs its digits
      {"+3E+2", "1", "CalculateReal 1*2=3", "300"},
      {"1e16", "0", "CalculateReal 1+2=3", "1e+16"},
      {"999999999999999", "1", "CalculateReal 1+2=3", "1000000000000000"},
      {"0.00001", "0", "CalculateReal 1+2=3", "1e-05"},
      {"0.0001", "0", "CalculateReal 1+2=3", "0.0001"},
      {"123456789012345678", "0", "CalculateReal 1+2=3", "1.234567890123457e+17"},
      {"1e308", "10", "CalculateReal 1*2=3", "Inf"},
      {"-1e308", "10", "CalculateReal 1*2=3", "-Inf"},
      {"1e400", "1", "CalculateReal 1-2=3", "Inf"},  // too large to read: infinite
      {"1e-400", "5", "CalculateReal 1+2=3", "5"},   // too small to read: 0
      // Real division by zero gives the infinite result, and NaN for 0 / 0.
      {"1", "0", "CalculateReal 1/2=3", "Inf"},
      {"-1", "", "CalculateReal 1/2=3", "-Inf"},
      {"0", "0", "CalculateReal 1/2=3", "NaN"},
      // Only the first 99 characters count.
      {std::string(98, ' ') + "7", "0", "CalculateReal 1+2=3", "7"},
      {std::string(97, ' ') + "123", "0", "CalculateReal 1+2=3", "12"},
      {std::string(99, ' ') + "7", "5", "CalculateReal 1+2=3", "5"},
  };
  for (const Case& c : cases) {
    FullMachine m;
    assemble(m, std::string(c.statement) + "\n");
    testing::lay_out_fields(m, {120, 120, 80});
    set_field(m, 1, c.f1);
    set_field(m, 2, c.f2);
    set_field(m, 3, "old");
    run_here(m);
    EXPECT_EQ(field(m, 3), c.result) << c.statement << " with [" << c.f1 << "] and [" << c.f2 << "]";
  }
}

}  // namespace
}  // namespace hewcut
