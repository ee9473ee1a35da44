// Reading p-code back into the notation: the lister writes an image's code as a script, one
// statement a line with its offset and labels, that encodes to the same code and labels; the
// byte of an embedded command (the action of IfBlank, IfString, IfCounter, IfFileExists and
// Decrement) is written {Name}, a data byte {HH}.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hewcut {

// The offsets of the opcode bytes that stand as embedded commands in the statement of `code`
// from `begin` (its opcode) to `end` (just past its ']' and NUL).
std::vector<size_t> embedded_command_offsets(std::span<const uint8_t> code, size_t begin, size_t end);

// Where the statements of code begin, as the lister writes them: each runs from its opcode
// to a ']' NUL where its arguments end, every label stands at a start. Fails with *error when
// the code cannot be written as statements (it does not end with ']' and NUL, a label stands
// inside a statement or outside the code).
bool split_statements(std::span<const uint8_t> code, const std::array<int32_t, 256>& label_offsets,
                      std::vector<size_t>* starts, std::string* error);

// Lists code and labels in the notation; fails as split_statements does.
bool list_code(std::span<const uint8_t> code, const std::array<int32_t, 256>& label_offsets, std::string* listing,
               std::string* error);

// The script with every {HH} that stands as an embedded command written {Name}; everything
// else (comments, '+' marks, blanks, data bytes) as it was. Fails with *error = "line N: ..."
// on malformed notation.
bool name_embedded_commands(std::string_view source, std::string* converted, std::string* error);

}  // namespace hewcut
