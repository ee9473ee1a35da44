#include "platform/temporary.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/host_calls.h"
#include "platform/posix/held_directory.h"
#include "platform/posix/signals.h"

namespace hewcut::platform {

namespace {

// The directory and name live in static storage, filled before `made` is set, so that the
// break handler can remove the file without allocating. The directory is one of those held for
// the run (held_directory.h), so the file is made, renamed and removed where it was begun even
// when the directory's name is given to another meanwhile.
constexpr size_t kNameSize = NAME_MAX + 1;
char temporary_name[kNameSize];
volatile sig_atomic_t temporary_directory = AT_FDCWD;
volatile sig_atomic_t made = 0;

// The part files made ahead, each filled in before its `made` is set, as the temporary's.
struct PartAhead {
  char name[kNameSize];
  volatile sig_atomic_t directory = AT_FDCWD;
  volatile sig_atomic_t made = 0;
};
// The slots of the part files made ahead, then those of the part files held through a run.
constexpr int kSlots = kMostPartsAhead + kMostPartsHeld;
PartAhead parts_ahead[kSlots];

bool set_name(const std::string& name) {
  if (name.size() + 1 > kNameSize) return note_failure(ENAMETOOLONG), false;
  std::memcpy(temporary_name, name.c_str(), name.size() + 1);
  return true;
}

// The new file is made only where no other is, and never through a link. Its directory is
// looked at again once it is there: a file made in a directory whose name now leads elsewhere
// is removed again, and the reason says why.
std::optional<int> create_new(const InDirectory& where, mode_t permissions, int* open_error = nullptr,
                              PartAhead* ahead = nullptr) {
  const char* name = ahead != nullptr ? ahead->name : temporary_name;
  const int fd = retry_interrupted([&] {
    // Open for reading too: a piece copied from a stream is read back from (see stream.h).
    return ::openat(where.directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
  });
  if (fd < 0) {
    if (open_error != nullptr) *open_error = errno;
    return note_failure(errno), std::nullopt;
  }
  (ahead != nullptr ? ahead->directory : temporary_directory) = where.directory;
  (ahead != nullptr ? ahead->made : made) = 1;
  if (!directory_still_there(where)) {
    ::close(fd);
    if (ahead != nullptr) {
      ::unlinkat(ahead->directory, ahead->name, 0);
      ahead->made = 0;
    } else {
      remove_temporary_from_signal();
    }
    return std::nullopt;
  }
  return fd;
}

// Of a part file about to be made in `where` under `name`: what an earlier run left under the
// name goes first; a link of the name is removed itself.
bool clear_part_name(const InDirectory& where, const char* name) {
  if (::unlinkat(where.directory, name, 0) != 0 && errno != ENOENT) return note_failure(errno), false;
  return true;
}

}  // namespace

std::optional<int> make_temporary_beside(const std::string& target) {
  BreakSignalsHeld held;
  remove_temporary_from_signal();
  InDirectory where;
  if (!hold_directory_of(target, &where)) return std::nullopt;
  if (fault_injected(HostCall::kOpen)) {
    note_failure(errno);
    return std::nullopt;
  }
  // A name no other file has: six characters drawn at random, drawn again while one exists.
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[6];
    if (::getentropy(random, sizeof random) != 0) return note_failure(errno), std::nullopt;
    std::string suffix;
    for (unsigned char c : random) suffix += kLetters[c % (sizeof kLetters - 1)];
    if (!set_name("." + where.name + ".hewcut-" + suffix)) return std::nullopt;
    // Made for its owner only at first, then given the permissions of any new file.
    int open_error = 0;
    std::optional<int> fd = create_new(where, 0600, &open_error);
    if (!fd && open_error == EEXIST) continue;
    if (!fd) return std::nullopt;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(*fd, 0666 & ~mask);
    return fd;
  }
  note_failure(EEXIST);
  return std::nullopt;
}

std::optional<int> make_part_beside(const std::string& target) {
  BreakSignalsHeld held;
  remove_temporary_from_signal();
  InDirectory where;
  if (!hold_directory_of(target, &where) || !set_name(part_file_name(where.name))) return std::nullopt;
  if (fault_injected(HostCall::kOpen)) {
    note_failure(errno);
    return std::nullopt;
  }
  if (!clear_part_name(where, temporary_name)) return std::nullopt;
  const std::optional<int> fd = create_new(where, 0666);
  if (fd) fault_note_made(*fd, where.name);
  return fd;
}

namespace {

// A part file in a free slot from `first` to before `end`.
std::optional<int> make_part_in_slot(const std::string& target, int first, int end, int* slot) {
  BreakSignalsHeld held;
  int free = first;
  while (free < end && parts_ahead[free].made) ++free;
  if (free == end) return note_failure(EMFILE), std::nullopt;
  PartAhead& ahead = parts_ahead[free];
  InDirectory where;
  if (!hold_directory_of(target, &where)) return std::nullopt;
  const std::string name = part_file_name(where.name);
  if (name.size() + 1 > kNameSize) return note_failure(ENAMETOOLONG), std::nullopt;
  std::memcpy(ahead.name, name.c_str(), name.size() + 1);
  if (!clear_part_name(where, ahead.name)) return std::nullopt;
  const std::optional<int> fd = create_new(where, 0666, nullptr, &ahead);
  if (!fd) return std::nullopt;
  fault_note_made(*fd, where.name);
  *slot = free;
  return fd;
}

}  // namespace

std::optional<int> make_part_ahead(const std::string& target, int* slot) {
  return make_part_in_slot(target, 0, kMostPartsAhead, slot);
}

std::optional<int> make_part_held(const std::string& target, int* slot) {
  return make_part_in_slot(target, kMostPartsAhead, kSlots, slot);
}

bool take_part_ahead(int slot) {
  BreakSignalsHeld held;
  if (slot < 0 || slot >= kSlots || !parts_ahead[slot].made) return note_failure(ENOENT), false;
  remove_temporary_from_signal();
  PartAhead& ahead = parts_ahead[slot];
  std::memcpy(temporary_name, ahead.name, kNameSize);
  temporary_directory = ahead.directory;
  made = 1;
  ahead.made = 0;
  return true;
}

void remove_part_ahead(int slot) {
  BreakSignalsHeld held;
  if (slot < 0 || slot >= kSlots || !parts_ahead[slot].made) return;
  ::unlinkat(parts_ahead[slot].directory, parts_ahead[slot].name, 0);
  parts_ahead[slot].made = 0;
}

void remove_parts_ahead() {
  BreakSignalsHeld held;
  remove_parts_ahead_from_signal();
}

void remove_parts_ahead_from_signal() {
  for (PartAhead& ahead : parts_ahead) {
    if (!ahead.made) continue;
    ::unlinkat(ahead.directory, ahead.name, 0);
    ahead.made = 0;
  }
}

bool put_temporary_in_place(const std::string& target, bool replace, Durability durability) {
  BreakSignalsHeld held;
  if (!made) {
    note_failure(ENOENT);
    return false;
  }
  InDirectory where;
  const bool beside = hold_directory_of(target, &where);
  int result = -1;
  if (!beside) {
    // The directory's name leads elsewhere now: the reason is noted.
  } else if (where.directory != temporary_directory) {
    note_failure(EXDEV);
  } else if (fault_injected(HostCall::kRename)) {
    note_failure(errno);
  } else if (replace) {
    result = ::renameat(where.directory, temporary_name, where.directory, where.name.c_str());
  } else {
    // Refused where the name exists, so no file that appeared meanwhile is replaced; where the
    // file system has no such rename, a link fails alike.
    result = ::renameat2(where.directory, temporary_name, where.directory, where.name.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      result = ::linkat(where.directory, temporary_name, where.directory, where.name.c_str(), 0);
      if (result == 0) ::unlinkat(where.directory, temporary_name, 0);
    }
  }
  if (beside && result != 0 && where.directory == temporary_directory) note_failure(errno);
  if (result != 0) {
    remove_temporary_from_signal();
    return false;
  }
  made = 0;
  // The new name is on the disk once the directory is.
  return durability == Durability::kNameOnly || sync_directory(where);
}

void forget_directories() {
  // The temporary file is removed through its directory's handle: it goes first.
  remove_temporary();
  release_held_directories();
}

void remove_temporary() {
  BreakSignalsHeld held;
  remove_temporary_from_signal();
  remove_parts_ahead_from_signal();
}

void remove_temporary_from_signal() {
  if (!made) return;
  ::unlinkat(temporary_directory, temporary_name, 0);
  made = 0;
}

}  // namespace hewcut::platform
