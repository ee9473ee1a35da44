#include "platform/terminal.h"

#include <windows.h>

#include "platform/scratch.h"
#include "platform/temporary.h"
#include "platform/win32/breaks.h"

namespace hewcut::platform {

namespace win32 {
SRWLOCK break_lock = SRWLOCK_INIT;
}  // namespace win32

namespace {

// The console's input mode before a key was read; `saved_valid` while the key mode is on.
DWORD saved_mode = 0;
volatile LONG saved_valid = 0;

HANDLE input() { return ::GetStdHandle(STD_INPUT_HANDLE); }

// The columns of the status line shown on standard error, set by the console.
volatile LONG status_columns = 0;

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// Ctrl-C, Ctrl-Break, the console's window closed, the session ending: the console as it
// was, the run's own files removed, and the process ended as the system ends it.
BOOL WINAPI on_break(DWORD) {
  ::AcquireSRWLockExclusive(&win32::break_lock);
  restore_terminal();
  const LONG columns = status_columns;
  if (columns > 0) {
    // Blanks over the status line, so that the prompt after the program starts on a clean line.
    static char blanks[32769];
    blanks[0] = '\r';
    for (LONG i = 1; i <= columns; ++i) blanks[i] = ' ';
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), blanks, static_cast<DWORD>(columns) + 1, &written, nullptr);
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), "\r", 1, &written, nullptr);
  }
  remove_scratch_from_signal();
  remove_temporary_from_signal();
  return FALSE;  // the system's own handler ends the process
}

// The PC keyboard's scan code for the keys that give no character, as the console reports it.
bool extended_key(const KEY_EVENT_RECORD& k, Key* key) {
  switch (k.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;  // a modifier alone is no keystroke
    default:
      break;
  }
  key->code = 0;
  key->scan = static_cast<uint8_t>(k.wVirtualScanCode);
  return key->scan != 0;
}

}  // namespace

void start_break_checking() { ::SetConsoleCtrlHandler(on_break, TRUE); }

void restore_terminal() {
  if (saved_valid) {
    ::SetConsoleMode(input(), saved_mode);
    saved_valid = 0;
  }
}

// A console decides, not the C library: its isatty is also true for the null device.
bool stdin_is_terminal() { return is_console(input()); }
bool stdout_is_terminal() { return is_console(::GetStdHandle(STD_OUTPUT_HANDLE)); }
bool stderr_is_terminal() { return is_console(::GetStdHandle(STD_ERROR_HANDLE)); }

void note_status_columns(size_t columns) { status_columns = columns > 32767 ? 32767 : static_cast<LONG>(columns); }

// The window's width, not the buffer's: the buffer is often far wider than what is shown.
int stderr_terminal_width() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool read_key(Key* key) {
  HANDLE in = input();
  DWORD mode = 0;
  bool changed = false;
  if (::GetConsoleMode(in, &mode)) {
    saved_mode = mode;
    saved_valid = 1;
    // No line editing and no echo; Ctrl-C still breaks.
    changed = ::SetConsoleMode(in, (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                                       ENABLE_PROCESSED_INPUT) != 0;
    if (!changed) saved_valid = 0;
  }
  bool got = false;
  while (!got) {
    INPUT_RECORD record;
    DWORD n = 0;
    if (!::ReadConsoleInputW(in, &record, 1, &n) || n == 0) break;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    const wchar_t c = k.uChar.UnicodeChar;
    if (c == 0) {
      got = extended_key(k, key);
      continue;
    }
    // The character in the console's own code page, as the program's texts are.
    char byte = 0;
    BOOL lossy = FALSE;
    if (c < 0x80) {
      byte = static_cast<char>(c);
    } else if (::WideCharToMultiByte(::GetConsoleCP(), 0, &c, 1, &byte, 1, nullptr, &lossy) != 1) {
      continue;
    }
    key->code = static_cast<uint8_t>(byte);
    key->scan = 0;
    got = true;
  }
  if (changed) restore_terminal();
  return got;
}

}  // namespace hewcut::platform
