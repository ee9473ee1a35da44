// A file written under a name of its own beside the file it is to become, and put in that
// file's place only when it is complete: until then it is removed by remove_temporary, at the
// end of the process and by the break handler, so that a failed or interrupted write leaves no
// half file under the name asked for. One at a time, besides the part files made ahead (below):
// a process that is killed outright (or a machine that stops) leaves at most these behind, which
// the next run over the same pieces removes.
//
// Two kinds of name: a join's output gets a name no other file has (".NAME.hewcut-" and six
// characters); a piece and a checksum list get the one name of their part file,
// ".NAME.hewcut-part", so that the next run over the same pieces, and a join of them, can tell
// what a run left unfinished.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hewcut::platform {

// Makes the temporary file for the host path `target` in the same directory (so that a rename
// puts it in place in one step), with the permissions a new file gets; its handle, or nothing
// (the reason noted for last_error()).
std::optional<int> make_temporary_beside(const std::string& target);

// The part file's name for a file named `file_name` (the last component alone): "." NAME
// ".hewcut-part", or, where that would be longer than a directory's entry may be, the start of
// NAME and a tag of the whole of it instead of NAME.
std::string part_file_name(const std::string& file_name);

// The name of the file a part file's name stands for (the shortened name for a long one);
// nothing when `file_name` is no part file's name.
std::optional<std::string> part_file_target(const std::string& file_name);

// The part files in `directory` (a directory prefix as the user wrote it, "" for the current
// one) of the pieces BASE and digits in the family of `width` (platform/piece_names.h: BASE001
// and BASE90000 for 3, BASE0001 for 4), of their recovery pieces BASEP01 to BASEP99 and of
// their checksum list BASESHA256, by the names found there.
std::vector<std::string> part_files_of(const std::string& directory, const std::string& base, int width);

// Whether a last component is the name of a temporary file of either kind: a file that this
// layer removes itself, and that nothing else should take for one of a run's files.
bool is_temporary_name(const std::string& file_name);

// Makes the part file for the host path `target` in the same directory, for writing, with the
// permissions a new file gets; its handle, or nothing (the reason noted). Whatever holds the
// part file's name already (one left by a run that was killed) is removed first; a symbolic
// link of that name is removed, never followed.
std::optional<int> make_part_beside(const std::string& target);

// Whether the new name is written out to the disk before put_temporary_in_place returns: with
// kNameSynced the directory is synced after the rename, so that after a power cut the name
// holds the new file (whose data the caller has synced before); with kNameOnly the host writes
// the directory out in its own time.
enum class Durability { kNameOnly, kNameSynced };

// Renames the temporary file to `target`: over an existing file when `replace`, else only
// when `target` does not exist. False (the temporary file removed, the reason noted) when the
// rename fails, or when the directory is no longer the one the temporary file was made in.
// False with the file in place when the directory's sync fails.
bool put_temporary_in_place(const std::string& target, bool replace, Durability durability);

// The temporary files are made, renamed and removed relative to their directory, opened the
// first time a file is made in it and held from then on; where the host allows, a directory
// whose name leads elsewhere later (a symbolic link put in its place, the directory renamed)
// makes every later step fail with a reason that says so, and nothing is made outside it.
// Releases the held directories: the end of a run, whose next run opens them again.
void forget_directories();

// Part files made ahead: the part files of pieces that a pool of threads fills before the run
// comes to them (io/pieces_ahead.h), up to kMostPartsAhead at a time, each in a slot of its
// own beside the temporary file. They are removed as the temporary file is (remove_temporary,
// the break handler, forget_directories) unless the run takes one as its temporary file first.
inline constexpr int kMostPartsAhead = 16;

// Makes the part file for the host path `target` as make_part_beside does, in a free slot
// (*slot := its number), without touching the temporary file; its handle, or nothing (the
// reason noted).
std::optional<int> make_part_ahead(const std::string& target, int* slot);

// The part file of `slot` becomes the temporary file (whatever that was is removed first), to
// be put in place or removed as one made by make_part_beside. False when the slot holds none.
bool take_part_ahead(int slot);

// Removes the part file of `slot`, if it holds one; of every slot.
void remove_part_ahead(int slot);
void remove_parts_ahead();

// Part files held through a run: files that the run fills as it goes and puts in place only
// at its end (the recovery pieces' code), up to kMostPartsHeld at a time, each in a slot of its
// own after those of the part files made ahead, and removed as those are. take_part_ahead
// makes one the temporary file, remove_part_ahead removes one.
inline constexpr int kMostPartsHeld = 99;

// Makes the part file for the host path `target` as make_part_beside does, in a free slot of
// those held (*slot := its number), without touching the temporary file; its handle, or nothing
// (the reason noted).
std::optional<int> make_part_held(const std::string& target, int* slot);

// Removes the temporary file, if there is one, and the part files made ahead and held. Safe to
// call at any time.
void remove_temporary();

// The same for a signal handler: only async-signal-safe calls on a path prepared in advance.
// The first removes the temporary file alone, the second the part files made ahead and held.
void remove_temporary_from_signal();
void remove_parts_ahead_from_signal();

}  // namespace hewcut::platform
