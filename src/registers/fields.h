// The field table over the field pool, and the helpers every command uses to read and write
// field texts without leaving a field's storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "interp/machine.h"

namespace hewcut {

// Copies the bytes of a field that is a view into its storage (a no-op when none is).
void settle_block_view(Machine& m);

// The field's storage: capacity + 1 bytes, the last one the guard NUL. A field that is a view
// gets its bytes first.
inline uint8_t* field_data(Machine& m, int index) {
  if (m.block_view.field == index) settle_block_view(m);
  return m.code_buffer.data() + m.field_at(index).start;
}

// The field's bytes for reading them only, as field_data has them: a view's bytes where the
// field is one (its capacity bytes; the guard NUL after them is not there to read).
inline const uint8_t* field_bytes(Machine& m, int index) {
  if (m.block_view.field == index) return m.block_view.bytes;
  return m.code_buffer.data() + m.field_at(index).start;
}
inline uint16_t field_capacity(const Machine& m, int index) {
  return m.field_at(index).capacity;
}
// The text runs to the first NUL; the guard byte keeps it inside the storage.
size_t field_length(Machine& m, int index);
std::string_view field_text(Machine& m, int index);

inline constexpr size_t kNotFound = static_cast<size_t>(-1);

// The offset of the first occurrence of a non-empty `pattern` at or after `from` in the text
// that starts at `data` and ends at its first NUL, which comes at `storage` at the latest; or
// kNotFound. Scripts search blocks of many thousand bytes for a break string, so candidates are
// found with memchr on the pattern's first byte over the whole storage and confirmed with
// memcmp; the text's end is looked for only in the bytes up to a candidate's end, so a match
// near the start of a long text costs no scan of the rest.
size_t find_in_text(const char* data, size_t storage, std::string_view pattern, size_t from);

// The offset of the first occurrence of a non-empty `pattern` in the `size` bytes at `data`,
// NUL bytes being bytes like any other; or kNotFound. Candidates are found with memchr on the
// pattern's first byte and confirmed with memcmp.
size_t find_in_bytes(const uint8_t* data, size_t size, std::string_view pattern);

// The offset of the last of the occurrences of a non-empty `pattern` that a search of the `size`
// bytes at `data` finds one after another, each looked for after the one before (so an
// occurrence that overlaps the one found before it is not one of them); or kNotFound. A pattern
// that cannot overlap itself is looked for from the end.
size_t find_last_in_bytes(const uint8_t* data, size_t size, std::string_view pattern);

// A text operand, "text or f: a quoted text (the position ends past its NUL) or a field
// reference (the position ends right after it; the separator is the caller's), and its text.
std::string_view take_text(Machine& m);

// Replaces the field's text. A text longer than the field's capacity is refused with a
// statement error that names the field and its size; it is never cut. The source may lie in
// the field itself.
void store_text(Machine& m, int index, const uint8_t* text, size_t length);
inline void store_text(Machine& m, int index, std::string_view text) {
  store_text(m, index, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The refusal itself, for commands that build a text in place.
[[noreturn]] void fail_text_too_long(Machine& m, int index);

// The first byte of the field pool, which starts right after the byte that follows the code.
inline int32_t field_pool_start(const Machine& m) { return m.code_length + 1; }

// Lays out field `index` (counted from 0) at *cursor in the pool, empty with its guard NUL,
// and moves *cursor past it. The caller has checked that it fits.
void place_field(Machine& m, int index, uint16_t capacity, int32_t* cursor);

}  // namespace hewcut
