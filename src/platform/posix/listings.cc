#include "platform/posix/listings.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/name_parts.h"

namespace hewcut::platform {

namespace {

std::string folded(const std::string& name) {
  std::string f = name;
  for (char& c : f) c = fold(c);
  return f;
}

// The entries of a directory by their folded names.
using Entries = std::map<std::string, std::set<std::string>>;

// Lists the directory now, *count its entries: false where it cannot be.
bool list(const std::string& dir, Entries* entries, size_t* count = nullptr) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  size_t listed = 0;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    (*entries)[folded(entry)].insert(std::move(entry));
    ++listed;
  }
  ::closedir(d);
  if (count != nullptr) *count = listed;
  return true;
}

std::optional<std::string> first_of(const Entries& entries, const std::string& name) {
  const auto found = entries.find(folded(name));
  if (found == entries.end() || found->second.empty()) return std::nullopt;
  return *found->second.begin();
}

// A directory kept, identified by device and inode, and its watch.
struct Kept {
  dev_t device;
  ino_t inode;
  int watch;
  Entries entries;
};

// At most so many directories kept, each of at most so many entries (some 100 bytes each):
// a larger one is listed for each lookup.
constexpr size_t kMostKept = 4;
constexpr size_t kMostEntriesKept = 20000;
constexpr uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                              IN_ONLYDIR | IN_EXCL_UNLINK;

class Listings {
 public:
  void forget_all() {
    std::lock_guard<std::mutex> hold(lock_);
    kept_.clear();
    if (notes_ >= 0 && owner_ == ::getpid()) ::close(notes_);
    notes_ = -2;
  }

  std::optional<std::string> find(const std::string& dir, const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    const char* path = dir.empty() ? "." : dir.c_str();
    struct stat st;
    if (::stat(path, &st) != 0) return std::nullopt;
    if (!ready()) return listed_now(dir, name);
    take_notes();
    for (const Kept& k : kept_) {
      if (k.device == st.st_dev && k.inode == st.st_ino) return first_of(k.entries, name);
    }
    // Watched first, then listed: what changes meanwhile is noted after the listing, and
    // taking a note of an entry listed already changes nothing.
    const int watch = ::inotify_add_watch(notes_, path, kWatched);
    struct stat again;
    if (watch < 0 || ::stat(path, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino) {
      if (watch >= 0) forget(watch);
      return listed_now(dir, name);
    }
    if (kept_.size() == kMostKept) {
      ::inotify_rm_watch(notes_, kept_.front().watch);
      kept_.erase(kept_.begin());
    }
    Kept k{st.st_dev, st.st_ino, watch, {}};
    size_t count = 0;
    if (!list(dir, &k.entries, &count) || count > kMostEntriesKept) {
      ::inotify_rm_watch(notes_, watch);
      return first_of(k.entries, name);
    }
    kept_.push_back(std::move(k));
    take_notes();
    for (const Kept& kept : kept_) {
      if (kept.device == st.st_dev && kept.inode == st.st_ino) return first_of(kept.entries, name);
    }
    return listed_now(dir, name);
  }

 private:
  static std::optional<std::string> listed_now(const std::string& dir, const std::string& name) {
    Entries entries;
    if (!list(dir, &entries)) return std::nullopt;
    return first_of(entries, name);
  }

  // Whether the kernel takes notes for this process. A child made by fork without exec has
  // its parent's notes, which are its parent's to read: it takes its own.
  bool ready() {
    if (owner_ != ::getpid()) {
      if (notes_ >= 0) ::close(notes_);
      notes_ = -2;
      kept_.clear();
      owner_ = ::getpid();
    }
    if (notes_ == -2) notes_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return notes_ >= 0;
  }

  void forget(int watch) {
    for (auto k = kept_.begin(); k != kept_.end(); ++k) {
      if (k->watch == watch) {
        kept_.erase(k);
        return;
      }
    }
  }

  // The notes taken since the last time, each applied to its directory's entries; where notes
  // were lost (too many), or a directory went, nothing of it is kept.
  void take_notes() {
    alignas(inotify_event) char bytes[16384];
    for (;;) {
      const ssize_t n = ::read(notes_, bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(bytes + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          for (const Kept& k : kept_) ::inotify_rm_watch(notes_, k.watch);
          kept_.clear();
          continue;
        }
        Kept* k = nullptr;
        for (Kept& each : kept_) {
          if (each.watch == e->wd) k = &each;
        }
        if (k == nullptr) continue;
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
          ::inotify_rm_watch(notes_, k->watch);
          forget(k->watch);
          continue;
        }
        if (e->len == 0) continue;
        std::string entry(e->name);
        if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
          k->entries[folded(entry)].insert(std::move(entry));
        } else if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
          const auto found = k->entries.find(folded(entry));
          if (found != k->entries.end()) found->second.erase(entry);
        }
      }
    }
  }

  std::mutex lock_;
  int notes_ = -2;  // the inotify instance; -2: none asked for yet, -1: none to be had
  pid_t owner_ = 0;
  std::vector<Kept> kept_;  // the oldest first
};

Listings& listings() {
  static Listings kept;
  return kept;
}

}  // namespace

std::optional<std::string> entry_ignoring_case(const std::string& dir, const std::string& name) {
  return listings().find(dir, name);
}

void forget_kept_listings() { listings().forget_all(); }

}  // namespace hewcut::platform
