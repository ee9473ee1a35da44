#include "platform/names.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/name_parts.h"
#include "platform/posix/held_directory.h"
#include "platform/posix/listings.h"
#include "platform/scratch.h"

namespace hewcut::platform {

namespace {

// Maps the part of a name after its drive prefix onto the host, below `root` ("" for the
// current directory, which keeps relative names relative).
std::string resolve(const std::string& root, const std::string& rest) {
  std::string path = root;
  if (!rest.empty() && is_separator(rest[0])) path = root.empty() ? "/" : root;
  size_t i = 0;
  while (i < rest.size()) {
    size_t j = i;
    while (j < rest.size() && !is_separator(rest[j])) ++j;
    std::string component = without_trailing_dots(rest.substr(i, j - i));
    i = j + 1;
    if (component.empty()) continue;
    std::string exact = join_path(path, component);
    if (component == "." || component == ".." || entry_exists(exact)) {
      path = exact;
    } else if (std::optional<std::string> other = entry_ignoring_case(path, component)) {
      path = join_path(path, *other);
    } else {
      path = exact;  // a new entry keeps the name as given
    }
  }
  return path;
}

}  // namespace

void forget_listings() { forget_kept_listings(); }

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// There is no current directory per drive on this host: a drive alone is its mapped directory.
std::optional<std::string> drive_directory(char letter) { return drive_setting(letter); }

std::optional<std::string> host_path(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (is_scratch_name(name)) return scratch_path();
#ifdef HEWCUT_FUZZ
  if (outside_working_directory(name)) return std::nullopt;
#endif
  if (is_device_name(name)) {
    const std::string bare = without_trailing_dots(name);
    if (same_ignoring_case(bare, "nul")) return std::string("/dev/null");
    if (same_ignoring_case(bare, "con")) return std::string("/dev/tty");
    return std::nullopt;  // prn and aux: no such devices here
  }
  if (has_drive(name)) {
    std::optional<std::string> root = drive_setting(name[0]);
    if (!root) return std::nullopt;
    // A name on a drive is taken from the drive's root; there is no current directory per
    // drive on this host.
    std::string rest = name.substr(2);
    return resolve(*root, rest.empty() || is_separator(rest[0]) ? rest : "/" + rest);
  }
  return resolve("", name);
}

std::vector<std::string> find_files(const std::string& pattern, bool hidden_too) {
  std::vector<std::string> names;
  size_t split = last_component_start(pattern);
  std::string last = pattern.substr(split);
  std::string dir_part = pattern.substr(0, split);
  if (last.empty()) return names;
  // A device is found by its name, as a directory search finds it.
  if (is_device_name(pattern)) {
    names.push_back(pattern);
    return names;
  }
  // A name without wildcards names the one file that opening it opens (its exact spelling
  // first, else the entry that differs from it only in case), if that is an ordinary file;
  // named so, a hidden file (.hidden) is found too, which a pattern never lists.
  if (!has_wildcard(last)) {
    std::optional<std::string> path = host_path(pattern);
    if (path && is_regular_path(*path)) names.push_back(path->substr(path->find_last_of('/') + 1));
    return names;
  }
  std::string dir;
  if (!dir_part.empty()) {
    std::optional<std::string> path = has_drive(dir_part) && dir_part.size() == 2 ? drive_directory(dir_part[0]) : host_path(dir_part);
    if (!path) return names;
    dir = *path;
  }
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry.empty() || (entry[0] == '.' && !hidden_too)) continue;
    if (!name_matches(last, entry)) continue;
    if (is_regular_path(join_path(dir, entry))) names.push_back(entry);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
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
  DIR* d = ::opendir(path.empty() ? "." : path.c_str());
  if (!d) return entries;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry.empty() || entry == "." || entry == "..") continue;
    // The directory's own record of the kind where the file system keeps one, else the entry's.
    mode_t mode = e->d_type == DT_UNKNOWN ? 0 : DTTOIF(e->d_type);
    struct stat st;
    if (mode == 0 && ::lstat(join_path(path, entry).c_str(), &st) == 0) mode = st.st_mode;
    EntryKind kind = EntryKind::kOther;
    if (S_ISLNK(mode)) {
      kind = EntryKind::kLink;
    } else if (S_ISDIR(mode)) {
      kind = EntryKind::kDirectory;
    } else if (S_ISREG(mode)) {
      kind = EntryKind::kRegular;
    }
    entries.push_back({std::move(entry), kind});
  }
  ::closedir(d);
  return entries;
}

namespace {

// The regular file a name holds, by lstat (the entry itself) or stat (what a link leads to).
std::optional<RegularFile> regular_file_by(const std::string& name, int (*look)(const char*, struct stat*)) {
  // The run's work file is looked at only while it exists: asking for it must not make it.
  if (is_device_name(name) || is_scratch_name(name)) return std::nullopt;
  std::optional<std::string> path = host_path(name);
  struct stat st;
  if (!path || look(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return RegularFile{{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, static_cast<int64_t>(st.st_size)};
}

}  // namespace

std::optional<RegularFile> regular_file(const std::string& name) { return regular_file_by(name, ::lstat); }

std::optional<FileIdentity> identity_reached(const std::string& name) {
  const std::optional<RegularFile> file = regular_file_by(name, ::stat);
  if (!file) return std::nullopt;
  return file->identity;
}

Replacement replace_file(const std::string& from, const std::string& to) {
  if (is_device_name(from) || is_device_name(to)) return Replacement::kRefused;
  std::optional<std::string> source = host_path(from);
  std::optional<std::string> target = host_path(to);
  if (!source || !target) return Replacement::kRefused;
  const int data = ::open(source->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (data < 0) return fail_with(errno), Replacement::kRefused;
  const bool written = sync_file(data);
  ::close(data);
  if (!written) return Replacement::kRefused;
  if (fault_injected(HostCall::kRename) || ::rename(source->c_str(), target->c_str()) != 0) {
    return fail_with(errno), Replacement::kRefused;
  }
  const size_t slash = target->find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target->substr(0, slash);
  const int entries = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (entries < 0) return fail_with(errno), Replacement::kNotWrittenOut;
  const bool listed = retry_interrupted([&] { return fault_injected(HostCall::kSync) ? -1 : ::fsync(entries); }) == 0;
  if (!listed) fail_with(errno);
  ::close(entries);
  return listed ? Replacement::kDone : Replacement::kNotWrittenOut;
}

bool delete_file(const std::string& name) {
  if (is_device_name(name)) return false;
  std::optional<std::string> path = host_path(name);
  if (!path) return false;
  // Removed from its directory as held for the run (held_directory.h), never from another
  // that its name leads to meanwhile.
  InDirectory where;
  if (!is_scratch_name(name) && !hold_directory_of(*path, &where)) return false;
  if (is_scratch_name(name)) where = {AT_FDCWD, *path, {}};
  if (!fault_injected(HostCall::kDelete) && ::unlinkat(where.directory, where.name.c_str(), 0) == 0) return true;
  note_failure(errno);
  return false;
}

bool rename_file(const std::string& from, const std::string& to) {
  if (is_device_name(from) || is_device_name(to)) return false;
  std::optional<std::string> source = host_path(from);
  std::optional<std::string> target = host_path(to);
  if (!source || !target || !entry_exists(*source) || entry_exists(*target)) return false;
  return !fault_injected(HostCall::kRename) && ::rename(source->c_str(), target->c_str()) == 0;
}

}  // namespace hewcut::platform
