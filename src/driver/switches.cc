/*
 * Recognises switches by spelling alone, ignoring case; only the last function also asks whether
 * the argument names something, which makes it a name after all.
 */
#include "driver/switches.h"

#include <cctype>

#include "platform/names.h"

namespace hewcut {

namespace {

// std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F can
// be, hence the cast.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_letter_switch(const std::string& argument, char letter) {
  return argument.size() == 2 && argument[0] == '/' && lower(argument[1]) == letter;
}

}  // namespace

bool is_replace_switch(const std::string& argument) { return is_letter_switch(argument, 'd'); }

bool is_sums_switch(const std::string& argument) { return is_letter_switch(argument, 's'); }

bool is_output_dir_switch(const std::string& argument) {
  return argument.size() >= 2 && argument[0] == '/' && lower(argument[1]) == 'o';
}

bool is_answers_switch(const std::string& argument) {
  static constexpr char kSwitch[] = "/ans=";
  // Keeps the loop's indexing within the argument; a bare "/ans=" with nothing after it still
  // passes.
  if (argument.size() < 5) return false;
  for (size_t i = 0; i < 5; ++i) {
    if (lower(argument[i]) != kSwitch[i]) return false;
  }
  return true;
}

bool is_switch_not_name(const std::string& argument) {
  // The search starts past "/o": "/out/a" has a slash at index 4 and is a name, while "/out" stays
  // a switch.
  const bool written_as_switch =
      is_replace_switch(argument) || is_sums_switch(argument) || is_answers_switch(argument) ||
      (is_output_dir_switch(argument) && argument.find_first_of("/\\", 2) == std::string::npos);
  return written_as_switch && !platform::names_something(argument);
}

}  // namespace hewcut
