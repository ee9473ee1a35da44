#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/temporary.h"

namespace hewcut::platform {
namespace {

// A part file's name is the piece's own with a dot before it and ".hewcut-part" after it, and
// only such a name, or a join's output under its name of its own, is a temporary file's.
TEST(TemporaryNames, PartFilesAndJoinOutputsAreKnownByTheirNames) {
  EXPECT_EQ(part_file_name("BIG.004"), ".BIG.004.hewcut-part");
  EXPECT_EQ(part_file_target(part_file_name(".hidden.001")), ".hidden.001");
  struct Case {
    const char* name;
    bool temporary;
    std::optional<std::string> piece;  // the piece a part file stands for
  };
  const Case cases[] = {
      {".BIG.004.hewcut-part", true, "BIG.004"},
      {".hewcut-part", false, std::nullopt},
      {"..hewcut-part", false, std::nullopt},
      {"BIG.004.hewcut-part", false, std::nullopt},
      {".BIG.004.hewcut-part2", false, std::nullopt},
      {".OUT.TXT.hewcut-a1b2c3", true, std::nullopt},
      {".OUT.TXT.hewcut-a1b2c", false, std::nullopt},
      {"OUT.TXT.hewcut-a1b2c3", false, std::nullopt},
      {"BIG.004", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_temporary_name(c.name), c.temporary);
    EXPECT_EQ(part_file_target(c.name), c.piece);
  }
}

// A piece whose name is as long as a directory's entry may be still gets a part file: one of at
// most 255 bytes, cut at a character's start, another for each name.
TEST(TemporaryNames, ALongNameGetsAShortenedPartFileOfItsOwn) {
  const std::string long_name = std::string(240, 'A') + ".001";
  const std::string part = part_file_name(long_name);
  EXPECT_LE(part.size(), 255u);
  EXPECT_TRUE(is_temporary_name(part));
  EXPECT_NE(part, part_file_name(std::string(240, 'A') + ".002"));
  EXPECT_EQ(part.rfind("." + std::string(200, 'A'), 0), 0u);
  // Two-byte characters: the cut never falls inside one.
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += "\xC3\x89";
  const std::string accented_part = part_file_name(accented + ".001");
  EXPECT_LE(accented_part.size(), 255u);
  const size_t tag = accented_part.rfind('~');
  ASSERT_NE(tag, std::string::npos);
  EXPECT_EQ((tag - 1) % 2, 0u) << "a character cut in two";
  EXPECT_EQ(part_file_name("BIG.001"), ".BIG.001.hewcut-part");
}

}  // namespace
}  // namespace hewcut::platform
