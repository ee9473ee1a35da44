#include "platform/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/win32/host.h"

namespace hewcut::platform {

namespace {

constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

bool descriptor_is_open(int descriptor) {
  const intptr_t h = ::_get_osfhandle(descriptor);
  return h != -1 && h != -2;
}

// Gives a closed standard handle the null device, both as the system's standard handle and
// as the C library's descriptor.
bool fill_with_null_device(int descriptor) {
  HANDLE h = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const int fd = win32::layer_handle(h);
  if (fd < 0) return false;
  if (fd != descriptor) {
    const bool moved = ::_dup2(fd, descriptor) == 0;
    ::_close(fd);
    if (!moved) return false;
  }
  ::SetStdHandle(kStandardHandles[descriptor], win32::system_handle(descriptor));
  return true;
}

}  // namespace

void start_process() {
  for (int descriptor : {0, 1, 2}) {
    if (!descriptor_is_open(descriptor) && !fill_with_null_device(descriptor)) {
      if (descriptor_is_open(2)) {
        std::string message = "Error in opening NUL for a closed standard handle";
        message += line_end_bytes(kConsoleLineEnd);
        write_stderr(message.data(), message.size());
      }
      std::_Exit(1);
    }
    // The bytes go through as they are: line ends are the console's business (console.h).
    ::_setmode(descriptor, _O_BINARY);
  }
  console_is_utf8();
}

// The system keeps the command line in UTF-16; the C library's argv is its lossy translation
// into the code page, which would lose names outside it.
std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(win32::narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

constexpr char kNoFilters[] = "the Windows program starts no command for the pieces";

// This host has no /bin/sh to run a filter's command in: the command line refuses --filter
// (filter_refusal), and nothing is started here.
std::optional<Filter> start_filter(const std::string&, const std::string&) {
  fail_with(kNoFilters);
  return std::nullopt;
}

std::optional<FilterEnd> wait_for_filter(int64_t) {
  fail_with(kNoFilters);
  return std::nullopt;
}

std::string filter_refusal() { return kNoFilters; }

}  // namespace hewcut::platform
