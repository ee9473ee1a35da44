// The one console-output routine: everything the program writes on standard output goes
// through it, and it writes every line end as the host's console ends a line (see
// platform/console.h): here one line feed for each line feed of the text, with the carriage
// returns right before it dropped, so that "\r\n" and the "\r\r\n" of an echoed Enter key
// both end a line once; a carriage return that no line feed follows stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace hewcut {

void console_write(std::string_view text);
void console_write(const uint8_t* data, size_t size);

// Writes the carriage returns held back at the end of the last write (a line feed in the
// next write would have dropped them). Called before the program waits for an answer and
// when the process ends.
void console_flush();

// The question the console shows: of what standard output received since the last answer
// was taken, the last line that holds more than blanks, without its line end and the blanks
// around it ("How many lines per file?").
std::string console_question();

// An answer was read: what is written from now on asks the next question.
void console_answer_taken();

// Writes a message on standard error under the same line-end rule, the status line erased
// first.
void console_write_error(std::string_view text);

// The status line: one line on standard error (a terminal; the caller has made sure), without
// a line end, which replaces the one shown before (blanks over what a longer one left); the
// cursor stays at its end. It is erased (blanks over it, the cursor back at the line's start)
// before any message on standard error, before text on standard output where that is a
// terminal too, before the program waits for an answer (console_flush) and by
// console_erase_status; it is not shown again until the next console_show_status.
void console_show_status(std::string_view line);
void console_erase_status();

// Whether standard output refused a write during the process (reported on standard error).
bool console_write_failed();

// What the console receives for `text` under a rule. Carriage returns at the end of the
// text are not written under the kLf rule but counted in *held: the next text's first byte
// decides whether they go out (before any other byte) or are dropped (before a line feed).
std::string console_bytes(std::string_view text, platform::LineEnd rule, size_t* held);

}  // namespace hewcut
