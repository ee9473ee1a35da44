/*
 * Judges by device and inode, not by name, whether a run may write a file, and carries what one
 * run wrote over to the next. Opening checks the identity, then empties the file and enters it in
 * this_run; end_run_writes moves the surviving entries to earlier, where later runs are refused
 * them.
 */
#include "io/written_files.h"

#include "interp/machine.h"
#include "io/stream.h"
#include "platform/names.h"

namespace hewcut {

namespace {

bool same(const Stream& s, const platform::FileIdentity& id) {
  return s.is_open() && s.regular && s.device == id.device && s.inode == id.inode;
}

// Why the run must not write the file with this identity; empty when it may.
std::string protection(const Machine& m, const platform::FileIdentity& id) {
  if (same(m.io.fi, id)) return "it is the input file";
  if (m.io.listing_file && *m.io.listing_file == id) return "it is the listing file";
  const WrittenFiles& w = m.io.written;
  if (auto found = w.earlier.find(id); found != w.earlier.end() && !w.this_run.count(id)) {
    return "it is a piece of " + w.inputs[found->second];
  }
  return {};
}

}  // namespace

std::string write_protection(const Machine& m, const platform::FileIdentity& id) { return protection(m, id); }

std::string open_for_writing(Machine& m, Stream& s, const std::string& name, bool by_script) {
  if (!stream_open(m, s, name, StreamUse::kWrite)) return platform::last_error();
  if (!s.regular) return {};  // a device named as such
  const platform::FileIdentity id{s.device, s.inode};
  std::string refusal = protection(m, id);
  // Emptying waits for the identity check, so a refused file keeps its contents.
  if (refusal.empty() && !platform::truncate_file(s.handle)) refusal = platform::last_error();
  if (!refusal.empty()) {
    stream_abandon(m, s);
    return refusal;
  }
  // emplace keeps the first name if the same file is opened again under another, and
  // end_run_writes looks only under that one.
  m.io.written.this_run.emplace(id, name);
  if (by_script) m.io.written.opened_by_script.insert(id);
  return {};
}

void end_run_writes(Machine& m, const std::string& input_name) {
  WrittenFiles& w = m.io.written;
  bool recorded = false;
  for (const auto& [id, name] : w.this_run) {
    const std::optional<platform::RegularFile> now = platform::regular_file(name);
    if (!now || now->identity != id) continue;
    // The input is added once, and only if a file survived, so inputs.size() - 1 is the index for
    // all of this run's files.
    if (!recorded) w.inputs.push_back(input_name);
    recorded = true;
    w.earlier[id] = w.inputs.size() - 1;
  }
  w.this_run.clear();
  w.opened_by_script.clear();
}

}  // namespace hewcut
