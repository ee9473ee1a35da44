#include "io/progress.h"

#include <cstdio>
#include <string>

#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "platform/clock.h"
#include "platform/terminal.h"

namespace hewcut {

namespace {

constexpr int kAssumedWidth = 80;  // a terminal that does not tell its width

// "0:23", "12:05", "1:02:03".
std::string duration(uint64_t seconds) {
  char text[32];
  const uint64_t h = seconds / 3600;
  const uint64_t m = seconds / 60 % 60;
  const uint64_t s = seconds % 60;
  if (h > 0) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(m),
                  static_cast<unsigned long long>(s));
  }
  return text;
}

}  // namespace

std::string human_size(uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  int unit = 0;
  uint64_t scale = 1024;
  while (unit + 1 < 6 && bytes / scale >= 1024) {
    scale *= 1024;
    ++unit;
  }
  const uint64_t whole = bytes / scale;
  if (whole >= 10) return std::to_string(whole) + " " + kUnits[unit];
  // Tenths, cut off rather than rounded: 9.99 GiB is "9.9 GiB", never "10.0".
  const uint64_t tenths = (bytes % scale) / (scale / 10);
  return std::to_string(whole) + "." + std::to_string(tenths > 9 ? 9 : tenths) + " " + kUnits[unit];
}

namespace {

// The figures and the piece, cut to the terminal's width.
std::string fit(std::string line, const std::string& piece, int width) {
  if (!piece.empty()) line += "  " + piece;
  // One column stays free: a line that fills the last column moves some terminals' cursor on.
  const size_t columns = static_cast<size_t>((width > 0 ? width : kAssumedWidth) - 1);
  if (line.size() > columns) line.resize(columns);
  return line;
}

}  // namespace

std::string progress_line(uint64_t done, uint64_t total, int64_t elapsed_ms, const std::string& piece, int width) {
  // A piece may end up larger than its share of the input (CR LF added to records): the figures
  // never pass the whole.
  if (total == kUnknownTotal) {
    std::string line = human_size(done);
    if (elapsed_ms > 0 && done > 0) {
      line += "  " + human_size(static_cast<uint64_t>(static_cast<double>(done) * 1000.0 / static_cast<double>(elapsed_ms))) + "/s";
    }
    return fit(line, piece, width);
  }
  const uint64_t shown = done < total ? done : total;
  const uint64_t percent =
      total == 0 ? 100 : static_cast<uint64_t>(static_cast<double>(shown) * 100.0 / static_cast<double>(total));
  std::string line = human_size(shown) + " / " + human_size(total) + "  " + std::to_string(percent) + "%";
  if (elapsed_ms > 0 && done > 0) {
    const double rate = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsed_ms);
    line += "  " + human_size(static_cast<uint64_t>(rate)) + "/s";
    line += "  " + duration(static_cast<uint64_t>(static_cast<double>(total - shown) / rate)) + " left";
  } else {
    line += "  --:-- left";
  }
  return fit(line, piece, width);
}

void progress_start(Machine& m, uint64_t total) {
  Progress& p = m.io->progress;
  p = Progress{};
  if (!platform::stderr_is_terminal()) return;
  p.on = true;
  p.total = total;
  p.started_ms = p.drawn_ms = platform::steady_milliseconds();
}

void progress_written(Machine& m, uint64_t bytes) {
  Progress& p = m.io->progress;
  p.done += bytes;
  const int64_t now = platform::steady_milliseconds();
  if (now - p.drawn_ms < kProgressIntervalMs) return;
  p.drawn_ms = now;
  const int width = platform::stderr_terminal_width();
  console_show_status(progress_line(p.done, p.total, now - p.started_ms, m.io->fo.name, width));
}

void progress_end(Machine& m) {
  Progress& p = m.io->progress;
  if (!p.on) return;
  p.on = false;
  console_erase_status();
}

}  // namespace hewcut
