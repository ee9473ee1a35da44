/*
 * Tests the image loader at two levels. The ImageLoader tests hand bytes straight to parse_image
 * and look at the status and the machine's state. The ProgramFile tests stamp an image onto the
 * real engine, run the result in a temporary directory and compare exit status and console output,
 * which also covers the way from the recorded offset to the loader's messages.
 */
#include "pcode/image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "pcode/stamp.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::statement_bytes;

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A run of count equal label entries; 256 make a complete table. The default is negative, which
// the loader takes as an undefined label.
std::string labels_text(int count, const std::string& each = "-20:") {
  std::string text;
  for (int i = 0; i < count; ++i) text += each;
  return text;
}

TEST(ImageLoader, AcceptsAWellFormedImage) {
  std::array<int32_t, 256> labels;
  labels.fill(kUndefinedLabelOffset);
  labels[0] = 0;  // offset 0: defined, the first statement
  // Each stop statement with its NUL takes 3 bytes, so the code is 6 long and a label may be 0 to
  // 5.
  labels[64] = 4;
  std::vector<uint8_t> code = bytes(statement_bytes(Op::Stop, "]") + '\0' + statement_bytes(Op::Stop, "]") + '\0');
  FullMachine m;
  ASSERT_EQ(parse_image(build_image(code, labels), m), ImageStatus::kLoaded);
  EXPECT_EQ(m.code_length, 6);
  EXPECT_EQ(m.labels[0], 0);
  EXPECT_EQ(m.labels[64], 4);
  EXPECT_EQ(m.labels[1], kNoPosition);
  EXPECT_EQ(m.code_buffer[6], 0);  // the byte after the code
  EXPECT_EQ(m.code_buffer[7], 0);  // the pool's first byte
}

// One entry of -1 and 255 of -7 fill the table: any negative offset counts as undefined, not just
// one agreed value.
TEST(ImageLoader, LeadingBlanksAndSignsInNumbers) {
  FullMachine m;
  std::string image = "\xFF  +3:" + statement_bytes(Op::Stop, "]") + '\0' + " -1:" + labels_text(255, "\t-7:");
  EXPECT_EQ(parse_image(bytes(image), m), ImageStatus::kLoaded);
  EXPECT_EQ(m.code_length, 3);
  // Nine digits are still a number; leading zeros count among them.
  FullMachine n;
  // The literal is split after \xFF because a hex escape takes in all the hex digits that follow
  // it.
  std::string nine = "\xFF" "000000003:" + statement_bytes(Op::Stop, "]") + '\0' + labels_text(256, "-000000001:");
  EXPECT_EQ(parse_image(bytes(nine), n), ImageStatus::kLoaded);
  EXPECT_EQ(n.code_length, 3);
}

// Once the 0xFF marker is there, each failure is kDamaged; only an empty image or another first
// byte gives kNoMarker. The label case sits right on the limit: with 3 bytes of code, offset 2 is
// the last one allowed and 3 is refused. The ten-digit length is 2^32 + 3, so it must be turned
// down by its digit count before it can pass for 3.
TEST(ImageLoader, RejectsMissingOrDamagedImages) {
  std::string stop = statement_bytes(Op::Stop, "]") + '\0';
  struct Case {
    const char* what;
    std::string image;
    ImageStatus status;
  } cases[] = {
      {"nothing at all", "", ImageStatus::kNoMarker},
      {"wrong marker", "\x7F" "3:" + stop + labels_text(256), ImageStatus::kNoMarker},
      {"no length", "\xFF:" + stop, ImageStatus::kDamaged},
      {"length without colon", "\xFF" "3" + stop, ImageStatus::kDamaged},
      {"negative length", "\xFF-3:" + stop + labels_text(256), ImageStatus::kDamaged},
      {"length beyond the code buffer", "\xFF" "63999:" + stop, ImageStatus::kDamaged},
      {"code cut short", "\xFF" "30:" + stop, ImageStatus::kDamaged},
      {"label table cut short", "\xFF" "3:" + stop + labels_text(255), ImageStatus::kDamaged},
      {"label entry without a number", "\xFF" "3:" + stop + labels_text(255) + ":", ImageStatus::kDamaged},
      {"label outside the code", "\xFF" "3:" + stop + "3:" + labels_text(255), ImageStatus::kDamaged},
      {"absurdly long number", "\xFF" "99999999999999:" + stop, ImageStatus::kDamaged},
      {"a sign without digits", "\xFF-:" + stop + labels_text(256), ImageStatus::kDamaged},
      {"ten digits, which 32 bits wrap to 3", "\xFF" "4294967299:" + stop + labels_text(256), ImageStatus::kDamaged},
  };
  for (const Case& c : cases) {
    FullMachine m;
    EXPECT_EQ(parse_image(bytes(c.image), m), c.status) << c.what;
    // parse_image zeroes code_length before it reads and sets it again only on success.
    EXPECT_EQ(m.code_length, 0) << c.what;  // nothing of a rejected image is run
  }
}

// The two zero bytes parse_image puts after the code land at 63998 and 63999, so this length needs
// a buffer of at least 64000 bytes.
TEST(ImageLoader, TheLargestCodeStillLeavesAPoolByte) {
  std::string code(63998, '\0');
  FullMachine m;
  EXPECT_EQ(parse_image(bytes("\xFF" "63998:" + code + labels_text(256)), m), ImageStatus::kLoaded);
}

// A program made of the real engine and the given image bytes, in a temporary directory.
std::string make_test_program(const testing::TempDir& dir, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> program;
  std::string error;
  const std::string engine = testing::file_bytes(testing::engine_path());
  // An ASSERT cannot be used in a function that returns a value, so a failed stamp is recorded and
  // the test goes on.
  EXPECT_TRUE(make_program(bytes(engine), image, &program, &error)) << error;
  std::string path = dir.file("prog");
  dir.write("prog", std::string(program.begin(), program.end()));
  ::chmod(path.c_str(), 0755);
  return path;
}

// The engine's offset field is still all zeros, so load_program passes an empty image to
// load_image, which reports the missing marker.
TEST(ProgramFile, EngineWithoutAnImage) {
  testing::TempDir dir;
  testing::Outcome out = testing::run_program(testing::engine_path(), {}, dir.path());
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_EQ(out.output, testing::on_console("Unable to load p-code\n"));
}

// With the empty image the recorded offset equals the size of the whole file, so there is nothing
// to read and the marker is missing. The last case promises 10 bytes of code and holds 3.
TEST(ProgramFile, LoaderMessagesForBadImages) {
  struct Case {
    std::string image;
    std::string message;
  } cases[] = {
      {"\x01" "3:", "Unable to load p-code\n"},
      {"", "Unable to load p-code\n"},
      {"\xFF" "abc", "\r\nError reading pseudo-compiled code\r\n"},
      {"\xFF" "10:abc", "\r\nError reading pseudo-compiled code\r\n"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    std::string program = make_test_program(dir, bytes(c.image));
    testing::Outcome out = testing::run_program(program, {}, dir.path());
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(out.output, testing::on_console(c.message));
  }
}

TEST(ProgramFile, RunsTheAppendedScript) {
  testing::TempDir dir;
  std::array<int32_t, 256> labels;
  labels.fill(kUndefinedLabelOffset);
  std::string code = statement_bytes(Op::Print, "\"hello\n") + '\0' + "]" + '\0' + statement_bytes(Op::Stop, "]") + '\0';
  std::string program = make_test_program(dir, build_image(bytes(code), labels));
  testing::Outcome out = testing::run_program(program, {}, dir.path());
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_EQ(out.output, testing::on_console("hello\n"));
}

// make_program fails in the field search, before it looks at the image, so a bare marker byte will
// do.
TEST(ProgramFile, StampingNeedsTheMarkedField) {
  std::vector<uint8_t> program;
  std::string error;
  EXPECT_FALSE(make_program(bytes("not an engine"), bytes("\xFF"), &program, &error));
  EXPECT_NE(error.find("no image offset field"), std::string::npos);
}

}  // namespace
}  // namespace hewcut
