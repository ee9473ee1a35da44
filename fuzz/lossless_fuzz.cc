// The pieces are the input, on arbitrary bytes: the first bytes choose a way of the options form
// and its numbers, the rest is the input file BIG.DAT. The run goes through the driver as the
// program's own does; afterwards the pieces put together must be the input, or exactly the change
// the way is documented to make (tests/lossless_model.h), with the status the model gives, and no
// empty piece may follow the input's end. Every count is raised so that no run needs more pieces
// than a split can make.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "fast/fast_paths.h"
#include "fuzz/support.h"
#include "interp/machine.h"
#include "pcode/image.h"
#include "tests/lossless_model.h"

namespace {

using hewcut::testing::LosslessWay;
using hewcut::testing::Whole;

// Break strings as the options take them, and decoded.
struct Mark {
  const char* option;
  std::string_view bytes;
};
constexpr Mark kMarks[] = {
    {"\\0a", "\n"}, {"\\0d\\0a", "\r\n"}, {"MARK", "MARK"}, {"\\1a", "\x1a"}, {"ab", "ab"},
    {"\\00\\0a", std::string_view("\0\n", 2)},
};

size_t occurrences(const std::string& input, std::string_view mark) {
  size_t n = 0;
  for (size_t at = input.find(mark); at != std::string::npos; at = input.find(mark, at + mark.size())) ++n;
  return n;
}

// At most this many pieces are asked for; a split makes up to 999.
constexpr size_t kPieces = 900;

size_t at_least(size_t wanted, size_t floor) { return std::max(wanted, floor); }

LosslessWay choose(const uint8_t* head, const std::string& input) {
  const unsigned way = head[0] % 7u;
  const size_t number = 1u + (static_cast<size_t>(head[1]) << 8 | head[2]);
  const Mark& mark = kMarks[head[3] % std::size(kMarks)];
  const unsigned kind = head[4] % 3u;
  const bool seven_bit = (head[4] & 0x10) != 0;
  const bool crlf = (head[4] & 0x20) != 0;
  const char* kinds[] = {"--kind=start", "--kind=end", "--kind=drop"};
  const size_t line_ends = static_cast<size_t>(std::count(input.begin(), input.end(), '\n') +
                                               std::count(input.begin(), input.end(), '\r'));
  const std::string marks_per_piece = std::to_string(at_least(1 + number % 5, occurrences(input, mark.bytes) / kPieces + 1));
  LosslessWay w{{}, Whole::kInput, "", false, 0, false};
  switch (way) {
    case 0:
      w.options = {"-b", std::to_string(at_least(number, input.size() / kPieces + 1))};
      break;
    case 1:
      w.options = {"-n", std::to_string(1 + number % 40)};
      break;
    case 2:
      w.options = {"-n", "l/" + std::to_string(1 + number % 40)};
      break;
    case 3:
      w.options = {"-b", std::to_string(at_least(number, input.size() / kPieces + 1)), std::string("--at=") + mark.option,
                   kinds[kind]};
      break;
    case 4:
      w.options = {std::string("--at=") + mark.option, kinds[kind], "--every=" + marks_per_piece};
      break;
    case 5:
      w.options = {"-l", std::to_string(at_least(1 + number % 50, line_ends / kPieces + 1))};
      w.whole = Whole::kLines;
      break;
    default: {
      w.record = 1 + number % 64;
      w.options = {"-r", std::to_string(w.record), "--every=" + std::to_string(at_least(1 + number % 7, input.size() / w.record / kPieces + 1))};
      if (crlf) w.options.push_back("--crlf");
      w.crlf = crlf;
      w.whole = Whole::kRecords;
      break;
    }
  }
  if ((way == 3 || way == 4) && kind == 2) {
    w.whole = way == 3 ? Whole::kDropped : Whole::kDroppedAll;
    w.mark = std::string(mark.bytes);
  }
  if ((way == 5 || way == 6) && seven_bit) {
    w.options.push_back("--7bit");
    w.seven_bit = true;
  }
  return w;
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  hewcut::fuzz::prepare_process(argc, argv);
  hewcut::fuzz::split_image();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 5;
  if (size < kHead) return 0;
  hewcut::fuzz::enter_working_directory();
  const std::string input(reinterpret_cast<const char*>(data) + kHead, size - kHead);
  const LosslessWay way = choose(data, input);

  auto m = std::make_unique<hewcut::FullMachine>();
  if (hewcut::parse_image(hewcut::fuzz::split_image(), *m) != hewcut::ImageStatus::kLoaded) std::abort();
  hewcut::fuzz::write_file("BIG.DAT", input);
  const int status = hewcut::fuzz::run_guarded(*m, [&] {
    std::vector<std::string> args = way.options;
    args.push_back("BIG.DAT");
    const hewcut::CommandLine line = hewcut::parse_command_line(args);
    if (line.request != hewcut::Request::kSplit) std::abort();  // every way chosen is a split
    hewcut::run_batch(*m, line);
  });

  std::vector<std::string> pieces;
  for (int n = 1; n <= 999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "BIG.%03d", n);
    if (!std::filesystem::exists(name)) break;
    pieces.push_back(read_file(name));
  }
  const hewcut::testing::LosslessExpected expected = hewcut::testing::lossless_expected(way, input);
  if (status != expected.status) std::abort();  // a status the way does not give
  if (read_file("BIG.DAT") != input) std::abort();  // the input changed
  if (pieces.empty()) std::abort();  // no piece at all
  if (way.whole == Whole::kDropped) {
    if (!hewcut::testing::dropped_matches(pieces, way.mark, input)) std::abort();  // more than the marks dropped
  } else {
    if (hewcut::testing::concatenated(pieces) != expected.whole) std::abort();  // the pieces are not the input
    // An empty piece at the end (the match way's kind 3 may leave one between two occurrences).
    if (status == 0 && way.whole != Whole::kDroppedAll && pieces.size() > 1 && pieces.back().empty()) std::abort();
  }
  hewcut::fuzz::clear_working_directory();
  return 0;
}
