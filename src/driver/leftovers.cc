/*
 * Works out which numbered pieces the script wrote in this run, picks out files beside them that
 * an earlier split must have left, and deletes those. The run's record of written files gives the
 * stems and last numbers, the directory listing of each stem is filtered by name alone, and each
 * match then passes a check of its kind and identity before it is deleted. The selection may
 * therefore be generous, since the later check has the last word. The record in the machine's I/O
 * state must still be filled when removal starts.
 */
#include "driver/leftovers.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "driver/batch_state.h"
#include "driver/checksum_list.h"
#include "driver/ending.h"
#include "driver/parity.h"
#include "driver/run_file.h"
#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "io/write_guard.h"
#include "platform/piece_names.h"

namespace hewcut {

namespace {

// The number of a piece's name under the numbering, spelled as the numbering spells it; 0 for
// any other name.
uint32_t number_of(const std::string& digits, const platform::PieceNumbering& numbering) {
  const std::optional<uint32_t> number = platform::piece_number(digits, numbering.width);
  // Spelling the number again and comparing rejects digits that parse but are not how this run
  // writes that number. 0 can mean "none" because the caller keeps only numbers above 0.
  if (!number || platform::piece_digits(numbering, *number) != digits) return 0;
  return *number;
}

// Why the entry stays where it is; empty when it is an earlier split's piece or list that
// may go.
std::string why_kept(const Machine& m, const platform::DirectoryEntry& entry) {
  switch (entry.kind) {
    case platform::EntryKind::kLink: return "it is a symbolic link";
    case platform::EntryKind::kDirectory: return "it is a directory";
    case platform::EntryKind::kOther: return "it is not a regular file";
    case platform::EntryKind::kRegular: break;
  }
  // The identity comes from a fresh look at the name, so the entry's name must already carry its
  // directory, as leftover_entries gives it.
  const std::optional<platform::RegularFile> file = platform::regular_file(entry.name);
  if (!file) return "it is not a regular file";
  std::string refusal = write_protection(m, file->identity);
  if (!refusal.empty()) return refusal;
  if (m.io->written->this_run.count(file->identity)) return "it is a file this run wrote";
  return {};
}

}  // namespace

std::vector<PieceSeries> completed_series(const Machine& m) {
  const platform::PieceNumbering numbering = m.io->piece_names ? m.io->piece_names->numbering : platform::PieceNumbering{};
  std::map<std::string, std::set<uint32_t>> numbers;
  for (const auto& [id, name] : m.io->written->this_run) {
    // Files the run wrote by other means than the script's own opening are not counted as pieces.
    if (!m.io->written->opened_by_script.count(id)) continue;
    const std::optional<platform::PieceNameParts> parts = platform::split_piece_name(name);
    const uint32_t number = parts ? number_of(parts->digits, numbering) : 0;
    if (number > 0) numbers[parts->stem].insert(number);
  }
  std::vector<PieceSeries> series;
  for (const auto& [stem, taken] : numbers) {
    const uint32_t last = *taken.rbegin();
    // The numbers are distinct and at least 1, so their count equals the highest exactly when none
    // is missing: 1, 2, 3 gives 3 and 3, while a lone 7 gives 1 and 7 and is dropped.
    if (taken.size() == last) series.push_back({stem, static_cast<int>(last), numbering});
  }
  return series;
}

std::vector<platform::DirectoryEntry> leftover_entries(const PieceSeries& series,
                                                       const std::vector<platform::DirectoryEntry>& entries,
                                                       bool list_too, int recovery_made) {
  const size_t start = platform::last_component_start(series.stem);
  const std::string directory = series.stem.substr(0, start);
  const std::string file_stem = series.stem.substr(start);
  // The directory is cut off because the entries carry bare names: for "data/BIG." the fallback
  // "data/BIG.SHA256" is compared as "BIG.SHA256".
  const std::string list = checksum_list_name(series.stem + "001").value_or(series.stem + "SHA256").substr(start);
  std::vector<platform::DirectoryEntry> found;
  for (const platform::DirectoryEntry& entry : entries) {
    const std::string& name = entry.name;
    bool piece = false;
    if (name.size() > file_stem.size() && platform::same_ignoring_case(name.substr(0, file_stem.size()), file_stem)) {
      // A name the join of these pieces would take for one of theirs, and that is none of them:
      // numbered above the last, or another spelling of a number of theirs (BIG.950 beside
      // BIG.90050).
      const std::string digits = name.substr(file_stem.size());
      const std::optional<uint32_t> number = platform::piece_number(digits, series.numbering.width);
      // With a last piece of 2, BIG.003 is taken because 3 is above 2, while BIG.002 is left alone
      // as long as the numbering spells 2 as 002.
      piece = number && (*number > static_cast<uint32_t>(series.last) ||
                         platform::piece_digits(series.numbering, *number) != digits);
      // An earlier split's recovery piece that this run did not make again.
      const std::optional<int> recovery = recovery_index(digits);
      // With one recovery piece made, BIG.P02 is taken and BIG.P01 stays.
      piece = piece || (recovery && *recovery > recovery_made);
    }
    if (piece || (list_too && platform::same_ignoring_case(name, list))) found.push_back({directory + name, entry.kind});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return found;
}

void remove_leftovers(Machine& m, const RunContext& context) {
  for (const PieceSeries& series : completed_series(m)) {
    const std::string directory = series.stem.substr(0, platform::last_component_start(series.stem));
    // The matches are collected in full before the first deletion, so removing files cannot
    // disturb the listing being walked.
    for (const platform::DirectoryEntry& entry :
         leftover_entries(series, platform::directory_entries(directory), !context.sums, context.parity)) {
      const std::string reason = why_kept(m, entry);
      if (!reason.empty()) {
        console_notice(entry.name + " is not one of these pieces and was not removed: " + reason + "\n", entry.name,
                       "not removed, as it is not one of these pieces: " + reason);
      } else if (platform::delete_file(entry.name)) {
        console_notice("removed " + entry.name + ", left by an earlier split\n", entry.name,
                       "removed, left by an earlier split");
      } else {
        report_failure(m, "Error in removing " + entry.name + ": " + platform::last_error() + "\r\n");
        // The loop carries on after a failure, so one file that cannot be removed does not keep
        // the others in place.
        batch_state(m).status = 1;
      }
    }
  }
}

}  // namespace hewcut
