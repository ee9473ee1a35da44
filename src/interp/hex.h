// Hex digits, as the notation, the dialog's break strings and checksum lists write them.
#pragma once

namespace hewcut {

// The value of a hex digit in either case; -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace hewcut
