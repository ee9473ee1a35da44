// Test support: assembling scripts in the notation, running them in this process (to the end
// of a run, or through the way out of the process) or in a child process, temporary
// directories, and running the built program.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "interp/errors.h"
#include "interp/machine.h"

// HEWCUT_TEST_ASAN is defined where the tests are built with the address sanitizer, whose
// allocator and shadow memory change what a process uses and how it runs out of memory.
#if defined(__SANITIZE_ADDRESS__)
#define HEWCUT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEWCUT_TEST_ASAN 1
#endif
#endif

namespace hewcut::testing {

// Loads a script written in the notation (one statement per line, labels as "N:") into the
// machine as the image loader would, with the once-per-process initial state. Fails the
// current test on malformed notation.
void assemble(Machine& m, std::string_view script);

struct Outcome {
  int exit_status = -1;  // the process's exit status; -1 when it died from a signal
  std::string output;    // everything written on standard output
  std::string errors;    // everything written on standard error (run_program on this host only)
  // The failure that ended the process, as the way out caught it (run_to_end_here only).
  std::optional<Ended> ended;
};

// Runs the machine's script once in this process as the program runs it, up to the end of
// the process without ending it: `before` runs first (to set user arguments, open files, ...),
// then the script, then the process's way out (driver/ending.h), which prints a failure's
// message and closes every file. Returns the status the process would end with and everything
// printed.
Outcome run_to_end_here(Machine& m, const std::function<void(Machine&)>& before = {});

// The same in a child process, which then ends with that status. Only for what needs a process
// of its own: its own standard input, or limits set on the process.
Outcome run_in_child(Machine& m, const std::function<void(Machine&)>& before = {});

// Runs the script once in this process and returns what it printed (a run failure's message
// included). Use it only for scripts that do not end the process.
std::string run_here(Machine& m);

// Of each host: runs `body` with standard output going to a file, and returns what it wrote
// there (the console flushed first); standard output is restored also when `body` throws.
std::string capture_stdout(const std::function<void()>& body);

// Lays out fields with the given capacities, as DefineFields would, and sets a field's text,
// so that a test can prepare fields without the script doing it.
void lay_out_fields(Machine& m, std::initializer_list<uint16_t> capacities);
void set_field(Machine& m, int number, std::string_view text);

// The text of field `number` (counted from 1) and the value of counter `number`.
std::string field(Machine& m, int number);
int32_t counter(Machine& m, int number);

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;  // fails the test when the file is missing
  bool exists(std::string_view name) const;
  std::vector<std::string> list() const;  // sorted names of the entries

 private:
  std::string path_;
};

// The longest a program started by run_program may run before it is stopped (its status is
// then -1, death by a signal).
constexpr unsigned kProgramTimeLimitSeconds = 120;

// Runs a program with arguments in a directory, with `input` on its standard input, and
// returns its exit status and standard output. `env` entries ("NAME=value") are added to the
// environment, from which LC_ALL, LC_CTYPE and LANG are taken out first: the program's
// console has the C locale unless a test gives it another.
Outcome run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                    std::string_view input = {}, const std::vector<std::string>& env = {},
                    unsigned time_limit_seconds = kProgramTimeLimitSeconds);

#ifndef _WIN32
// For a child just forked: takes out the locale variables and adds the `env` entries
// ("NAME=value"), as run_program does, then starts `program` with
// `args`, stopped by an alarm after `time_limit_seconds` (the alarm survives exec, so that a
// program that never ends fails its test instead of hanging it). Never returns: status 127
// when the program cannot be started.
[[noreturn]] void exec_in_child(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, unsigned time_limit_seconds);
#endif

// Sets or takes out an environment variable of this process (the host's own calls).
void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

// Deterministic bytes of every value (a linear congruential sequence from `seed`), so that a
// misplaced or lost byte of a test input shows.
std::string pattern_bytes(size_t n, uint32_t seed = 1);

// CR LF text lines of 1 to 90 letters each, their lengths from a linear congruential sequence
// from `seed`; the letters are shifted by `letter_shift`, and every seventh line (the first
// among them) begins with `mark` when one is given.
std::string crlf_lines(size_t count, uint32_t seed = 7, uint32_t letter_shift = 0, std::string_view mark = {});

// The name of piece `number` after `base` ("BIG." gives BIG.001, BIG.002, ...).
std::string piece_name(std::string_view base, int number);

// Up to n bytes of a file from an offset (fewer at its end); "(missing)" when it does not open.
std::string read_at(const std::string& path, uint64_t offset, size_t n);

// What the options form shows for the text the dialog's form shows as `transcript` (its line
// ends as this host writes them), line by line: a piece's line " --> NAME" is the line NAME
// on standard output (with -v); a failure "Error in VERB NAME: REASON" is "hewcut: NAME: REASON",
// "File not found: NAME" is "hewcut: NAME: No such file or directory", and a removal
// "removed NAME, left by an earlier split" is "hewcut: NAME: removed, left by an earlier split",
// and "NAME is not one of these pieces and was not removed: WHY" is "hewcut: NAME: not removed,
// as it is not one of these pieces: WHY", on standard error. Empty where every line is there, in order on each stream; else the first
// line missing.
std::string missing_in_options_form(const Outcome& run, std::string_view transcript);

// A message as it reaches the console, written whole, with this host's console's line ends
// (see console_bytes in io/console.h).
std::string on_console(std::string_view message);

// A statement's bytes as the image holds them: the opcode of `op`, then `rest` (its arguments
// and what follows them).
std::string statement_bytes(Op op, std::string_view rest);

// A statement error's message: the description, then in brackets the text of the failing
// statement, which is the opcode of `op` and `rest` (up to the statement's first NUL); written
// out here on its own, so that the program's framing of the message is checked.
std::string statement_message(std::string_view description, Op op, std::string_view rest);

// The same message as it reaches the console.
std::string statement_error(std::string_view description, Op op, std::string_view rest);

// Checks that a run (of run_to_end_here) failed with the statement error of `description`,
// `op` and `rest`, ending the process with status 1: the message as it was caught and as it
// reached the console, after what the run printed before it.
void expect_statement_error(const Outcome& out, std::string_view description, Op op, std::string_view rest,
                            std::string_view printed_before = {});

// One row of a table of statement errors: a statement in the notation, and the description and
// statement text (after the opcode) of the message it fails with.
struct StatementErrorCase {
  std::string statement;
  std::string description;
  Op op;
  std::string rest;
};

// Runs each row's statement through `run` (which runs it with run_to_end_here, set up as the
// table needs) and checks that it fails with status 1 and its message, ending the process,
// and that the message is all that is printed.
void expect_statement_errors(const std::vector<StatementErrorCase>& cases,
                             const std::function<Outcome(const std::string& statement)>& run);

// The bytes of a file (a missing file fails the test).
std::string file_bytes(const std::string& path);

// Every regular file below `dir` (not a symbolic link to one), by its path relative to `dir`,
// with its bytes.
std::map<std::string, std::string> regular_files_below(const std::string& dir);

// A file of the source tree: its path, and its bytes (a missing file fails the test).
std::string source_path(std::string_view relative);
std::string source_file(std::string_view relative);

// A text's lines, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// The built program (engine with the splitting script) and the bare engine.
std::string program_path();
std::string engine_path();
// The same program without the engine's fast paths, where this build has it; empty where it is
// built without them (hewcut itself then runs every statement one by one).
std::string plain_program_path();
// The programs whose pieces must be the same: hewcut, then hewcut-plain where this build has it.
std::vector<std::string> compared_programs();
// The same program and engine with the fault-injection hook, which the released ones lack: the
// ones to run where a test sets HEWCUT_FAULT (see platform/fault_injection.h).
std::string faults_program_path();
std::string faults_engine_path();

}  // namespace hewcut::testing
