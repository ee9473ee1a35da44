// The terminal and the break key: the console's raw key mode, its control sequences, and the
// signal handlers that end the program at once (or stop it) with the terminal left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hewcut::platform {

// Switches break checking on: from now on the break key (Ctrl-C), Ctrl-\, a hang-up and a
// termination request end the program at once by their signal, with the terminal's settings
// restored; the stop key (Ctrl-Z) stops it with the settings restored, and going on puts the
// key mode back if a key was awaited. Signals the caller set to be ignored stay ignored.
// Called once, at the start of the process.
void start_break_checking();

// Puts the terminal's settings back as they were before a key was read. Safe to call at any
// time, also when nothing was changed.
void restore_terminal();

bool stdin_is_terminal();
bool stdout_is_terminal();
bool stderr_is_terminal();

// The width in columns of the terminal at standard error; 0 when it does not say.
int stderr_terminal_width();

// How many columns a status line now takes on standard error (0: none is shown). A break that
// ends the program blanks them first, and so does the stop key, so that the shell's prompt
// starts on a clean line.
void note_status_columns(size_t columns);

// One keystroke as the PC keyboard reports it: a character code, or code 0 and the key's
// scan code for cursor, editing and function keys.
struct Key {
  uint8_t code = 0;
  uint8_t scan = 0;
};

// Waits for one keystroke on the terminal at standard input, without echo, the interrupt
// key still working. False at the end of the terminal's input or when the read fails.
bool read_key(Key* key);

// Whether the bytes a terminal sent, from an escape character on, make one key's sequence: a
// letter or '~' ends it, except the '[' and 'O' that open it.
bool key_sequence_complete(const std::string& bytes);

// Decodes the bytes a terminal sent for one key (a plain byte, or an escape sequence). A
// sequence this layer does not know gives the escape character itself.
Key decode_key(const std::string& bytes);

// The terminal's control sequences: move the cursor to (row, column), both counted from 0;
// clear the screen and put the cursor at the top left corner.
std::string cursor_sequence(int row, int column);
std::string clear_screen_sequence();

}  // namespace hewcut::platform
