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

}  // namespace
}  // namespace hewcut::platform
