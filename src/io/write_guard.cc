#include "io/write_guard.h"

#include <utility>

#include "interp/machine.h"
#include "io/io_state.h"
#include "io/piece_sums.h"
#include "io/pieces_ahead.h"
#include "io/stream.h"
#include "platform/names.h"
#include "platform/piece_names.h"
#include "platform/process.h"
#include "platform/scratch.h"
#include "platform/temporary.h"

namespace hewcut {

namespace {

bool same(const Stream& s, const platform::FileIdentity& id) {
  return s.is_open() && s.regular && s.device == id.device && s.inode == id.inode;
}

// The file of the batch with this identity, while it is still there under its name.
const BatchInput* batch_input(const WriteGuard& w, const platform::FileIdentity& id) {
  const auto found = w.batch_inputs.find(id);
  if (found == w.batch_inputs.end()) return nullptr;
  if (!found->second.held_open && platform::identity_reached(found->second.name) != id) return nullptr;
  return &found->second;
}

// Why the run must not write the file with this identity; empty when it may.
std::string protection(const Machine& m, const platform::FileIdentity& id) {
  if (same(m.io->fi, id)) return "it is the input file";
  const WriteGuard& w = *m.io->written;
  const BatchInput* input = batch_input(w, id);
  if (input && input->listing) return "it is the listing file";
  if (auto found = w.earlier.find(id); found != w.earlier.end() && !w.this_run.count(id)) {
    return "it is a piece of " + w.inputs[found->second];
  }
  if (input) return "it is an input of this batch";
  return {};
}

// What a name holds now, and why the run must not put a new file in its place (empty when it
// may).
struct Held {
  bool exists = false;
  platform::FileIdentity identity;
  std::string refusal;
};
Held look_at(Machine& m, const std::string& name) {
  Held held;
  if (!platform::replaceable_file(name, &held.exists, &held.identity)) {
    held.refusal = platform::last_error();
  } else if (held.exists) {
    held.refusal = protection(m, held.identity);
  }
  return held;
}

bool written_whole(const std::string& name) { return !platform::is_device_name(name) && !platform::is_scratch_name(name); }

// The part files of the pieces BASE and digits beside `name` (a name that ends in digits) that
// an earlier run left, killed before it could remove them: removed, but never one that is a
// file the batch reads or wrote.
void sweep_parts(Machine& m, const std::string& name) {
  const std::optional<platform::PieceNameParts> parts = platform::split_piece_name(name);
  if (!parts) return;
  const size_t start = platform::last_component_start(name);
  const std::string directory = name.substr(0, start);
  const int width = static_cast<int>(parts->digits.size());
  for (const std::string& found : platform::part_files_of(directory, parts->stem.substr(start), width)) {
    const std::optional<platform::RegularFile> file = platform::regular_file(directory + found);
    if (!file || !protection(m, file->identity).empty()) continue;
    platform::delete_file(directory + found);
  }
}

// A piece: written under its part file, put in place when it is closed.
std::string open_whole(Machine& m, Stream& s, const std::string& name) {
  const Held now = look_at(m, name);
  if (!now.refusal.empty()) return now.refusal;
  // A file of this run that the piece replaces (the run's output file) was opened as a piece.
  if (now.exists && m.io->written->this_run.count(now.identity)) m.io->written->opened_by_script.insert(now.identity);
  const std::optional<std::string> path = platform::host_path(name);
  if (!path) return platform::last_error();
  if (!m.io->written->parts_swept) sweep_parts(m, name);
  m.io->written->parts_swept = true;
  PieceSums* sums = m.io->sums.get();
  if (sums != nullptr && sums->before_first_piece) {
    const auto before = std::move(sums->before_first_piece);
    sums->before_first_piece = nullptr;
    before(m, name);
  }
  // A piece an earlier run left whole stays as it is (see PieceSums::kept).
  if (sums != nullptr && sums->pieces.size() < sums->kept.size() && sums->kept[sums->pieces.size()]) {
    if (!stream_attach(m, s, platform::open_file("nul", platform::OpenMode::kWriteCreate), name)) {
      return platform::last_error();
    }
    s.kept = true;
    if (now.exists) {
      m.io->written->this_run.emplace(now.identity, name);
      m.io->written->opened_by_script.insert(now.identity);
    }
    return {};
  }
  const std::string in_use = part_refusal(m, name);
  if (!in_use.empty()) return in_use;
  // Made ahead by the pool's threads, or now.
  std::optional<TakenPiece> ahead = &s == &m.io->fo ? take_piece_ahead(m, name, *path) : std::nullopt;
  const std::optional<int> handle = ahead ? std::optional<int>(ahead->handle) : platform::make_part_beside(*path);
  if (!handle) return platform::last_error();
  stream_attach(m, s, *handle, name);
  if (ahead) {
    s.ahead_from = ahead->from;
    s.ahead_size = ahead->size;
    s.plain_of = ahead->plain_of;
    s.lines_of = std::move(ahead->lines);
    s.matches_of = ahead->matches;
  }
  s.final_path = *path;
  const platform::FileIdentity id{s.device, s.inode};
  m.io->written->this_run.emplace(id, name);
  m.io->written->opened_by_script.insert(id);
  return {};
}

// A piece given to the run's filter: no file is made, looked at, swept or recorded as the
// run's; the filter's FILE is the path the piece would have been written to.
std::string open_filter(Machine& m, Stream& s, const std::string& name) {
  const std::optional<std::string> path = platform::host_path(name);
  if (!path) return platform::last_error();
  const std::optional<platform::Filter> filter = platform::start_filter(*m.io->filter_command, *path);
  if (!filter) return platform::last_error();
  stream_attach(m, s, filter->handle, name);
  s.filter = filter->process;
  return {};
}

}  // namespace

std::string write_protection(const Machine& m, const platform::FileIdentity& id) { return protection(m, id); }

platform::Durability piece_durability(const Machine& m) {
  return m.io->sync_pieces ? platform::Durability::kNameSynced : platform::Durability::kNameOnly;
}

std::string replace_refusal(Machine& m, const std::string& name) { return look_at(m, name).refusal; }

std::string part_refusal(Machine& m, const std::string& name) {
  const size_t start = platform::last_component_start(name);
  const std::string part = platform::part_file_name(name.substr(start));
  const std::optional<platform::RegularFile> held = platform::regular_file(name.substr(0, start) + part);
  if (!held) return {};
  const std::string why = protection(m, held->identity);
  return why.empty() ? why : "its part file " + part + " is in use (" + why + ")";
}

bool put_part_in_place(Machine& m, const std::string& name, const std::string& final_path, std::string* message) {
  std::string refusal = replace_refusal(m, name);
  if (refusal.empty() && !platform::put_temporary_in_place(final_path, true, piece_durability(m))) refusal = platform::last_error();
  if (refusal.empty()) return true;
  *message += "\r\nError in closing " + name + ": " + refusal + "\r\n";
  return false;
}

std::string open_for_writing(Machine& m, Stream& s, const std::string& name, bool by_script) {
  if (by_script && written_whole(name)) return m.io->filter_command ? open_filter(m, s, name) : open_whole(m, s, name);
  if (!stream_open(m, s, name, StreamUse::kWrite)) return platform::last_error();
  if (!s.regular) return {};  // a device named as such
  const platform::FileIdentity id{s.device, s.inode};
  std::string refusal = protection(m, id);
  if (refusal.empty() && !platform::truncate_file(s.handle)) refusal = platform::last_error();
  if (!refusal.empty()) {
    stream_abandon(m, s);
    return refusal;
  }
  m.io->written->this_run.emplace(id, name);
  if (by_script) m.io->written->opened_by_script.insert(id);
  return {};
}

void end_run_writes(Machine& m, const std::string& input_name) {
  WriteGuard& w = *m.io->written;
  bool recorded = false;
  for (const auto& [id, name] : w.this_run) {
    const std::optional<platform::RegularFile> now = platform::regular_file(name);
    if (!now || now->identity != id) continue;
    if (!recorded) w.inputs.push_back(input_name);
    recorded = true;
    w.earlier[id] = w.inputs.size() - 1;
  }
  w.this_run.clear();
  w.opened_by_script.clear();
  w.parts_swept = false;
  platform::forget_directories();
}

}  // namespace hewcut
