/*
 * Checks the text of the progress display: human_size turns a byte count into a short figure, and
 * progress_line joins such figures with percent, rate, time left and piece name. Each test walks a
 * table of inputs and exact expected text; a failing row prints its reason and the rows after it
 * still run.
 */
#include "io/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace hewcut {
namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB * 1024;
constexpr uint64_t kGiB = kMiB * 1024;
// The rounding up matters because the percent is cut off: one byte less is just under 30% and
// would show as 29%.
constexpr uint64_t k30PercentOf4GiB = 1288490189;  // 1.2 GiB, rounded up to a whole byte

// UINT64_MAX is one byte short of 16 EiB, so cutting off gives 15.
TEST(HumanSize, UnitsAndTheirDecimals) {
  const struct {
    uint64_t bytes;
    const char* shown;
    const char* why;
  } cases[] = {
      {0, "0 B", "nothing yet"},
      {1023, "1023 B", "below 1 KiB stays in bytes"},
      {1024, "1.0 KiB", "the first unit, with its decimal"},
      {1536, "1.5 KiB", "half a unit"},
      {10 * kKiB - 1, "9.9 KiB", "cut off, never rounded up to 10.0"},
      {10 * kKiB, "10 KiB", "no decimal from 10 on"},
      {kMiB - 1, "1023 KiB", "just below the next unit"},
      {kMiB, "1.0 MiB", "the next unit"},
      {250 * kMiB + 900 * kKiB, "250 MiB", "whole units only above 10"},
      {4 * kGiB, "4.0 GiB", "past 32 bits"},
      {kGiB + kGiB / 5, "1.2 GiB", "a tenth of a GiB"},
      {5 * 1024 * kGiB, "5.0 TiB", "terabytes"},
      {UINT64_MAX, "15 EiB", "the largest count has a unit too"},
  };
  for (const auto& c : cases) EXPECT_EQ(human_size(c.bytes), c.shown) << c.why;
}

// The first row worked through: 1288490189 bytes in 10 s is 122.88 MiB/s, shown as 122; the
// 3006477107 bytes left take 23.3 s at that rate, shown as 0:23.
TEST(ProgressLine, FiguresPieceAndWidth) {
  const struct {
    // May exceed total: 5 GiB of 4 shows as 4.0 GiB and 100%, yet the rate still counts all 5.
    uint64_t done;
    // kUnknownTotal drops the total, percent and time left; 0 counts as 100% done.
    uint64_t total;
    int64_t elapsed_ms;
    const char* piece;
    // Width 30 leaves 29 characters, width 12 leaves 11.
    int width;
    const char* line;
    const char* why;
  } cases[] = {
      {k30PercentOf4GiB, 4 * kGiB, 10000, "BIG.002", 100, "1.2 GiB / 4.0 GiB  30%  122 MiB/s  0:23 left  BIG.002",
       "every figure: 2.8 GiB left at 122.8 MiB/s"},
      {0, 4 * kGiB, 0, "BIG.001", 100, "0 B / 4.0 GiB  0%  --:-- left  BIG.001", "no rate before a byte is written"},
      {2 * kGiB, 4 * kGiB, 4000, "", 100, "2.0 GiB / 4.0 GiB  50%  512 MiB/s  0:04 left",
       "no piece open: no name"},
      {300 * kMiB, 300 * kMiB + 1, 1000, "a.001", 100, "300 MiB / 300 MiB  99%  300 MiB/s  0:00 left  a.001",
       "the percent is not rounded up to 100 before the end"},
      {5 * kGiB, 4 * kGiB, 1000, "R.003", 100, "4.0 GiB / 4.0 GiB  100%  5.0 GiB/s  0:00 left  R.003",
       "pieces larger than the input (CR LF added): never past the whole"},
      {kMiB, 10 * kGiB, 1000, "x.001", 100, "1.0 MiB / 10 GiB  0%  1.0 MiB/s  2:50:39 left  x.001",
       "hours when the time left is long"},
      {k30PercentOf4GiB, 4 * kGiB, 10000, "BIG.002", 30, "1.2 GiB / 4.0 GiB  30%  122 M",
       "cut to the width less one column"},
      {0, 0, 0, "E.001", 0, "0 B / 0 B  100%  --:-- left  E.001", "an empty input, a width the terminal does not tell"},
      {k30PercentOf4GiB, kUnknownTotal, 10000, "x.002", 100, "1.2 GiB  122 MiB/s  x.002",
       "a stream, whose size is not known: what was written and the rate alone"},
      {0, kUnknownTotal, 0, "x.001", 100, "0 B  x.001", "a stream before its first byte"},
      {k30PercentOf4GiB, kUnknownTotal, 10000, "x.002", 12, "1.2 GiB  12", "a stream's line cut to the width"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_line(c.done, c.total, c.elapsed_ms, c.piece, c.width), c.line) << c.why;
  }
  // A terminal that does not tell its width is taken as 80 columns wide.
  EXPECT_EQ(progress_line(0, kGiB, 0, std::string(200, 'p'), 0).size(), 79u);
}

}  // namespace
}  // namespace hewcut
