// The test harness's host calls on Windows. There is no fork: run_in_child starts this test
// program again for the one test that calls it (--gtest_filter), with HEWCUT_TEST_CHILD naming
// which of the test's calls to make; that run of the test passes over the calls before it (the
// parent made them), sends its own output nowhere until it reaches the call, and then runs the
// script with standard output on the parent's pipe, ending as the program would.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "driver/ending.h"
#include "io/console.h"
#include "platform/console.h"
#include "platform/win32/host.h"
#include "tests/harness.h"

namespace hewcut::testing {

namespace {

using platform::win32::widen;

// One argument of a command line as the C library splits it again.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The environment of this process without the locale variables, with `env` added, as the
// block CreateProcessW takes.
std::wstring environment_block(const std::vector<std::string>& env) {
  std::vector<std::wstring> entries;
  LPWCH own = ::GetEnvironmentStringsW();
  for (LPWCH p = own; *p; p += std::wcslen(p) + 1) {
    const std::wstring entry(p);
    bool locale = false;
    for (const wchar_t* name : {L"LC_ALL=", L"LC_CTYPE=", L"LANG="}) locale = locale || entry.rfind(name, 0) == 0;
    if (!locale) entries.push_back(entry);
  }
  ::FreeEnvironmentStringsW(own);
  for (const std::string& e : env) {
    const std::wstring added = widen(e);
    const std::wstring name = added.substr(0, added.find(L'=') + 1);
    std::erase_if(entries, [&](const std::wstring& entry) { return _wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0; });
    entries.push_back(added);
  }
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

// Starts `command_line` with standard input from `input` and standard output into a pipe; the
// exit status (-1 when it had to be stopped) and what it wrote.
Outcome run_process(const std::wstring& command_line, const std::wstring& cwd, std::string_view input,
                    const std::vector<std::string>& env, unsigned time_limit_seconds) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, in_read = nullptr, in_write = nullptr;
  Outcome outcome;
  if (!::CreatePipe(&out_read, &out_write, &inherit, 0) || !::CreatePipe(&in_read, &in_write, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe failed";
    return outcome;
  }
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring line = command_line;
  std::wstring block = environment_block(env);
  std::fflush(nullptr);
  const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                        block.data(), cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  ::CloseHandle(out_write);
  ::CloseHandle(in_read);
  if (!started) {
    ::CloseHandle(out_read);
    ::CloseHandle(in_write);
    outcome.exit_status = 127;
    return outcome;
  }
  // The input is fed whole from a thread of its own, so that a program that writes before it
  // reads cannot block both.
  std::string feed(input);
  HANDLE feeder = ::CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* args = static_cast<std::pair<HANDLE, std::string*>*>(p);
        DWORD n = 0;
        size_t done = 0;
        while (done < args->second->size() &&
               ::WriteFile(args->first, args->second->data() + done, static_cast<DWORD>(args->second->size() - done),
                           &n, nullptr) &&
               n > 0) {
          done += n;
        }
        ::CloseHandle(args->first);
        return 0;
      },
      new std::pair<HANDLE, std::string*>(in_write, &feed), 0, nullptr);
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0) outcome.output.append(buffer, n);
  ::CloseHandle(out_read);
  if (::WaitForSingleObject(process.hProcess, time_limit_seconds * 1000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
    outcome.exit_status = -1;
  } else {
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    outcome.exit_status = static_cast<int>(code);
  }
  ::WaitForSingleObject(feeder, INFINITE);
  ::CloseHandle(feeder);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  return outcome;
}

// run_in_child's calls in the current test, counted from 0.
int next_call() {
  static std::string test;
  static int calls = 0;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "";
  if (name != test) {
    test = name;
    calls = 0;
  }
  return calls++;
}

}  // namespace

// In a child: the call to make, and the descriptor of the parent's pipe (see windows_main.cc).
int child_call = -1;
int child_output = -1;

Outcome run_in_child(Machine& m, const std::function<void(Machine&)>& before) {
  const int call = next_call();
  if (child_call >= 0) {
    if (call != child_call) return {};
    std::fflush(nullptr);
    ::_dup2(child_output, 1);
    platform::exit_process(run_to_end(m, [&] {
      if (before) before(m);
      run_script(m);
    }));
  }
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring line = quoted(self) + L" " +
                            quoted(widen("--gtest_filter=" + std::string(info->test_suite_name()) + "." + info->name()));
  return run_process(line, L"", {}, {"HEWCUT_TEST_CHILD=" + std::to_string(call)}, kProgramTimeLimitSeconds);
}

std::string capture_stdout(const std::function<void()>& body) {
  std::fflush(stdout);
  const std::filesystem::path name = std::filesystem::temp_directory_path() /
                                     ("hewcut-stdout-" + std::to_string(::GetCurrentProcessId()) + ".txt");
  const int fd = ::_wopen(name.wstring().c_str(), _O_CREAT | _O_TRUNC | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
  const int saved = ::_dup(1);
  ::_dup2(fd, 1);
  auto restore = [&] {
    console_flush();
    std::fflush(stdout);
    ::_dup2(saved, 1);
    ::_close(saved);
    ::_close(fd);
  };
  try {
    body();
  } catch (...) {
    restore();
    std::filesystem::remove(name);
    throw;
  }
  restore();
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  std::filesystem::remove(name);
  return text.str();
}

// Short names: tests put paths in fields of a few dozen characters, and the system's temporary
// directory is deeper here than /tmp.
TempDir::TempDir() {
  static std::mt19937_64 random(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                ::GetCurrentProcessId());
  for (int i = 0; i < 100; ++i) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ht" + std::to_string(random() % 1000000));
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec)) {
      path_ = path.generic_string();
      return;
    }
  }
  ADD_FAILURE() << "no temporary directory could be made";
}

Outcome run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                    std::string_view input, const std::vector<std::string>& env, unsigned time_limit_seconds) {
  std::wstring line = quoted(widen(program));
  for (const std::string& a : args) line += L" " + quoted(widen(a));
  return run_process(line, widen(cwd), input, env, time_limit_seconds);
}

void set_environment(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }

void unset_environment(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

}  // namespace hewcut::testing
