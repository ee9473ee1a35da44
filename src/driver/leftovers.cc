#include "driver/leftovers.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "driver/batch_state.h"
#include "driver/checksum_list.h"
#include "driver/ending.h"
#include "driver/run_file.h"
#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "io/write_guard.h"

namespace hewcut {

namespace {

// The number of a name that ends in three digits; -1 for any other name.
int three_digit_number(const std::string& name) {
  const size_t n = name.size();
  if (n < 3 || n - 3 < platform::last_component_start(name)) return -1;
  int number = 0;
  for (size_t i = n - 3; i < n; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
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
  const std::optional<platform::RegularFile> file = platform::regular_file(entry.name);
  if (!file) return "it is not a regular file";
  std::string refusal = write_protection(m, file->identity);
  if (!refusal.empty()) return refusal;
  if (m.io->written->this_run.count(file->identity)) return "it is a file this run wrote";
  return {};
}

}  // namespace

std::vector<PieceSeries> completed_series(const Machine& m) {
  std::map<std::string, std::set<int>> numbers;
  for (const auto& [id, name] : m.io->written->this_run) {
    if (!m.io->written->opened_by_script.count(id)) continue;
    const int number = three_digit_number(name);
    if (number > 0) numbers[name.substr(0, name.size() - 3)].insert(number);
  }
  std::vector<PieceSeries> series;
  for (const auto& [stem, taken] : numbers) {
    const int last = *taken.rbegin();
    if (static_cast<int>(taken.size()) == last) series.push_back({stem, last});
  }
  return series;
}

std::vector<platform::DirectoryEntry> leftover_entries(const PieceSeries& series,
                                                       const std::vector<platform::DirectoryEntry>& entries,
                                                       bool list_too) {
  const size_t start = platform::last_component_start(series.stem);
  const std::string directory = series.stem.substr(0, start);
  const std::string file_stem = series.stem.substr(start);
  const std::string list = checksum_list_name(series.stem + "001").value_or(series.stem + "SHA256").substr(start);
  std::vector<platform::DirectoryEntry> found;
  for (const platform::DirectoryEntry& entry : entries) {
    const std::string& name = entry.name;
    const bool piece = name.size() == file_stem.size() + 3 && three_digit_number(name) > series.last &&
                       platform::same_ignoring_case(name.substr(0, file_stem.size()), file_stem);
    if (piece || (list_too && platform::same_ignoring_case(name, list))) found.push_back({directory + name, entry.kind});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return found;
}

void remove_leftovers(Machine& m, const RunContext& context) {
  for (const PieceSeries& series : completed_series(m)) {
    const std::string directory = series.stem.substr(0, platform::last_component_start(series.stem));
    for (const platform::DirectoryEntry& entry :
         leftover_entries(series, platform::directory_entries(directory), !context.sums)) {
      const std::string reason = why_kept(m, entry);
      if (!reason.empty()) {
        console_notice(entry.name + " is not one of these pieces and was not removed: " + reason + "\n", entry.name,
                       "not removed, as it is not one of these pieces: " + reason);
      } else if (platform::delete_file(entry.name)) {
        console_notice("removed " + entry.name + ", left by an earlier split\n", entry.name,
                       "removed, left by an earlier split");
      } else {
        report_failure(m, "Error in removing " + entry.name + ": " + platform::last_error() + "\r\n");
        batch_state(m).status = 1;
      }
    }
  }
}

}  // namespace hewcut
