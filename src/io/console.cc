#include "io/console.h"

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/file.h"

namespace hewcut {

namespace {

bool console_failed = false;

// A console that refuses output is reported once, on standard error, and the process ends
// with status 1 when its work is done; the pieces are still written whole.
void write_or_report(const void* data, size_t size) {
  if (console_failed || platform::write_stdout(data, size)) return;
  console_failed = true;
  const std::string message = "\r\nError in writing standard output: " + platform::last_error() + "\r\n";
  platform::write_stderr(message.data(), message.size());
}

}  // namespace

void console_write(const uint8_t* data, size_t size) {
  // Runs without a line feed go out as they are; each line feed becomes CR LF.
  static const char kCrLf[2] = {'\r', '\n'};
  while (size > 0) {
    const void* lf = std::memchr(data, '\n', size);
    size_t run = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) : size;
    if (run > 0) write_or_report(data, run);
    if (!lf) break;
    write_or_report(kCrLf, 2);
    data += run + 1;
    size -= run + 1;
  }
}

bool console_write_failed() { return console_failed; }

void console_write(std::string_view text) {
  console_write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace hewcut
