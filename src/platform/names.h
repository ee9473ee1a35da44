// Names of files as the system's users write them, mapped onto the host: '\' and '/' alike,
// X: drives through HEWCUT_DRIVE_X, case-insensitive path components, a trailing dot, and the
// device names nul, con, prn and aux.
// A name is a device only when it is one of those four alone: a user's nul.txt, con.log or
// dir/aux is an ordinary file on this host, found, opened and made like any other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace hewcut::platform {

// Whether the name is one of the device names nul, con, prn, aux: in any case, with nothing
// before it (no drive, no directory) and nothing after it but trailing dots.
bool is_device_name(const std::string& name);

// A host directory and a name in it: "dir/name", no separator doubled; the name alone for an
// empty directory.
std::string join_path(const std::string& dir, const std::string& name);

// Where the last component of a name starts: after its last '/' or '\', or after its drive
// prefix (a letter and ':'). Any other colon is part of an ordinary name (1:2.log).
size_t last_component_start(const std::string& name);

// Whether two names are the same in any case, as this platform compares a directory's names.
bool same_ignoring_case(const std::string& a, const std::string& b);

// The host path a name opens: nothing when its drive is not mapped.
std::optional<std::string> host_path(const std::string& name);

// The end of a run: the directory listings kept for its names (see host_path) are let go,
// with what they hold open, so that a run's lookups leave nothing behind them.
void forget_listings();

// Whether the name opens anything that exists (a file, a directory, a link, a device), or, as
// a pattern, matches a file.
bool names_something(const std::string& name);

// Whether the name is an existing ordinary file (not a device, not a directory).
bool path_is_regular_file(const std::string& name);

// Whether the name is an existing directory (a drive's root among them).
bool path_is_directory(const std::string& name);

// The directory as the prefix of the names in it: the name with a separator after it, unless
// it ends in one already (or is a drive prefix, X:).
std::string directory_prefix(const std::string& dir);

// The names (without directory) of the ordinary files and devices that the pattern's last
// component matches with * and ? in any case, in sorted order; directories and special files
// are never listed, nor names beginning with a dot unless named without wildcards.
// With `hidden_too`, a pattern lists names that begin with a dot as well.
std::vector<std::string> find_files(const std::string& pattern, bool hidden_too = false);

// The entries of a directory as the system's users write it ("" for the current one, "B:",
// "data/"), of every kind and hidden ones too, each with what it is itself (a link is a link,
// whatever it leads to); "." and ".." are left out. Nothing when the directory does not open.
enum class EntryKind { kRegular, kLink, kDirectory, kOther };
struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
};
std::vector<DirectoryEntry> directory_entries(const std::string& dir);

// What a name holds when it is an existing regular file itself (not a link to one): its
// identity and size. Nothing for a device and for the script's work file (scratch.h).
struct RegularFile {
  FileIdentity identity;
  int64_t size = 0;
};
std::optional<RegularFile> regular_file(const std::string& name);

// The identity of the regular file that opening the name reaches, through symbolic links too
// (the input a run would split); nothing for a device, the work file, anything else or nothing
// there. It only looks: nothing is opened for reading or writing, so no opening fault applies.
std::optional<FileIdentity> identity_reached(const std::string& name);

// Renames `from` over `to` in one step, so that `to` is never missing: `from`'s data is written
// out to the disk before, and the directory's entries after, so that after a power cut `to`
// holds the old file or the new one whole. kRefused (the reason noted, nothing changed) when
// the write-out or the rename fails; kNotWrittenOut (the reason noted) when the rename is done
// but the directory could not be written out.
enum class Replacement { kDone, kRefused, kNotWrittenOut };
Replacement replace_file(const std::string& from, const std::string& to);

// Deletes the file; false when it is missing, a device or a directory, or cannot be deleted
// (the host's reason noted for last_error()).
bool delete_file(const std::string& name);

// Renames `from` to `to`; false (and nothing changed) when `from` is missing or `to` exists.
bool rename_file(const std::string& from, const std::string& to);

// Whether an entry's name matches one pattern component: * and ? in any case, a trailing dot
// dropped, and "X.*" also matching X without an extension (as find_files compares names).
bool name_matches(const std::string& pattern, const std::string& name);

}  // namespace hewcut::platform
