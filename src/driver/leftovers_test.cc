#include "driver/leftovers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "io/io_state.h"

namespace hewcut {
namespace {

using platform::DirectoryEntry;
using platform::EntryKind;

std::vector<std::string> names_of(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const DirectoryEntry& e : entries) names.push_back(e.name);
  return names;
}

// Of a directory's entries, only the stem's three-digit names above the last piece, in any case,
// are left over, and its checksum list when the run wrote none; each named under the directory
// as the pieces were announced, and kept with its kind for the check that follows.
TEST(Leftovers, OnlyHigherNumbersOfTheStemAndItsListAreLeftOver) {
  const std::vector<DirectoryEntry> entries = {
      {"BIG.001", EntryKind::kRegular},   {"BIG.002", EntryKind::kRegular}, {"BIG.003", EntryKind::kRegular},
      {"BIG.005", EntryKind::kLink},      {"big.010", EntryKind::kRegular}, {"BIG.999", EntryKind::kDirectory},
      {"BIG.1000", EntryKind::kRegular},  {"BIG.0004", EntryKind::kRegular}, {"BIG.00A", EntryKind::kRegular},
      {"BIG.TXT", EntryKind::kRegular},   {"BIGG.004", EntryKind::kRegular}, {"XBIG.004", EntryKind::kRegular},
      {"BIG.SHA256", EntryKind::kRegular}, {"BIG.SHA2560", EntryKind::kRegular}, {"OTHER.SHA256", EntryKind::kRegular},
  };
  struct Case {
    const char* why;
    const char* stem;
    int last;
    bool list_too;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"above the last piece, past a gap, in any case, up to 999; the list when none was written",
       "BIG.", 2, true, {"BIG.003", "BIG.005", "BIG.999", "BIG.SHA256", "big.010"}},
      {"a run that wrote its list leaves it", "BIG.", 2, false, {"BIG.003", "BIG.005", "BIG.999", "big.010"}},
      {"the run's own numbers are never left over", "BIG.", 10, false, {"BIG.999"}},
      {"a run of 999 pieces has no higher number", "BIG.", 999, false, {}},
      {"the directory of the announced names comes first", "out/BIG.", 3, false,
       {"out/BIG.005", "out/BIG.999", "out/big.010"}},
      {"a drive prefix is the directory too", "B:BIG.", 998, true, {"B:BIG.999", "B:BIG.SHA256"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(names_of(leftover_entries({c.stem, c.last, {}}, entries, c.list_too)), c.expected);
  }
  const std::vector<DirectoryEntry> kinds = leftover_entries({"BIG.", 4, {}}, entries, false);
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[0].kind, EntryKind::kLink);
  EXPECT_EQ(kinds[1].kind, EntryKind::kDirectory);
}

// Past 999 pieces: what a join of the series would take for a piece and is none of the
// series' is left over (in the family of width 3 both three-digit names and widening names);
// names of another width are no pieces of the series and stay.
TEST(Leftovers, WiderNumbersAreLeftOverByTheSeriesNumbering) {
  const std::vector<DirectoryEntry> entries = {
      {"P.001", EntryKind::kRegular},    {"P.899", EntryKind::kRegular},    {"P.950", EntryKind::kRegular},
      {"P.90000", EntryKind::kRegular},  {"P.90100", EntryKind::kRegular},  {"P.90101", EntryKind::kRegular},
      {"P.9900000", EntryKind::kRegular}, {"P.0001", EntryKind::kRegular},  {"P.0950", EntryKind::kRegular},
      {"P.1001", EntryKind::kRegular},   {"P.99000", EntryKind::kRegular},  {"P.12345", EntryKind::kRegular},
  };
  struct Case {
    const char* why;
    int last;
    platform::PieceNumbering numbering;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"widening, 1000 pieces: 950 is another spelling of piece 950, and the numbers above 1000 go", 1000, {3, true},
       {"P.90101", "P.950", "P.9900000"}},
      {"three digits, 999 pieces: widening names are the join's too, all above or beside", 999, {3, false},
       {"P.90000", "P.90100", "P.90101", "P.9900000"}},
      {"four digits, 950 pieces: only four-digit names above 950", 950, {4, false}, {"P.1001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(names_of(leftover_entries({"P.", c.last, c.numbering}, entries, false)), c.expected);
  }
}

// The stem's recovery pieces (P and two digits, in any case) above the run's K are left over,
// and only they: no other spelling of a recovery piece's name is taken for one.
TEST(Leftovers, RecoveryPiecesAboveTheRunsAreLeftOver) {
  const std::vector<DirectoryEntry> entries = {
      {"BIG.001", EntryKind::kRegular},  {"BIG.P01", EntryKind::kRegular}, {"BIG.P02", EntryKind::kRegular},
      {"big.p03", EntryKind::kRegular},  {"BIG.P99", EntryKind::kRegular}, {"BIG.P00", EntryKind::kRegular},
      {"BIG.P1", EntryKind::kRegular},   {"BIG.P001", EntryKind::kRegular}, {"BIG.PA1", EntryKind::kRegular},
      {"BIG.Q01", EntryKind::kRegular},  {"OTHER.P02", EntryKind::kRegular},
  };
  struct Case {
    const char* why;
    int made;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no recovery pieces made: every one of the stem's goes", 0, {"BIG.P01", "BIG.P02", "BIG.P99", "big.p03"}},
      {"two made: those above them", 2, {"BIG.P99", "big.p03"}},
      {"99 made: none is above", 99, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(names_of(leftover_entries({"BIG.", 1, {}}, entries, false, c.made)), c.expected);
  }
}

// A series is the files the script opened under one stem, numbered 001 up without a gap; the
// output file the driver opened and numbered names outside such a run of numbers are none.
TEST(Leftovers, ASeriesIsTheScriptsPiecesFromOneWithoutAGap) {
  struct File {
    std::string name;
    bool by_script;
  };
  struct Case {
    const char* why;
    std::vector<File> files;
    std::vector<std::string> expected;  // stem and last number
  };
  const Case cases[] = {
      {"pieces 001 to 003", {{"BIG.002", true}, {"BIG.001", true}, {"BIG.003", true}}, {"BIG.:3"}},
      {"a gap: no series", {{"BIG.001", true}, {"BIG.003", true}}, {}},
      {"one file not numbered from 001", {{"REPORT.007", true}}, {}},
      {"the output file the driver opened is no piece", {{"BIG.001", true}, {"BIG.002", false}}, {"BIG.:1"}},
      {"a work file and a name ending in two digits are no pieces", {{"-.-", true}, {"A.01", true}}, {}},
      {"two stems, each its own series", {{"out/A.001", true}, {"B.001", true}, {"B.002", true}}, {"B.:2", "out/A.:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FullMachine m;
    uint64_t inode = 1;
    for (const File& f : c.files) {
      const platform::FileIdentity id{1, inode++};
      m.io->written->this_run.emplace(id, f.name);
      if (f.by_script) m.io->written->opened_by_script.insert(id);
    }
    std::vector<std::string> got;
    for (const PieceSeries& s : completed_series(m)) got.push_back(s.stem + ":" + std::to_string(s.last));
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace hewcut
