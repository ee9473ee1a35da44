// The files a batch may write, and the ones it must not: every file opened for writing
// (pieces and the output file) is checked, by the file it opens, against the run's input, every
// input and listing file of the batch and the files that earlier inputs of the batch wrote,
// before a byte of it changes.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file.h"
#include "platform/temporary.h"

namespace hewcut {

struct Machine;
struct Stream;

struct FileIdentityHash {
  size_t operator()(const platform::FileIdentity& id) const {
    return std::hash<uint64_t>()(id.device * 0x9E3779B97F4A7C15ull ^ id.inode);
  }
};

// A file the batch reads, known before its first run: one that a name, a pattern or an entry
// of a listing file selects, or a listing file itself.
struct BatchInput {
  // A name it was found under: a file that no longer holds it was deleted or replaced, and its
  // identity may be a new file's.
  std::string name;
  bool listing = false;
  // Standard input, which has no name to be found under: the process holds it open all along,
  // so its identity stays its own.
  bool held_open = false;
};

// What the batch reads, and what it has written so far.
struct WriteGuard {
  // The files the current run opened for writing, with the names it opened them under, and
  // those of them that the script opened (all but the output file the driver opened).
  // A name the run opens again (a piece opened a second time, the list put in place whole)
  // may hold one of these: it is replaced by a new file, as every piece and list is, so a file
  // of the run is never written as a second piece, also where two names are one file.
  std::unordered_map<platform::FileIdentity, std::string, FileIdentityHash> this_run;
  std::unordered_set<platform::FileIdentity, FileIdentityHash> opened_by_script;
  // The files earlier runs wrote, each with the index of its input in `inputs`.
  std::unordered_map<platform::FileIdentity, size_t, FileIdentityHash> earlier;
  std::vector<std::string> inputs;
  // Every input and listing file of the batch, by identity, for the whole batch (set by the
  // batch before its first run): no run writes one, nor removes one as what a run left.
  std::unordered_map<platform::FileIdentity, BatchInput, FileIdentityHash> batch_inputs;
  // Whether this run has looked for the part files of its pieces that an earlier run left.
  bool parts_swept = false;
};

// Opens the name for writing on the stream (which must be closed), emptying it only when it is
// a file this run may write: a device named as such, or a regular file that is not the run's
// input, an input or listing file of the batch, or a file an earlier input of the batch wrote,
// and not reached through a symbolic link. Returns an empty text on success, else why not ("it is the input
// file"); the stream is then closed and the file unchanged.
// A file the script opens by a name that is no device and not its work file (a piece) is
// written under its part file beside the name instead, and put in the name's place when it is
// closed whole (put_part_in_place): until then the name keeps what it held. The first such
// file of a run first removes the part files that an earlier run left of the same pieces
// (BASE and digits beside it). With the run's filter (IoState::filter_command) such a piece is
// no file at all: its bytes go to the filter started for it, and nothing under its name or
// beside it is looked at or changed.
std::string open_for_writing(Machine& m, Stream& s, const std::string& name, bool by_script);

// Why no file of the run may take the place of the file with this identity: it is the run's
// input, a listing file or another input of the batch, or a file an earlier input of the batch
// wrote (and this run did not); empty when a file of the run may.
std::string write_protection(const Machine& m, const platform::FileIdentity& id);

// Why the run must not put a new file in the place of what `name` holds now, by the rules of
// open_for_writing; empty when it may (also where nothing is there).
std::string replace_refusal(Machine& m, const std::string& name);

// Why the part file of `name` (platform/temporary.h) may not be made: a file the batch reads or
// wrote holds its name. Empty when it may (whatever else is there is the leftover of a run).
std::string part_refusal(Machine& m, const std::string& name);

// Puts the closed part file of `name` in place at `final_path`, after checking the name again
// as open_for_writing did (it may have changed meanwhile). False, with the message added to
// *message, when it may not or the host refuses; the part file is then still there.
bool put_part_in_place(Machine& m, const std::string& name, const std::string& final_path, std::string* message);

// How a piece or the checksum list is put in place: with --sync its directory is written out
// after the rename, as its data was before it.
platform::Durability piece_durability(const Machine& m);

// The end of a run over `input_name`: what it wrote becomes the earlier inputs' files, as far
// as the files are still there under their names (a work file the run deleted leaves its
// identity free for a new file).
void end_run_writes(Machine& m, const std::string& input_name);

}  // namespace hewcut
