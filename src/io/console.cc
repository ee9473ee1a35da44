#include "io/console.h"

#include <string>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/terminal.h"

namespace hewcut {

namespace {

bool console_failed = false;

// Carriage returns at the end of the last write to standard output, not yet written.
size_t held_returns = 0;

// The line being written on standard output, and the last one before it that held more than
// blanks, since the last answer was taken; control bytes (CR, bell) are left out.
std::string current_line;
std::string last_line;

// The columns of the status line on standard error; 0 when none is shown.
size_t status_shown = 0;

bool blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

void note_line(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      if (!blank(current_line)) last_line.swap(current_line);
      current_line.clear();
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      current_line += c;
    }
  }
}

// A console that refuses output is reported once, on standard error, and the process ends
// with status 1 when its work is done; the pieces are still written whole.
void write_or_report(const std::string& bytes) {
  if (bytes.empty() || console_failed || platform::write_stdout(bytes.data(), bytes.size())) return;
  console_failed = true;
  console_write_error("\r\nError in writing standard output: " + platform::last_error() + "\r\n");
}

}  // namespace

std::string console_bytes(std::string_view text, platform::LineEnd rule, size_t* held) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (rule == platform::LineEnd::kCrLf) {
      if (c == '\n') out += '\r';
      out += c;
    } else if (c == '\r') {
      ++*held;
    } else {
      if (c != '\n') out.append(*held, '\r');
      *held = 0;
      out += c;
    }
  }
  return out;
}

void console_write(const uint8_t* data, size_t size) {
  console_write(std::string_view(reinterpret_cast<const char*>(data), size));
}

void console_write(std::string_view text) {
  // Text that does not reach the screen leaves the status line as it is.
  if (status_shown > 0 && platform::stdout_is_terminal()) console_erase_status();
  note_line(text);
  write_or_report(console_bytes(text, platform::kConsoleLineEnd, &held_returns));
}

void console_answer_taken() {
  current_line.clear();
  last_line.clear();
}

std::string console_question() {
  std::string line = blank(current_line) ? last_line : current_line;
  line.erase(line.find_last_not_of(' ') + 1);
  line.erase(0, line.find_first_not_of(' '));
  return line;
}

void console_flush() {
  // Nothing stays over a question or after the process.
  console_erase_status();
  const std::string held(held_returns, '\r');
  held_returns = 0;
  write_or_report(held);
}

void console_write_error(std::string_view text) {
  console_erase_status();
  size_t held = 0;
  std::string bytes = console_bytes(text, platform::kConsoleLineEnd, &held);
  bytes.append(held, '\r');
  platform::write_stderr(bytes.data(), bytes.size());
}

bool console_write_failed() { return console_failed; }

// Blanks rather than a control sequence that clears the line: every terminal and console
// takes a carriage return and blanks.
void console_show_status(std::string_view line) {
  if (line.empty()) return console_erase_status();
  std::string bytes = "\r";
  bytes += line;
  // What a longer line before left on the right is overwritten: the columns shown stay its.
  if (line.size() < status_shown) bytes.append(status_shown - line.size(), ' ');
  status_shown = bytes.size() - 1;
  // Told before the line is drawn: a break in between blanks at worst what is not there yet.
  platform::note_status_columns(status_shown);
  platform::write_stderr(bytes.data(), bytes.size());
}

void console_erase_status() {
  if (status_shown == 0) return;
  std::string bytes = "\r";
  bytes.append(status_shown, ' ');
  bytes += '\r';
  status_shown = 0;
  platform::note_status_columns(0);
  platform::write_stderr(bytes.data(), bytes.size());
}

}  // namespace hewcut
