/*
 * Checks the locale decision with a table of variable values, passed as arguments so that the
 * environment of the test run has no influence.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

namespace hewcut::platform {
namespace {

TEST(LocaleIsUtf8, TheFirstVariableSetDecides) {
  struct Case {
    const char* why;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // Rows whose variables disagree pin the order of precedence. In the last row the name is cut
  // after the dot, leaving ISO-8859-1, so the UTF-8 before it does not count.
  const Case cases[] = {
      {"nothing set: the C locale", nullptr, nullptr, nullptr, false},
      {"LANG names UTF-8", nullptr, nullptr, "en_US.UTF-8", true},
      {"the set's name in any case, without its hyphen", nullptr, nullptr, "de_DE.utf8", true},
      {"a modifier after the set", nullptr, nullptr, "ca_ES.UTF-8@valencia", true},
      {"another set", nullptr, nullptr, "en_US.ISO-8859-1", false},
      {"C and POSIX", nullptr, "POSIX", "C", false},
      {"LC_CTYPE before LANG", nullptr, "C", "en_US.UTF-8", false},
      {"LC_ALL before the others", "C.UTF-8", "C", "C", true},
      {"LC_ALL before a UTF-8 LANG", "C", nullptr, "C.UTF-8", false},
      {"an empty value is passed over", "", "en_GB.UTF-8", "C", true},
      {"UTF-8 only as part of a territory is not the set", nullptr, nullptr, "UTF-8x.ISO-8859-1", false},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the row's reason identifies it.
  for (const Case& c : cases) EXPECT_EQ(locale_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8) << c.why;
}

}  // namespace
}  // namespace hewcut::platform
