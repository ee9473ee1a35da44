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
#include <vector>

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

// The console's two faces. The transcript (the dialog's form): everything written goes to
// standard output as it is. Plain (the options form): standard output takes only what
// console_write_line_out writes (the names of complete pieces, when asked for); what
// console_write is given is not shown (the dialog's questions, echoed answers and notices),
// and each failure is one line "hewcut: NAME: reason" on standard error. The driver chooses
// the face before the first run.
enum class ConsoleFace { kTranscript, kPlain };
void console_set_face(ConsoleFace face);
ConsoleFace console_face();

// One line on standard output in either face, at once.
void console_write_line_out(std::string_view line);

// One failure as the plain face says it, in either face: "hewcut: NAME: REASON" (or
// "hewcut: REASON" where NAME is empty) on standard error.
void console_write_failure(std::string_view name, std::string_view reason);

// A failure, reported in the console's face: `message` (the transcript's text, line ends and
// bell included) on standard output in the transcript; "hewcut: NAME: REASON" on standard
// error in the plain face.
void console_report(std::string_view message, std::string_view name, std::string_view reason);

// A notice that is no failure (what the run removed of an earlier split's): `message` on
// standard output in the transcript; "hewcut: NAME: TEXT" on standard error in the plain face,
// unless the console is quiet.
void console_notice(std::string_view message, std::string_view name, std::string_view text);

// Quiet (-q): nothing but failures. The plain face then shows no notice (the driver leaves the
// progress line off as well).
void console_set_quiet(bool quiet);

// The plain face's lines for a failure's transcript message, without their line ends: one
// "hewcut: NAME: REASON" for each failure the message holds. NAME is the file the message names
// ("Error in writing BIG.001: ..." names BIG.001, "File not found: x" names x), else
// `default_name` (the input). No bell, no carriage return, no statement frame: a statement
// error gives its description alone. Where the plain face held back a warning that the bell
// rang for since the last report (the dialog's reason for giving up), it is the reason instead
// of a failure that only says the dialog could not go on.
std::vector<std::string> plain_failure_lines(std::string_view message, std::string_view default_name);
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
