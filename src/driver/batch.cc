#include "driver/batch.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/batch_state.h"
#include "driver/file_names.h"
#include "driver/list_file.h"
#include "driver/run_file.h"
#include "interp/errors.h"
#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "io/run_files.h"
#include "io/write_guard.h"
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

// One argument of the batch (a name, a pattern, or '@' and a listing file), expanded before the
// batch's first run, so that every file it selects is known to every run: the pieces and
// outputs of one input never take the place of another.
struct Selection {
  std::string argument;
  bool is_list = false;
  // A name or pattern: the full names of the files it matched, in sorted order.
  std::vector<std::string> names;
  // A listing file: whether it is a regular file, and then its one handle, open from the start
  // of the batch (nothing where it did not open), so that a run that makes files in its
  // directory, or puts another file in its place under its name, does not change what the batch
  // reads.
  bool list_found = false;
  std::unique_ptr<platform::ReadOnlyFile> list;
  std::string failure;     // why the list could not be opened or read to its end
  int64_t list_bytes = 0;  // what the first reading took: the batch reads no further
};

void add_input(WriteGuard& w, const platform::FileIdentity& id, const std::string& name, bool listing,
               bool held_open = false) {
  const auto [at, added] = w.batch_inputs.emplace(id, BatchInput{name, listing, held_open});
  if (!added && listing && !at->second.listing) at->second = BatchInput{name, true, at->second.held_open};
  if (!added && held_open) at->second.held_open = true;
}

void add_input(WriteGuard& w, const std::string& name) {
  if (const std::optional<platform::FileIdentity> id = platform::identity_reached(name)) add_input(w, *id, name, false);
}

// A reader of the list's line pieces from its handle's position, which takes at most *left
// bytes more (and counts them off).
ListLineReader limited_reader(platform::ReadOnlyFile& list, int64_t* left) {
  return ListLineReader([&list, left](uint8_t* data, size_t size) -> int64_t {
    if (*left <= 0) return 0;
    const int64_t n = list.read(data, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), *left)));
    if (n > 0) *left -= n;
    return n;
  });
}

// The list's first reading, to its end: every file its entries name is an input of the batch.
// The lines are read again, one at a time, when the list's turn comes (no line is held).
void expand_list(Machine& m, Selection& s) {
  const std::string list_name = s.argument.substr(1);
  const std::optional<std::string> path = platform::host_path(list_name);
  if (!path || !platform::path_is_regular_file(list_name)) return;
  s.list_found = true;
  auto list = std::make_unique<platform::ReadOnlyFile>();
  if (!list->open(*path)) {
    s.failure = platform::last_error();
    return;
  }
  add_input(*m.io->written, list->identity(), list_name, true);
  int64_t no_limit = INT64_MAX;
  ListLineReader reader = limited_reader(*list, &no_limit);
  std::string list_line;
  for (;;) {
    const ListLineReader::Next next = reader.next(&list_line);
    if (next == ListLineReader::Next::kEnd) break;
    if (next == ListLineReader::Next::kFailed) {
      s.failure = platform::last_error();
      break;
    }
    s.list_bytes += static_cast<int64_t>(list_line.size());
    if (std::optional<std::string> name = list_entry_name(list_line)) add_input(*m.io->written, *name);
  }
  // Back to the start for the runs, also after a failed reading (the entries before it run).
  if (!platform::seek_file(list->handle(), 0)) {
    if (s.failure.empty()) s.failure = platform::last_error();
    s.list_bytes = 0;
  }
  s.list = std::move(list);
}

// An input of the options that is no file (standard input, a FIFO, a pipe under /dev/fd, a
// terminal, a device) is named by itself, without wildcards: it is read once, as it comes.
bool names_stream(const std::string& argument) {
  if (argument == kStandardInputName) return true;
  return !has_wildcards(argument) && platform::names_something(argument) && !platform::path_is_directory(argument) &&
         !platform::path_is_regular_file(argument);
}

Selection expand(Machine& m, const std::string& argument, bool streams) {
  Selection s;
  s.argument = argument;
  s.is_list = !argument.empty() && argument[0] == '@';
  if (s.is_list) {
    expand_list(m, s);
    return s;
  }
  const std::string directory = directory_part(argument);
  for (const std::string& name : platform::find_files(argument)) {
    s.names.push_back(directory + name);
    add_input(*m.io->written, s.names.back());
  }
  if (s.names.empty() && streams && names_stream(argument)) {
    s.names.push_back(argument);
    // Standard input that is a file is an input of the batch like a named one: no run writes it.
    if (argument == kStandardInputName) {
      const int handle = platform::duplicate_standard_input();
      platform::FileIdentity id;
      if (handle >= 0 && platform::regular_file_identity(handle, &id.device, &id.inode)) {
        add_input(*m.io->written, id, kStandardInputShown, false, true);
      }
      if (handle >= 0) platform::close_file(handle);
    }
  }
  return s;
}

// The files that a name or pattern matched at the start of the batch: the pieces that the runs
// create in the same directory are never taken as input, and the batch ends after the last file
// that matched at its start.
// A name without wildcards is announced too when it is one of several inputs.
void run_pattern(Machine& m, const CommandLine& line, const Selection& s, bool one_of_several) {
  if (s.names.empty()) {
    // A directory named without wildcards says so, as a failed open of it would.
    if (!has_wildcards(s.argument) && platform::path_is_directory(s.argument)) {
      console_report("Error in opening " + s.argument + ": Is a directory\r\n", s.argument, "Is a directory");
    } else {
      console_report("File not found: " + s.argument + "\a\r\n", s.argument, "No such file or directory");
    }
    batch_state(m).status = 1;
    return;
  }
  const bool announced = one_of_several || has_wildcards(s.argument);
  for (const std::string& full_name : s.names) {
    if (announced) announce(full_name);
    run_one(m, line, full_name);
  }
}

// The list file's entries, read again a line at a time through its one handle, up to where
// its first reading ended. A reading that failed ends the process, after the entries before it.
void run_list(Machine& m, const CommandLine& line, Selection& s) {
  const std::string list_name = s.argument.substr(1);
  if (!s.list_found) {
    const bool directory = platform::path_is_directory(list_name);
    console_report("Can't open up " + list_name + "\r\n", list_name,
                   directory                                     ? "Is a directory"
                   : platform::names_something(list_name) ? "not a regular file"
                                                                 : "No such file or directory");
    batch_state(m).status = 1;
    return;
  }
  auto failed = [&](const std::string& why) { return "\r\nError in reading " + list_name + ": " + why + "\r\n"; };
  if (!s.list) fail_process(m, failed(s.failure));
  int64_t left = s.list_bytes;
  ListLineReader reader = limited_reader(*s.list, &left);
  std::string list_line;
  bool named_any = false;
  for (;;) {
    const ListLineReader::Next next = reader.next(&list_line);
    if (next == ListLineReader::Next::kEnd) break;
    if (next == ListLineReader::Next::kFailed) fail_process(m, failed(platform::last_error()));
    std::optional<std::string> name = list_entry_name(list_line);
    if (!name) continue;
    named_any = true;
    announce(*name);
    run_one(m, line, *name);
  }
  if (!s.failure.empty()) fail_process(m, failed(s.failure));
  s.list.reset();
  if (!named_any) {
    console_report(names_no_file(list_name), list_name, "names no file");
    batch_state(m).status = 1;
  }
}

void run_selection(Machine& m, const CommandLine& line, Selection& s, bool one_of_several) {
  if (s.is_list) {
    run_list(m, line, s);
  } else {
    run_pattern(m, line, s, one_of_several);
  }
}

}  // namespace

void run_batch(Machine& m, const CommandLine& line) {
  m.user_args = line.user_args;
  const std::vector<std::string> arguments = line.inputs.empty() ? std::vector<std::string>{line.input_name} : line.inputs;
  WriteGuard& written = batch_state(m).written;
  written.batch_inputs.clear();
  std::vector<Selection> selections;
  for (const std::string& argument : arguments) selections.push_back(expand(m, argument, line.context.plan.has_value()));
  // A prefix names the pieces of one input: a pattern that matches more would give them all the
  // same pieces (the options refuse more names and a listing file).
  const std::optional<AnswerPlan>& plan = line.context.plan;
  if (plan && plan->prefix && selections.size() == 1 && selections.front().names.size() > 1) {
    const std::string option = "--prefix=" + *plan->prefix;
    const std::string why = "the prefix names the pieces of one input, and " + selections.front().argument +
                            " matches " + std::to_string(selections.front().names.size()) + " files";
    console_report("hewcut: " + option + ": " + why + "\n", option, why);
    batch_state(m).status = 1;
    written.batch_inputs.clear();
    return;
  }
  for (Selection& s : selections) run_selection(m, line, s, line.inputs.size() > 1);
  written.batch_inputs.clear();
}

void show_usage(Machine& m) {
  batch_state(m);
  const int status = batch_state(m).status;
  m.user_args = {};
  run_one(m, CommandLine{}, "NUL");
  batch_state(m).status = status;
}

}  // namespace hewcut
