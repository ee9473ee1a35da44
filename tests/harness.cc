/*
 * Gives the tests their common ground: machines loaded from script text, temporary directories,
 * repeatable input data, and checks on what a run printed and how it ended. A test in the same
 * process assembles a script into a machine, may lay out and fill fields, then runs it with its
 * standard output captured in an Outcome. The expected error text is built in steps, from
 * statement bytes to the message to its console form, so that both the message thrown and the
 * bytes printed can be compared. File helpers work on bytes, without line-end translation.
 */
#include "tests/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/ending.h"
#include "interp/errors.h"
#include "io/console.h"
#include "pcode/image.h"
#include "platform/console.h"
#include "registers/fields.h"
#include "script/notation.h"

namespace hewcut::testing {

// The ASSERT macros return from this function only, so after a failure the caller goes on with a
// machine that was not loaded.
void assemble(Machine& m, std::string_view script) {
  EncodedScript encoded;
  std::string error;
  ASSERT_TRUE(encode_script(script, EncodeOptions{}, &encoded, &error)) << error;
  std::vector<uint8_t> image = build_image(encoded.code, encoded.label_offsets);
  ASSERT_EQ(parse_image(image, m), ImageStatus::kLoaded);
}

// One cursor is handed to every place_field call, so the order of the capacities is the order of
// the fields. Indexes start at 0, and the field count is set once all are placed.
void lay_out_fields(Machine& m, std::initializer_list<uint16_t> capacities) {
  int32_t cursor = field_pool_start(m);
  int count = 0;
  for (uint16_t capacity : capacities) place_field(m, count++, capacity, &cursor);
  m.field_count = count;
}

// Tests number fields from 1 and the machine from 0, so number 1 is index 0; field and counter
// shift the same way. A text exactly as long as the capacity is accepted.
void set_field(Machine& m, int number, std::string_view text) {
  ASSERT_LE(text.size(), field_capacity(m, number - 1));
  store_text(m, number - 1, text);
}

std::string field(Machine& m, int number) { return std::string(field_text(m, number - 1)); }
int32_t counter(Machine& m, int number) { return m.counter_at(number - 1); }

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << file(name);
}

std::string TempDir::read(std::string_view name) const {
  std::ifstream in(file(name), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing file " << file(name);
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::exists(std::string_view name) const { return std::filesystem::exists(file(name)); }

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order; sorting lets callers take numbered pieces in sequence.
  std::sort(names.begin(), names.end());
  return names;
}

std::string crlf_lines(size_t count, uint32_t seed, uint32_t letter_shift, std::string_view mark) {
  std::string s;
  uint32_t x = seed;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    if (!mark.empty() && i % 7 == 0) s += mark;
    // The upper bits are used because the low bits of such a generator repeat quickly. The length
    // is 1 to 90, not counting the mark: seed 0 gives x = 12345, whose upper half is 0, so the
    // first line has one letter.
    const size_t length = 1 + (x >> 16) % 90;
    for (size_t j = 0; j < length; ++j) s += static_cast<char>('a' + (j + i + letter_shift) % 26);
    s += "\r\n";
  }
  return s;
}

std::string piece_name(std::string_view base, int number) {
  char digits[16];
  // Three digits is a minimum: 7 gives "007", 1000 gives "1000".
  std::snprintf(digits, sizeof digits, "%03d", number);
  return std::string(base) + digits;
}

std::string read_at(const std::string& path, uint64_t offset, size_t n) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  std::string bytes(n, '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  // A short read sets the fail state, and gcount then tells what arrived: 4 bytes asked at offset
  // 8 of a 10-byte file give 2.
  bytes.resize(in ? n : static_cast<size_t>(in.gcount()));
  return bytes;
}

std::string source_path(std::string_view relative) {
  return std::string(HEWCUT_SOURCE_DIR) + "/" + std::string(relative);
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string source_file(std::string_view relative) { return file_bytes(source_path(relative)); }

std::map<std::string, std::string> regular_files_below(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // is_regular_file follows links, so links to files need the second test to be left out.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[std::filesystem::relative(entry.path(), dir).string()] = file_bytes(entry.path().string());
    }
  }
  return files;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string pattern_bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// Rewrites each dialog line as the options form words it and looks for it in the matching stream,
// returning the first one not found, or "" when all are there. Each stream has its own position,
// moved past every match, so order and repeats count within a stream but not between the two.
std::string missing_in_options_form(const Outcome& run, std::string_view transcript) {
  size_t out_from = 0;
  size_t err_from = 0;
  auto starts = [](const std::string& text, std::string_view start) { return text.rfind(start, 0) == 0; };
  for (std::string line : lines_of(std::string(transcript))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    bool on_out = false;
    std::string wanted;
    if (starts(line, " --> ")) {
      on_out = true;
      wanted = line.substr(5) + "\n";
    } else if (starts(line, "Error in ") && line.find(' ', 9) != std::string::npos &&
               line.find(": ", line.find(' ', 9)) != std::string::npos) {
      // The word after "Error in " (9 characters) is dropped and the name runs to the next ": ",
      // so "Error in X a.txt: bad" becomes "hewcut: a.txt: bad".
      const size_t name = line.find(' ', 9) + 1;
      const size_t colon = line.find(": ", name);
      wanted = "hewcut: " + line.substr(name, colon - name) + ": " + line.substr(colon + 2);
    } else if (starts(line, "File not found: ")) {
      wanted = "hewcut: " + line.substr(16) + ": No such file or directory\n";
    } else if (starts(line, "removed ") && line.find(", left by an earlier split") != std::string::npos) {
      const size_t comma = line.find(", left by an earlier split");
      wanted = "hewcut: " + line.substr(8, comma - 8) + ": removed" + line.substr(comma);
    } else if (line.find(" is not one of these pieces and was not removed: ") != std::string::npos) {
      const size_t is = line.find(" is not one of these pieces and was not removed: ");
      wanted = "hewcut: " + line.substr(0, is) + ": not removed, as it is not one of these pieces: " + line.substr(is + 49);
    } else {
      wanted = line;
    }
    const std::string& text = on_out ? run.output : run.errors;
    size_t& from = on_out ? out_from : err_from;
    const size_t at = text.find(wanted, from);
    if (at == std::string::npos) return wanted;
    from = at + wanted.size();
  }
  return "";
}

std::string on_console(std::string_view message) {
  size_t held = 0;
  std::string out = console_bytes(message, platform::kConsoleLineEnd, &held);
  // console_bytes counts the carriage returns it holds back at the end of the message; they are
  // added here, as nothing follows them.
  return out.append(held, '\r');
}

std::string statement_bytes(Op op, std::string_view rest) {
  return static_cast<char>(op) + std::string(rest);
}

std::string statement_message(std::string_view description, Op op, std::string_view rest) {
  return "\r\n" + std::string(description) + ":\r\n[" + statement_bytes(op, rest) + "\r\n";
}

std::string statement_error(std::string_view description, Op op, std::string_view rest) {
  return on_console(statement_message(description, op, rest));
}

void expect_statement_error(const Outcome& out, std::string_view description, Op op, std::string_view rest,
                            std::string_view printed_before) {
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_EQ(out.output, std::string(printed_before) + statement_error(description, op, rest));
  // Must stop here when no ending was recorded, since the lines below dereference it. The message
  // is compared as thrown, while the output above is compared in its console form.
  ASSERT_TRUE(out.ended.has_value());
  EXPECT_EQ(out.ended->scope, Ended::Scope::kProcess);
  EXPECT_EQ(out.ended->status, 1);
  EXPECT_EQ(out.ended->message, statement_message(description, op, rest));
}

void expect_statement_errors(const std::vector<StatementErrorCase>& cases,
                             const std::function<Outcome(const std::string& statement)>& run) {
  for (const StatementErrorCase& c : cases) {
    SCOPED_TRACE(c.statement);
    expect_statement_error(run(c.statement), c.description, c.op, c.rest);
  }
}

// The ending is copied and then rethrown, so that run_to_end still handles it and supplies the
// exit status. The before step runs inside the same try, so an ending it throws is recorded too; a
// script that simply returns leaves ended empty.
Outcome run_to_end_here(Machine& m, const std::function<void(Machine&)>& before) {
  Outcome outcome;
  outcome.output = capture_stdout([&] {
    outcome.exit_status = run_to_end(m, [&] {
      try {
        if (before) before(m);
        run_script(m);
      } catch (const Ended& ended) {
        outcome.ended = ended;
        throw;
      }
    });
  });
  return outcome;
}

// Unlike run_to_end_here, this does not catch an Ended, so it suits scripts expected to return.
std::string run_here(Machine& m) {
  return capture_stdout([&] { run_script(m); });
}

std::string program_path() { return HEWCUT_PROGRAM_PATH; }
std::string engine_path() { return HEWCUT_ENGINE_PATH; }
std::string faults_program_path() { return HEWCUT_FAULTS_PROGRAM_PATH; }
std::string faults_engine_path() { return HEWCUT_FAULTS_ENGINE_PATH; }

// An empty path means the build defined no such program; compared_programs then lists just one.
std::string plain_program_path() {
#ifdef HEWCUT_PLAIN_PROGRAM_PATH
  return HEWCUT_PLAIN_PROGRAM_PATH;
#else
  return {};
#endif
}

std::vector<std::string> compared_programs() {
  std::vector<std::string> all = {program_path()};
  if (!plain_program_path().empty()) all.push_back(plain_program_path());
  return all;
}

}  // namespace hewcut::testing
