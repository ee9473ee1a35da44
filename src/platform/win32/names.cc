// Names on this host: drive letters are the system's own (HEWCUT_DRIVE_X still maps a letter
// to a directory of the user's choice), names are found in any case by the system itself, and
// the devices nul, con, prn and aux are the system's devices of those names.
#include "platform/names.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/fault_injection.h"
#include "platform/host_calls.h"
#include "platform/name_parts.h"
#include "platform/scratch.h"
#include "platform/win32/host.h"

namespace hewcut::platform {

// Names are found ignoring case by the system itself: nothing is kept.
void forget_listings() {}

namespace {

// The entry names of a directory ("" for the current one).
template <typename Each>
void for_each_entry(const std::string& dir, Each each) {
  WIN32_FIND_DATAW found;
  const std::string pattern = dir.empty() ? "*" : join_path(dir, "*");
  HANDLE h = ::FindFirstFileExW(win32::widen(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    each(win32::narrow(found.cFileName), found.dwFileAttributes);
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
}

bool ordinary(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

bool entry_exists(const std::string& path) {
  return ::GetFileAttributesW(win32::widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The directory a drive prefix alone names: its setting, or the drive's current directory.
std::optional<std::string> drive_directory(char letter) {
  if (std::optional<std::string> root = drive_setting(letter)) return root;
  return std::string(1, letter) + ":";
}

std::optional<std::string> host_path(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (is_scratch_name(name)) return scratch_path();
#ifdef HEWCUT_FUZZ
  if (outside_working_directory(name)) return std::nullopt;
#endif
  if (is_device_name(name)) return without_trailing_dots(name);
  if (has_drive(name)) {
    if (std::optional<std::string> root = drive_setting(name[0])) {
      const std::string rest = name.substr(2);
      return join_path(*root, rest.empty() || !is_separator(rest[0]) ? rest : rest.substr(1));
    }
  }
  return name;
}

std::vector<std::string> find_files(const std::string& pattern, bool hidden_too) {
  std::vector<std::string> names;
  const size_t split = last_component_start(pattern);
  const std::string last = pattern.substr(split);
  const std::string dir_part = pattern.substr(0, split);
  if (last.empty()) return names;
  if (is_device_name(pattern)) {
    names.push_back(pattern);
    return names;
  }
  std::string dir;
  if (!dir_part.empty()) {
    std::optional<std::string> path =
        has_drive(dir_part) && dir_part.size() == 2 ? drive_directory(dir_part[0]) : host_path(dir_part);
    if (!path) return names;
    dir = *path;
  }
  // Named without wildcards: the one file that opening the name opens, under its own
  // spelling; a hidden one too. Where a directory holds names that differ only in case (one
  // that is case-sensitive, as Wine's and Linux's are), that is the exact spelling, else the
  // first of them in sorted order.
  const bool exact = !has_wildcard(last);
  for_each_entry(dir, [&](const std::string& entry, DWORD attributes) {
    if (entry.empty() || !ordinary(attributes)) return;
    if (exact) {
      if (same_ignoring_case(entry, without_trailing_dots(last))) names.push_back(entry);
      return;
    }
    if (entry[0] == '.' && !hidden_too) return;
    if (name_matches(last, entry)) names.push_back(entry);
  });
  std::sort(names.begin(), names.end());
  if (exact && names.size() > 1) {
    const auto spelled = std::find(names.begin(), names.end(), without_trailing_dots(last));
    if (spelled != names.end()) std::iter_swap(names.begin(), spelled);
    names.resize(1);
  }
  return names;
}

std::vector<DirectoryEntry> directory_entries(const std::string& dir) {
  std::vector<DirectoryEntry> entries;
  std::string path;
  if (!dir.empty()) {
    std::optional<std::string> host = has_drive(dir) && dir.size() == 2 ? drive_directory(dir[0]) : host_path(dir);
    if (!host) return entries;
    path = *host;
  }
  for_each_entry(path, [&](const std::string& entry, DWORD attributes) {
    if (entry.empty() || entry == "." || entry == "..") return;
    EntryKind kind = EntryKind::kRegular;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      kind = EntryKind::kLink;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      kind = EntryKind::kDirectory;
    } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
      kind = EntryKind::kOther;
    }
    entries.push_back({entry, kind});
  });
  return entries;
}

namespace {

// The regular file at the host path, opened for its attributes alone with the flags given (a
// link itself, or what it leads to).
std::optional<RegularFile> regular_file_at(const std::string& path, DWORD flags) {
  HANDLE h = ::CreateFileW(win32::widen(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!known || !ordinary(info.dwFileAttributes)) return std::nullopt;
  RegularFile file;
  file.identity = {info.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  file.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return file;
}

}  // namespace

std::optional<RegularFile> regular_file(const std::string& name) {
  if (is_device_name(name) || is_scratch_name(name)) return std::nullopt;
  std::optional<std::string> path = host_path(name);
  if (!path) return std::nullopt;
  // The entry itself, not what a link leads to.
  return regular_file_at(*path, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::optional<FileIdentity> identity_reached(const std::string& name) {
  if (is_device_name(name) || is_scratch_name(name)) return std::nullopt;
  std::optional<std::string> path = host_path(name);
  const std::optional<RegularFile> file = path ? regular_file_at(*path, 0) : std::nullopt;
  if (!file) return std::nullopt;
  return file->identity;
}

// The system writes the move out to the disk before it returns (MOVEFILE_WRITE_THROUGH).
Replacement replace_file(const std::string& from, const std::string& to) {
  if (is_device_name(from) || is_device_name(to)) return Replacement::kRefused;
  std::optional<std::string> source = host_path(from);
  std::optional<std::string> target = host_path(to);
  const bool moved = source && target && !fault_injected(HostCall::kRename) &&
                     ::MoveFileExW(win32::widen(*source).c_str(), win32::widen(*target).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  return moved ? Replacement::kDone : Replacement::kRefused;
}

bool delete_file(const std::string& name) {
  if (is_device_name(name)) return false;
  std::optional<std::string> path = host_path(name);
  if (!path) return false;
  if (fault_injected(HostCall::kDelete)) {
    note_failure(errno);
    return false;
  }
  if (::DeleteFileW(win32::widen(*path).c_str()) != 0) return true;
  win32::fail_with_system_error();
  return false;
}

bool rename_file(const std::string& from, const std::string& to) {
  if (is_device_name(from) || is_device_name(to)) return false;
  std::optional<std::string> source = host_path(from);
  std::optional<std::string> target = host_path(to);
  if (!source || !target || !entry_exists(*source) || entry_exists(*target)) return false;
  // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that exists.
  return !fault_injected(HostCall::kRename) &&
         ::MoveFileExW(win32::widen(*source).c_str(), win32::widen(*target).c_str(), 0) != 0;
}

}  // namespace hewcut::platform
