#include "io/console.h"

#include <string>
#include <utility>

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

ConsoleFace face = ConsoleFace::kTranscript;
bool quiet = false;

// Plain face: the line a bell rang in, from the bell to its line end, as a warning held back
// (see plain_failure_lines); `in_warning` while that line is being written.
std::string held_warning;
bool in_warning = false;

void note_warning(std::string_view text) {
  for (char c : text) {
    if (c == '\a') {
      in_warning = true;
      held_warning.clear();
    } else if (c == '\n') {
      in_warning = false;
    } else if (in_warning && static_cast<unsigned char>(c) >= 0x20) {
      held_warning += c;
    }
  }
}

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
  if (face == ConsoleFace::kPlain) {
    console_write_failure("standard output", platform::last_error());
  } else {
    console_write_error("\r\nError in writing standard output: " + platform::last_error() + "\r\n");
  }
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
  note_line(text);
  if (face == ConsoleFace::kPlain) return note_warning(text);
  // Text that does not reach the screen leaves the status line as it is.
  if (status_shown > 0 && platform::stdout_is_terminal()) console_erase_status();
  write_or_report(console_bytes(text, platform::kConsoleLineEnd, &held_returns));
}

void console_answer_taken() {
  current_line.clear();
  last_line.clear();
  held_warning.clear();
  in_warning = false;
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

void console_set_face(ConsoleFace new_face) { face = new_face; }

ConsoleFace console_face() { return face; }

void console_set_quiet(bool new_quiet) { quiet = new_quiet; }

void console_write_line_out(std::string_view line) {
  if (status_shown > 0 && platform::stdout_is_terminal()) console_erase_status();
  std::string bytes = console_bytes(line, platform::kConsoleLineEnd, &held_returns);
  bytes += console_bytes("\n", platform::kConsoleLineEnd, &held_returns);
  write_or_report(bytes);
}

namespace {

// "hewcut: NAME: REASON", or "hewcut: REASON" where no file is concerned.
std::string plain_line(std::string_view name, std::string_view reason) {
  return "hewcut: " + (name.empty() ? std::string() : std::string(name) + ": ") + std::string(reason);
}

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// One line of a failure's message as the plain face says it: the file it names and why.
std::pair<std::string, std::string> plain_failure(std::string_view line, std::string_view default_name) {
  // Already a line of this form (the program's own file that did not open, out of memory).
  static constexpr std::string_view kOwn = "hewcut: ";
  if (starts_with(line, kOwn)) return {"", std::string(line.substr(kOwn.size()))};
  static constexpr std::string_view kNotFound = "File not found: ";
  if (starts_with(line, kNotFound)) return {std::string(line.substr(kNotFound.size())), "No such file or directory"};
  // "Error in writing NAME: reason", "Input kept: NAME could not be replaced by ...": the name
  // is the text up to the first ": " (or blank, for "Input kept").
  static constexpr std::string_view kErrorIn = "Error in ";
  if (starts_with(line, kErrorIn)) {
    const size_t verb_end = line.find(' ', kErrorIn.size());
    const size_t colon = line.find(": ", verb_end == std::string_view::npos ? line.size() : verb_end);
    if (verb_end != std::string_view::npos && colon != std::string_view::npos) {
      return {std::string(line.substr(verb_end + 1, colon - verb_end - 1)), std::string(line.substr(colon + 2))};
    }
  }
  // "Cannot resume the split of NAME: reason".
  static constexpr std::string_view kResume = "Cannot resume the split of ";
  if (starts_with(line, kResume) && starts_with(line.substr(kResume.size()), default_name) &&
      line.substr(kResume.size() + default_name.size(), 2) == ": ") {
    return {std::string(default_name), "cannot resume: " + std::string(line.substr(kResume.size() + default_name.size() + 2))};
  }
  static constexpr std::string_view kKept = "Input kept: ";
  if (starts_with(line, kKept)) {
    const std::string_view rest = line.substr(kKept.size());
    if (starts_with(rest, default_name) && rest.size() > default_name.size() && rest[default_name.size()] == ' ') {
      return {std::string(default_name), "kept:" + std::string(rest.substr(default_name.size()))};
    }
  }
  return {std::string(default_name), std::string(line)};
}

}  // namespace

std::vector<std::string> plain_failure_lines(std::string_view message, std::string_view default_name) {
  // The message's lines, without bells, carriage returns and blank lines.
  std::vector<std::string> lines(1);
  for (char c : message) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r' && c != '\a') {
      lines.back() += c;
    }
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (blank(line)) continue;
    // A statement error: its description, then the statement in brackets on the next line.
    bool statement_error = false;
    if (i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1][0] == '[' && line.back() == ':') {
      line.pop_back();
      statement_error = true;
      // The rest of the message is the statement's text, whatever bytes it holds.
      i = lines.size();
    }
    std::pair<std::string, std::string> failure = plain_failure(line, default_name);
    const bool gave_up = statement_error || starts_with(line, "No answer left in /ans= for: ") ||
                         starts_with(line, "No answer left on standard input for: ");
    if (gave_up && !held_warning.empty()) {
      failure.second = held_warning;
      held_warning.clear();
    }
    out.push_back(plain_line(failure.first, failure.second));
  }
  return out;
}

void console_write_failure(std::string_view name, std::string_view reason) {
  console_write_error(plain_line(name, reason) + "\n");
}

void console_report(std::string_view message, std::string_view name, std::string_view reason) {
  if (face == ConsoleFace::kTranscript) return console_write(message);
  console_write_failure(name, reason);
}

void console_notice(std::string_view message, std::string_view name, std::string_view text) {
  if (face == ConsoleFace::kTranscript) return console_write(message);
  if (!quiet) console_write_failure(name, text);
}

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
