#include "driver/batch.h"

#include <cstdint>
#include <string>
#include <vector>

#include "driver/file_names.h"
#include "driver/list_file.h"
#include "driver/run_file.h"
#include "interp/errors.h"
#include "interp/machine.h"
#include "io/console.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/names.h"
#include "platform/read_only_file.h"

namespace hewcut {

namespace {

// The announcement of a file that a wildcard pattern or the list file selected: the
// character 254, a blank and the name. A UTF-8 console gets the character the byte stands
// for on the PC's console, the black square U+25A0; the name's own bytes go out unchanged.
void announce(const std::string& name) {
  const char* mark = platform::console_is_utf8() ? "\xE2\x96\xA0" : "\xFE";
  console_write(mark + (" " + name) + "\n");
}

void run_one(Machine& m, const CommandLine& line, const std::string& name) {
  m.user_args[0] = name;
  run_file(m, line.context, name);
}

// The matching files are listed once, in sorted order, before the first run: the pieces
// that the runs create in the same directory are never taken as input, and the batch ends
// after the last file that matched at its start.
// A name without wildcards is announced too when it is one of several inputs.
void run_pattern(Machine& m, const CommandLine& line, const std::string& pattern, bool one_of_several) {
  const std::vector<std::string> found = platform::find_files(pattern);
  if (found.empty()) {
    console_write("File not found: " + pattern + "\a\r\n");
    m.batch_status = 1;
    return;
  }
  const std::string directory = directory_part(pattern);
  const bool announced = one_of_several || has_wildcards(pattern);
  for (const std::string& name : found) {
    const std::string full_name = directory + name;
    if (announced) announce(full_name);
    run_one(m, line, full_name);
  }
}

// The list file is read a line at a time through one handle, open for the whole batch: a run
// that makes files in the list's directory, or puts another file in the list's place under its
// name, does not change what the batch reads. Its identity is recorded so that no run writes
// into it.
void run_list(Machine& m, const CommandLine& line, const std::string& input) {
  const std::string list_name = input.substr(1);
  std::optional<std::string> path = platform::host_path(list_name);
  if (!path || !platform::path_is_regular_file(list_name)) {
    console_write("Can't open up " + list_name + "\r\n");
    m.batch_status = 1;
    return;
  }
  auto failed = [&] { return "\r\nError in reading " + list_name + ": " + platform::last_error() + "\r\n"; };
  platform::ReadOnlyFile list;
  if (!list.open(*path)) fail_process(m, failed());
  m.io.listing_file = list.identity();
  ListLineReader reader([&list](uint8_t* data, size_t size) { return list.read(data, size); });
  std::string list_line;
  bool named_any = false;
  for (;;) {
    const ListLineReader::Next next = reader.next(&list_line);
    if (next == ListLineReader::Next::kEnd) break;
    if (next == ListLineReader::Next::kFailed) fail_process(m, failed());
    std::optional<std::string> name = list_entry_name(list_line);
    if (!name) continue;
    named_any = true;
    announce(*name);
    run_one(m, line, *name);
  }
  m.io.listing_file.reset();
  if (!named_any) {
    console_write(names_no_file(list_name));
    m.batch_status = 1;
  }
}

// Whether the file of this identity is one that the input selects now: a file the name or
// pattern matches (also through a link to it), or an entry of the list file, read again from
// its start.
bool selects(const std::string& input, const platform::FileIdentity& id) {
  auto is_it = [&id](const std::string& name) {
    const std::optional<std::string> path = platform::host_path(name);
    platform::ReadOnlyFile file;
    return path && !platform::is_device_name(name) && file.open(*path) && file.identity() == id;
  };
  if (input.empty() || input[0] != '@') {
    const std::string directory = directory_part(input);
    for (const std::string& name : platform::find_files(input)) {
      if (is_it(directory + name)) return true;
    }
    return false;
  }
  const std::optional<std::string> path = platform::host_path(input.substr(1));
  platform::ReadOnlyFile list;
  if (!path || !list.open(*path)) return false;
  ListLineReader reader([&list](uint8_t* data, size_t size) { return list.read(data, size); });
  std::string list_line;
  while (reader.next(&list_line) == ListLineReader::Next::kLine) {
    const std::optional<std::string> name = list_entry_name(list_line);
    if (name && is_it(*name)) return true;
  }
  return false;
}

void run_input(Machine& m, const CommandLine& line, const std::string& input, bool one_of_several) {
  if (!input.empty() && input[0] == '@') {
    run_list(m, line, input);
  } else {
    run_pattern(m, line, input, one_of_several);
  }
}

}  // namespace

void run_batch(Machine& m, const CommandLine& command_line) {
  m.user_args = command_line.user_args;
  CommandLine line = command_line;
  const std::vector<std::string> inputs = line.inputs.empty() ? std::vector<std::string>{line.input_name} : line.inputs;
  line.context.is_batch_input = [inputs](const platform::FileIdentity& id) {
    for (const std::string& input : inputs) {
      if (selects(input, id)) return true;
    }
    return false;
  };
  if (line.inputs.empty()) return run_input(m, line, line.input_name, false);
  for (const std::string& input : line.inputs) run_input(m, line, input, line.inputs.size() > 1);
}

void show_usage(Machine& m) {
  const int status = m.batch_status;
  m.user_args = {};
  run_one(m, CommandLine{}, "NUL");
  m.batch_status = status;
}

}  // namespace hewcut
