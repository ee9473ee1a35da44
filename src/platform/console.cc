// The host-independent part of the console: which character set a locale names.
#include <cctype>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace hewcut::platform {

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (!value || !*value) continue;
    // The character set is named after the territory ("en_US.UTF-8", "C.utf8"), before any
    // modifier ("@euro"); a value that is only the set's name counts as well.
    std::string_view name(value);
    name = name.substr(0, name.find('@'));
    const size_t dot = name.find('.');
    if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
    std::string folded;
    for (char c : name) {
      if (c != '-' && c != '_') folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return folded == "utf8";
  }
  return false;
}

}  // namespace hewcut::platform
