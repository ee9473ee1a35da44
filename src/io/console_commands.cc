// The console dialog: GetLine and GetKey take the answers given in advance, then read standard
// input (one buffered stream for both); PeekAnswer looks at the next answer given in advance;
// SetCursor and ClearScreen drive the terminal. Print is in print_commands.cc.
#include <string>

#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/console.h"
#include "io/io_state.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

[[noreturn]] void fail_standard_input(Machine& m) {
  fail_process(m, "\r\nError in reading standard input: " + platform::last_error() + "\r\n");
}

// Answers from a pipe or a file come one a line; when they have run out the run cannot go on.
[[noreturn]] void fail_no_answer(Machine& m) {
  fail_run(m, "\r\nNo answer left on standard input for: " + console_question() + "\r\n");
}

// The longest line an answer may come in: no field holds more bytes (a capacity is 16 bits),
// so that a longer line (an endless one without a line feed, a device of NULs) can never be an
// answer, and the dialog ends instead of reading it to its end.
constexpr size_t kLongestAnswerLine = 65535;

[[noreturn]] void fail_line_too_long(Machine& m) {
  fail_run(m, "\r\nNo answer on standard input for: " + console_question() + " (line too long)\r\n");
}

// The next of the answers given in advance for this run, or nullptr when none is left.
const std::string* answer_waiting(const Machine& m) {
  return m.io->answers_taken < m.io->answers.size() ? &m.io->answers[m.io->answers_taken] : nullptr;
}

// Stores an answer given in advance, as the dialog's copy of a listed answer does: refused,
// never cut, when the field cannot hold it.
void store_answer(Machine& m, int index, const std::string& answer) {
  if (answer.size() > field_capacity(m, index)) fail_text_too_long(m, index);
  store_text(m, index, answer);
}

// The console's plain face shows none of the dialog: a question that waits for standard input
// (the pause before a piece) is shown on standard error, so that standard output keeps only
// the names of pieces; the line it stands on ends once the answer is read.
void show_waiting_question() {
  if (console_face() == ConsoleFace::kPlain) console_write_error(console_question() + " ");
}
void end_waiting_question() {
  if (console_face() == ConsoleFace::kPlain) console_write_error("\n");
}

// A row or column: a quoted decimal number or a counter, 16 bits of it.
int16_t coordinate(Machine& m) {
  if (m.peek() == '"') return low16(take_quoted_number(m));
  return low16(m.counter_at(parse_counter_ref(m)));
}

}  // namespace

// GetLine: F — the next answer given in advance, shown with a line feed after it; without one,
// one line of standard input, whose text ends at its first carriage return. A
// line whose text is longer than the field is refused, never cut: the question is shown again
// and the next line read. A line longer than any field can hold ends the run. At the end of answers from
// a pipe or a file the run ends, naming the question. At the end of a terminal's input the
// field keeps its text; meeting the end a second time in a run ends the process.
void cmd_get_line(Machine& m) {
  int index = parse_field_ref(m);
  m.advance();  // the separator
  // An answer given in advance is the line, shown after the question as a listed answer is.
  if (const std::string* answer = answer_waiting(m)) {
    store_answer(m, index, *answer);
    ++m.io->answers_taken;
    console_write(*answer + "\n");
    console_answer_taken();
    skip_past_nul(m);
    return;
  }
  const size_t capacity = field_capacity(m, index);
  show_waiting_question();
  std::string line;
  bool line_feed = false;
  bool any = false;
  for (;;) {
    line.clear();
    line_feed = false;
    any = false;
    bool cut = false;         // a carriage return was met: the rest of the line is not text
    bool too_long = false;    // the text is longer than the field
    size_t line_bytes = 0;    // every byte of the line before its line feed
    console_flush();          // the prompt stands whole while the answer is typed
    for (;;) {
      int b = platform::read_stdin_byte();
      if (b == platform::kInputFailed) fail_standard_input(m);
      if (b == platform::kEndOfInput) break;
      if (b == '\n') {
        line_feed = true;
        break;
      }
      any = true;
      if (++line_bytes > kLongestAnswerLine) fail_line_too_long(m);
      if (cut || too_long) continue;
      if (b == '\r') {
        cut = true;
        continue;
      }
      if (line.size() == capacity) {
        too_long = true;
        continue;
      }
      line.push_back(static_cast<char>(b));
    }
    if (!too_long) break;
    // Refused, never cut: the question is asked again, and the next line answers it.
    const std::string question = console_question();
    console_write("\r\n\aThe answer can be at most " + std::to_string(capacity) + " characters long\r\n" + question +
                  " ");
  }
  end_waiting_question();
  if (line_feed || any) {
    console_answer_taken();
    store_text(m, index, line);
  } else if (!platform::stdin_is_terminal()) {
    fail_no_answer(m);
  } else if (++m.io->line_input_ends >= 2) {
    fail_statement(m, "End of input while waiting for an answer");
  }
  skip_past_nul(m);
}

// GetKey: F — the first byte of the next answer given in advance (the empty text for an empty
// answer), not shown; without one, one key as a one-character text. An extended key gives the empty text and
// leaves its scan code for the next GetKey. From a terminal the key is read without echo
// (keys typed ahead of a line are taken a byte at a time). From a pipe or a file answers come
// one a line: the key is the line's first byte, an empty line is Enter (CR), and the rest of
// the line is dropped; a line longer than any answer's ends the run.
void cmd_get_key(Machine& m) {
  int index = parse_field_ref(m);
  m.advance();  // the separator
  // An answer given in advance: its first byte is the key, an empty answer the empty text.
  if (const std::string* answer = answer_waiting(m)) {
    store_answer(m, index, answer->substr(0, 1));
    ++m.io->answers_taken;
    console_answer_taken();
    skip_past_nul(m);
    return;
  }
  uint8_t code;
  console_flush();
  show_waiting_question();
  if (m.io->pending_scan_code >= 0) {
    code = static_cast<uint8_t>(m.io->pending_scan_code);
    m.io->pending_scan_code = -1;
  } else if (!platform::stdin_is_terminal()) {
    int b = platform::read_stdin_byte();
    if (b == platform::kInputFailed) fail_standard_input(m);
    if (b == platform::kEndOfInput) fail_no_answer(m);
    code = static_cast<uint8_t>(b == '\n' ? '\r' : b);
    size_t line_bytes = 1;
    for (int rest = b; rest != '\n' && rest != platform::kEndOfInput;) {
      rest = platform::read_stdin_byte();
      if (rest == platform::kInputFailed) fail_standard_input(m);
      if (rest != '\n' && ++line_bytes > kLongestAnswerLine) fail_line_too_long(m);
    }
  } else if (!platform::stdin_has_buffered_bytes()) {
    platform::Key key;
    if (!platform::read_key(&key)) fail_statement(m, "End of input while waiting for a key");
    code = key.code;
    if (code == 0) m.io->pending_scan_code = key.scan;
  } else {
    int b = platform::read_stdin_byte();
    if (b == platform::kInputFailed) fail_standard_input(m);
    if (b == platform::kEndOfInput) fail_statement(m, "End of input while waiting for a key");
    code = static_cast<uint8_t>(b == '\n' ? '\r' : b);
  }
  end_waiting_question();
  console_answer_taken();
  store_text(m, index, &code, code == 0 ? 0 : 1);
  skip_past_nul(m);
}

// PeekAnswer: F — F := the next answer given in advance, whole, which stays waiting for the
// GetKey or GetLine that takes it; the empty text when none is waiting. Refused, never cut,
// when the field cannot hold it.
void cmd_peek_answer(Machine& m) {
  int index = parse_field_ref(m);
  const std::string* answer = answer_waiting(m);
  store_answer(m, index, answer ? *answer : std::string());
  skip_past_nul(m);
}

// IfWideNumbers: action — performs the action when the run's answers may hold sizes and counts
// above 2147483647 (IoState::wide_numbers).
void cmd_if_wide_numbers(Machine& m) { perform_action(m, m.io->wide_numbers); }

// SetCursor: row,column — each a quoted number or a counter; counted from 0, 8 bits each.
void cmd_set_cursor(Machine& m) {
  int16_t row = coordinate(m);
  m.advance();  // the separator
  int16_t column = coordinate(m);
  if (platform::stdout_is_terminal()) {
    console_write(platform::cursor_sequence(static_cast<uint8_t>(row), static_cast<uint8_t>(column)));
  }
  skip_past_nul(m);
}

// ClearScreen: ( none ) — clears the screen and homes the cursor.
void cmd_clear_screen(Machine& m) {
  if (platform::stdout_is_terminal()) console_write(platform::clear_screen_sequence());
  skip_past_nul(m);
}

}  // namespace hewcut
