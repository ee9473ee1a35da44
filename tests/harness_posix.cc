// The test harness's host calls on POSIX: child processes by fork, standard output captured
// through a pipe or a file, and temporary directories by mkdtemp.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/ending.h"
#include "io/console.h"
#include "platform/console.h"
#include "tests/harness.h"

namespace hewcut::testing {

namespace {

// Reads from the descriptor's current offset to its end. On a pipe the end comes only when every
// copy of the write end is closed, so a caller closes its own copy first. An interrupted read is
// retried; another error ends the loop with what was read so far.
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

// An exit status keeps only its low 8 bits, so a child that exits with 256 is reported as 0.
int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

Outcome run_in_child(Machine& m, const std::function<void(Machine&)>& before) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe failed";
  // The child inherits copies of unflushed stdio buffers; text left in them could be printed a
  // second time, into the pipe.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    // `before` and the script work on the child's copy of the machine, so the parent's `m` stays
    // as it was.
    platform::exit_process(run_to_end(m, [&] {
      if (before) before(m);
      run_script(m);
    }));
  }
  ::close(pipe_fds[1]);
  Outcome outcome;
  // Read before waiting: a child blocked on a full pipe would never end.
  outcome.output = read_all(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.exit_status = decode_status(status);
  return outcome;
}

std::string capture_stdout(const std::function<void()>& body) {
  std::fflush(stdout);
  // mkstemp writes the chosen name into this array, and the unlink calls use it.
  char name[] = "/tmp/hewcut-stdout-XXXXXX";
  int fd = ::mkstemp(name);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  // Both flushes must come while descriptor 1 is still the file, or buffered text would go to the
  // real standard output.
  auto restore = [&] {
    console_flush();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
  };
  try {
    body();
  } catch (...) {
    restore();
    ::close(fd);
    ::unlink(name);
    throw;
  }
  restore();
  ::lseek(fd, 0, SEEK_SET);
  std::string out = read_all(fd);
  ::close(fd);
  ::unlink(name);
  return out;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hewcut-test-XXXXXX").string();
  // mkdtemp replaces the X's in place and needs a terminating NUL, which the iterator range leaves
  // out.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (!::mkdtemp(buffer.data())) ADD_FAILURE() << "mkdtemp failed";
  path_ = buffer.data();
}

void exec_in_child(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, unsigned time_limit_seconds) {
  // Taken out before `env` is added, so that an LC_ALL entry given by a test stays.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) ::unsetenv(variable);
  // putenv keeps the pointer itself, so the strings of `env` must live until execv.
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
  // Standard error goes to a file of its own, read when the program has ended.
  std::FILE* errors = std::tmpfile();
  if (errors == nullptr) ADD_FAILURE() << "tmpfile failed";
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // If the file already is descriptor 2, closing it after the dup2 would leave the child without
    // standard error.
    if (errors != nullptr && ::fileno(errors) != STDERR_FILENO) {
      ::dup2(::fileno(errors), STDERR_FILENO);
      ::close(::fileno(errors));
    }
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(in_pipe[0], STDIN_FILENO);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    // The directory changes before execv, so a relative `program` is looked up from `cwd`.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    exec_in_child(program, args, env, time_limit_seconds);
  }
  ::close(out_pipe[1]);
  ::close(in_pipe[0]);
  // Feed the input in full, then close it: the program sees the end of its input. A program
  // that ends without reading it all must not take this process down with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  size_t done = 0;
  // A write may take only part: with 4 of 10 bytes taken, the next starts at offset 4 with 6 left.
  while (done < input.size()) {
    ssize_t n = ::write(in_pipe[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(in_pipe[1]);
  Outcome outcome;
  // When the alarm kills the program, its end of the pipe closes, this read ends and the status
  // becomes -1.
  outcome.output = read_all(out_pipe[0]);
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.exit_status = decode_status(status);
  if (errors != nullptr) {
    ::lseek(::fileno(errors), 0, SEEK_SET);
    // The child's writes moved the offset it shares with this descriptor, hence the seek to the
    // start.
    outcome.errors = read_all(::fileno(errors));
    std::fclose(errors);
  }
  return outcome;
}

void set_environment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unset_environment(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace hewcut::testing
