/*
 * Runs decode_key and cursor_sequence on fixed input and compares the results; both work on
 * strings alone, so no terminal is needed.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>

namespace hewcut::platform {
namespace {

// The rows with a modifier take the longest way: "\x1b[1;5A" loses ";5" and becomes "[1A", then
// "[A", scan 0x48, while "\x1b[3;2~" becomes "[3~", which the table holds as it is.
TEST(DecodeKey, PlainKeysAndTheSequencesOfExtendedKeys) {
  struct Case {
    const char* bytes;
    uint8_t code;
    uint8_t scan;
  } cases[] = {
      {"y", 'y', 0},          {"\r", 0x0D, 0},        {"\n", 0x0D, 0},        {"\x7f", 0x08, 0},
      {"\x1b", 0x1B, 0},      {"\x1b[A", 0, 0x48},    {"\x1bOA", 0, 0x48},    {"\x1b[B", 0, 0x50},
      {"\x1b[D", 0, 0x4B},    {"\x1b[C", 0, 0x4D},    {"\x1b[H", 0, 0x47},    {"\x1b[F", 0, 0x4F},
      {"\x1b[1~", 0, 0x47},   {"\x1b[4~", 0, 0x4F},   {"\x1b[5~", 0, 0x49},   {"\x1b[6~", 0, 0x51},
      {"\x1b[2~", 0, 0x52},   {"\x1b[3~", 0, 0x53},   {"\x1bOP", 0, 0x3B},    {"\x1bOS", 0, 0x3E},
      {"\x1b[15~", 0, 0x3F},  {"\x1b[21~", 0, 0x44},  {"\x1b[23~", 0, 0x85},  {"\x1b[24~", 0, 0x86},
      {"\x1b[[A", 0, 0x3B},   {"\x1b[1;5A", 0, 0x48}, {"\x1b[3;2~", 0, 0x53}, {"\x1b[1;2P", 0, 0x3B},
      {"\x1b[99~", 0x1B, 0},  // unknown: the escape character itself
  };
  for (const Case& c : cases) {
    Key key = decode_key(c.bytes);
    EXPECT_EQ(key.code, c.code) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(key.scan, c.scan) << testing::PrintToString(std::string(c.bytes));
  }
  // Built with a count, because a literal taken as a const char* would end at the NUL and give the
  // empty string, whose key has scan 0.
  Key nul = decode_key(std::string(1, '\0'));
  EXPECT_EQ(nul.code, 0);
  EXPECT_NE(nul.scan, 0);  // reported as an extended key, so the next GetKey does not wait
}

TEST(ControlSequences, CursorCountsFromZero) {
  EXPECT_EQ(cursor_sequence(0, 0), "\x1b[1;1H");
  EXPECT_EQ(cursor_sequence(12, 40), "\x1b[13;41H");
}

}  // namespace
}  // namespace hewcut::platform
