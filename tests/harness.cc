#include "tests/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "interp/errors.h"
#include "interp/interpreter.h"
#include "io/console.h"
#include "pcode/image.h"
#include "registers/fields.h"
#include "script/notation.h"

namespace hewcut::testing {

void assemble(Machine& m, std::string_view script) {
  EncodedScript encoded;
  std::string error;
  ASSERT_TRUE(encode_script(script, EncodeOptions{}, &encoded, &error)) << error;
  std::vector<uint8_t> image = build_image(encoded.code, encoded.label_offsets);
  ASSERT_EQ(parse_image(image, m), ImageStatus::kLoaded);
}

namespace {

std::string read_all(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

Outcome run_in_child(Machine& m, const std::function<void(Machine&)>& before) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe failed";
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    if (before) before(m);
    run(m);
    end_process(m, 0);
  }
  ::close(pipe_fds[1]);
  Outcome outcome;
  outcome.output = read_all(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.exit_status = decode_status(status);
  return outcome;
}

std::string run_here(Machine& m) {
  std::fflush(stdout);
  char name[] = "/tmp/hewcut-stdout-XXXXXX";
  int fd = ::mkstemp(name);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  run(m);
  console_flush();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::lseek(fd, 0, SEEK_SET);
  std::string out = read_all(fd);
  ::close(fd);
  ::unlink(name);
  return out;
}

void lay_out_fields(Machine& m, std::initializer_list<uint16_t> capacities) {
  int32_t cursor = field_pool_start(m);
  int count = 0;
  for (uint16_t capacity : capacities) place_field(m, count++, capacity, &cursor);
  m.field_count = count;
}

void set_field(Machine& m, int number, std::string_view text) {
  ASSERT_LE(text.size(), field_capacity(m, number - 1));
  store_text(m, number - 1, text);
}

std::string field(Machine& m, int number) { return std::string(field_text(m, number - 1)); }
int32_t counter(Machine& m, int number) { return m.counter_at(number - 1); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hewcut-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (!::mkdtemp(buffer.data())) ADD_FAILURE() << "mkdtemp failed";
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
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
  std::sort(names.begin(), names.end());
  return names;
}

void exec_in_child(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, unsigned time_limit_seconds) {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) ::unsetenv(variable);
  for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::alarm(time_limit_seconds);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

Outcome run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                    std::string_view input, const std::vector<std::string>& env, unsigned time_limit_seconds) {
  int out_pipe[2];
  int in_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(in_pipe) != 0) ADD_FAILURE() << "pipe failed";
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(in_pipe[0], STDIN_FILENO);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    exec_in_child(program, args, env, time_limit_seconds);
  }
  ::close(out_pipe[1]);
  ::close(in_pipe[0]);
  // Feed the input in full, then close it: the program sees the end of its input. A program
  // that ends without reading it all must not take this process down with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = ::write(in_pipe[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(in_pipe[1]);
  Outcome outcome;
  outcome.output = read_all(out_pipe[0]);
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.exit_status = decode_status(status);
  return outcome;
}

std::string crlf_lines(size_t count, uint32_t seed, uint32_t letter_shift, std::string_view mark) {
  std::string s;
  uint32_t x = seed;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    if (!mark.empty() && i % 7 == 0) s += mark;
    const size_t length = 1 + (x >> 16) % 90;
    for (size_t j = 0; j < length; ++j) s += static_cast<char>('a' + (j + i + letter_shift) % 26);
    s += "\r\n";
  }
  return s;
}

std::string piece_name(std::string_view base, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return std::string(base) + digits;
}

std::string read_at(const std::string& path, uint64_t offset, size_t n) {
  std::string bytes(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return "(missing)";
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  bytes.resize(got);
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

std::string on_console(std::string_view message) {
  std::string out(message);
  for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at == 0 ? 0 : at - 1)) {
    out.erase(at, 1);
  }
  return out;
}

std::string statement_bytes(Op op, std::string_view rest) {
  return static_cast<char>(op) + std::string(rest);
}

std::string statement_error(std::string_view description, Op op, std::string_view rest) {
  return on_console("\r\n" + std::string(description) + ":\r\n[" + statement_bytes(op, rest) + "\r\n");
}

void expect_statement_errors(const std::vector<StatementErrorCase>& cases,
                             const std::function<Outcome(const std::string& statement)>& run) {
  for (const StatementErrorCase& c : cases) {
    Outcome out = run(c.statement);
    EXPECT_EQ(out.exit_status, 1) << c.statement;
    EXPECT_EQ(out.output, statement_error(c.description, c.op, c.rest)) << c.statement;
  }
}

std::string program_path() { return HEWCUT_PROGRAM_PATH; }
std::string engine_path() { return HEWCUT_ENGINE_PATH; }

}  // namespace hewcut::testing
