// Files on the host: opening a name as the system's users write it (drives, devices, case),
// reading, writing and positioning by handle, and the host's reason for the last failure.
// Offsets are 64-bit throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hewcut::platform {

enum class OpenMode {
  kRead,         // an existing file, for reading, and for writing too where the host allows it
  kReadWrite,    // an existing file, for reading and writing; never emptied
  kWriteCreate,  // for writing: a regular file, created when missing; never emptied here
};

// Opens the name (see names.h for how it maps onto the host). Returns a handle, or -1 when
// it cannot be opened: a missing file for kRead and kReadWrite, a directory, an unmapped
// drive, or one of the devices prn and aux, which this host does not have. Opening waits only
// where kRead opens a FIFO: for reading only, until its writer opens it too, as a reader's
// open does; every other open of a FIFO without a peer is refused, not waited on.
// kWriteCreate, for a name that is not a device, opens only a regular file: a name whose last
// component is a symbolic link, or that is a FIFO, a device or a directory, is refused with
// a reason that says so. The file keeps its bytes until truncate_file, so that the caller can
// first compare it with the files it must not harm.
// A kRead handle on a file the host lets the process only read fails every write with the
// reason the host gave for refusing write access ("Permission denied").
int open_file(const std::string& name, OpenMode mode);

struct FileIdentity;

// What a name holds that a new file is to replace (by a rename onto the name): true with
// *exists false where there is nothing, true with the file's identity where it is a regular
// file that open_file(kWriteCreate) would open; false, with the reason that open would give,
// otherwise (a symbolic link, a special file, a directory, a file this process may not write).
// Nothing is created or changed.
bool replaceable_file(const std::string& name, bool* exists, FileIdentity* identity);

// Writes the file's data out to the disk (fdatasync); false when the host reports a failure.
bool sync_file(int handle);

// Lets the host begin writing out what the file holds so far, without waiting for it, so that
// a later sync_file has less left to wait for. A hint: nothing where the host has no such call.
void start_writing_out(int handle);

// The time the file behind a handle was last changed, in microseconds since 1970 (UTC); 0 when
// the host cannot tell it.
int64_t modified_microseconds(int handle);

// Empties the file behind a handle; false when the host refuses.
bool truncate_file(int handle);

// Cuts the file behind a handle to its first `size` bytes (its position stays); false when
// the host refuses.
bool cut_file(int handle, uint64_t size);

// Reads up to `size` bytes at the handle's position: the count, 0 at the end of the file,
// -1 when the read failed. Short reads from pipes and terminals are returned as they come.
int64_t read_file(int handle, void* data, size_t size);

// Reads up to `size` bytes of a file from `offset`, its position left where it is: the count,
// -1 when the read failed.
int64_t read_file_at(int handle, int64_t offset, void* data, size_t size);

// Writes all `size` bytes at the handle's position. False when the host wrote fewer (disk
// full, file size limit, I/O error).
bool write_file(int handle, const void* data, size_t size);

// Reads all `size` bytes of a file from `offset`; false when the read fails or the file ends
// first (the reason noted).
bool read_whole_at(int handle, uint64_t offset, void* data, size_t size);

// Writes all `size` bytes at `offset`, the handle's position then after them; false as
// write_file.
bool write_file_at(int handle, uint64_t offset, const void* data, size_t size);

// Moves `length` bytes of a file from `from` to `to`, through `buffer` (`buffer_size` bytes, at
// least 1); the spans may overlap, and no byte is written over before it is read. The bytes
// beyond the new span that the old one held stay as they were. False when a read or write
// fails (the reason noted).
bool move_within_file(int handle, uint64_t from, uint64_t to, uint64_t length, void* buffer, size_t buffer_size);

// Moves the handle's position to an absolute offset; false when the host refuses it.
bool seek_file(int handle, int64_t offset);

// The handle's position, or -1 when the host cannot tell it.
int64_t tell_file(int handle);

// A handle of the process's standard input, which the caller then owns (closing it leaves
// standard input open); -1 when the host refuses one.
int duplicate_standard_input();

// Asks the host for a larger buffer of the pipe behind a handle that is read, so that its
// writer and its reader take turns less often. A hint: nothing where the handle is no pipe or
// the host has no such call.
void enlarge_pipe_buffer(int handle);

// Closes the handle; false when the host reports a failure (a late write error).
bool close_file(int handle);

// Closes the handle of a file that is being removed unread: nothing it holds is wanted, so a
// late write error is nothing to report, nor a fault to inject.
void close_discarded(int handle);

// The host's identity of a file: two names or handles of one file give the same pair.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// For a regular file: true, with the host's identity of the file in *device and *inode (two
// handles on one file give the same pair). False for devices, pipes and terminals, whose
// position cannot be kept apart from the host's.
bool regular_file_identity(int handle, uint64_t* device, uint64_t* inode);

// The size of the regular file behind a handle now; -1 for anything else.
int64_t regular_file_size(int handle);

// The host's description of the last failure of a call above ("No space left on device").
std::string last_error();

// Whether the last failure says that there is no file of that name to open (none, a directory,
// a dangling link, a path through something that is no directory), and not that a file there
// could not be opened.
bool last_error_is_no_file();

// Whether the last failure was a write to a pipe that nothing reads any more (EPIPE).
bool last_error_is_broken_pipe();

// Records a failure for last_error() (for the other host calls of this layer).
void note_failure(int error);

// Records a failure that no host error number describes, in words ("it is a symbolic link").
void note_failure(const char* reason);

}  // namespace hewcut::platform
