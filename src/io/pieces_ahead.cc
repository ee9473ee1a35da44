#include "io/pieces_ahead.h"

#include <algorithm>

#include "interp/machine.h"
#include "io/io_state.h"
#include "io/stream.h"
#include "io/write_guard.h"
#include "platform/byte_scan.h"
#include "platform/file.h"
#include "platform/names.h"
#include "platform/temporary.h"

namespace hewcut {

namespace {

// The shortest piece that the pieces after it are made ahead for.
constexpr uint64_t kFewestBytesAhead = uint64_t{256} << 10;

// The part file and the copy of a piece made ahead that the statements will not take.
void drop(PiecesAhead::Piece& piece) {
  if (piece.copy) platform::cancel_span_copy(*piece.copy);
  piece.copy.reset();
  if (piece.handle >= 0) platform::close_discarded(piece.handle);
  piece.handle = -1;
  platform::remove_part_ahead(piece.slot);
}

// The next piece's name under the guess; nothing where its number has none, or where the run
// may not make it or its part file (the statements then come to it and say why).
std::optional<std::string> next_name(Machine& m, PiecesAhead& ahead) {
  const std::optional<std::string> digits = platform::piece_digits(ahead.numbering, ahead.next_number);
  if (!digits) return std::nullopt;
  const std::string name = ahead.stem + *digits;
  if (!replace_refusal(m, name).empty() || !part_refusal(m, name).empty()) return std::nullopt;
  return name;
}

// The bytes of the input read through to find line ends, kScanStep at a time; the strides of
// the index of occurrences (see PiecesAhead::index).
constexpr size_t kScanStep = 65536;
constexpr uint64_t kStride = 65536;

// Reads the input from `from` through to its `wanted`-th line end (LF), or `most` bytes where
// they hold fewer: the bytes read through, and in *lines their line ends. Nothing where a read
// fails.
std::optional<uint64_t> through_lines(int input, int64_t from, uint64_t most, uint64_t wanted, uint64_t* lines) {
  uint8_t bytes[kScanStep];
  uint64_t length = 0;
  *lines = 0;
  while (length < most && *lines < wanted) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(kScanStep, most - length));
    if (platform::read_file_at(input, from + static_cast<int64_t>(length), bytes, step) != static_cast<int64_t>(step)) {
      return std::nullopt;
    }
    uint64_t found = 0;
    length += platform::through_nth(bytes, step, '\n', wanted - *lines, &found);
    *lines += found;
  }
  return length;
}

// The occurrences of a pattern looked for among the bytes from `from` (a part of a stride of the
// index, or a piece): those that start before `to`, each ending past it at most by the
// pattern's length less one byte. The wanted-th one's start is in *at where there are as many
// (*found then `wanted`); else *found is how many there are. False where a read fails.
bool scan_occurrences(int input, const std::string& pattern, int64_t from, int64_t to, uint64_t wanted, uint64_t* found,
                      int64_t* at) {
  uint8_t bytes[kScanStep + 128];
  *found = 0;
  const size_t more = pattern.size() - 1;
  for (int64_t part = from; part < to;) {
    const size_t step = static_cast<size_t>(std::min<int64_t>(kScanStep, to - part));
    const int64_t n = platform::read_file_at(input, part, bytes, step + more);
    if (n < 0) return false;
    const size_t read = static_cast<size_t>(n);
    for (size_t i = 0; i < step && i + pattern.size() <= read;) {
      const size_t hit = platform::first_occurrence(bytes + i, read - i, pattern);
      if (hit == read - i) break;
      i += hit;
      if (i >= step) break;
      if (++*found == wanted) {
        *at = part + static_cast<int64_t>(i);
        return true;
      }
      i += pattern.size();
    }
    part += static_cast<int64_t>(step);
  }
  return true;
}

// The start of the wanted-th occurrence of the counted pattern from `from` on, through the
// index: nullopt where the input holds fewer, -1 where a read fails.
std::optional<int64_t> nth_occurrence(const PiecesAhead& ahead, int64_t from, uint64_t wanted) {
  const PiecesAhead::Index& index = ahead.index;
  if (from < index.from) return -1;
  size_t stride = static_cast<size_t>((from - index.from) / static_cast<int64_t>(kStride));
  int64_t part = from;
  while (stride < index.counts.size()) {
    const int64_t stride_end = index.from + static_cast<int64_t>((stride + 1) * kStride);
    // A whole stride's count, where all of it lies ahead and the wanted one lies further on.
    if (part == stride_end - static_cast<int64_t>(kStride) && index.counts[stride] < wanted) {
      wanted -= index.counts[stride];
    } else {
      uint64_t found = 0;
      int64_t at = 0;
      if (!scan_occurrences(ahead.input, ahead.counted, part, stride_end, wanted, &found, &at)) return -1;
      if (found == wanted) return at;
      wanted -= found;
    }
    part = stride_end;
    ++stride;
  }
  return std::nullopt;
}

// Whether no start of the pattern but itself is also its end: then no two of its occurrences
// overlap, and each stride's count holds whatever the count started from.
bool overlaps_none(const std::string& pattern) {
  for (size_t k = 1; k < pattern.size(); ++k) {
    if (pattern.compare(0, k, pattern, pattern.size() - k, k) == 0) return false;
  }
  return !pattern.empty();
}

// The index of the counted pattern's occurrences from `from` to the input's end, counted by
// the run's jobs, each over a part of the strides. False where a count failed.
bool make_index(PiecesAhead& ahead, int64_t from, int64_t size) {
  ahead.index.from = from;
  ahead.index.counts.clear();
  const uint64_t strides = (static_cast<uint64_t>(size - from) + kStride - 1) / kStride;
  const uint64_t each = (strides + static_cast<uint64_t>(ahead.jobs) - 1) / static_cast<uint64_t>(ahead.jobs);
  std::vector<std::shared_ptr<platform::SpanCopy>> counts;
  for (uint64_t first = 0; first < strides; first += each) {
    const int64_t part = from + static_cast<int64_t>(first * kStride);
    const uint64_t bytes = std::min<uint64_t>(each * kStride, static_cast<uint64_t>(size - part));
    counts.push_back(platform::start_span_count(ahead.input, part, bytes, ahead.counted, kStride, ahead.jobs));
    if (!counts.back()) return false;
  }
  bool counted = true;
  for (const auto& count : counts) {
    std::vector<uint32_t> part;
    counted = platform::wait_for_span_count(*count, &part) && counted;
    ahead.index.counts.insert(ahead.index.counts.end(), part.begin(), part.end());
  }
  return counted && ahead.index.counts.size() == strides;
}

// Of the input's `size` bytes from `from`: how many line ends they hold where the last of them
// is one, else 0. Nothing where a read fails.
std::optional<uint64_t> lines_of_piece(int input, int64_t from, uint64_t size) {
  uint8_t last = 0;
  // The last byte first: a piece that ends no line is counted no further.
  if (size == 0 || platform::read_file_at(input, from + static_cast<int64_t>(size) - 1, &last, 1) != 1 || last != '\n') {
    return 0;
  }
  uint64_t lines = 0;
  if (!through_lines(input, from, size, UINT64_MAX, &lines)) return std::nullopt;
  return lines;
}

// What the pieces after the one of `length` bytes from `from` are counted by: the match
// loop's break string where it looks for one (as many occurrences as that piece holds, the
// piece ending after its last one or right before the next), else line ends (as many as the
// first piece's). False where neither is so.
bool count_by(PiecesAhead& ahead, int64_t from, uint64_t length) {
  if (ahead.look && !ahead.look->pattern.empty()) {
    ahead.counted = ahead.look->pattern;
    if (!overlaps_none(ahead.counted)) return false;
    const int64_t end = from + static_cast<int64_t>(length);
    uint64_t found = 0;
    int64_t at = 0;
    uint64_t after = 0;  // an occurrence right after the piece
    if (!scan_occurrences(ahead.input, ahead.counted, from, end, UINT64_MAX, &found, &at) ||
        !scan_occurrences(ahead.input, ahead.counted, end, end + 1, 1, &after, &at)) {
      return false;
    }
    uint64_t last = 0;  // one ending the piece
    const int64_t last_from = end - static_cast<int64_t>(ahead.counted.size());
    if (last_from >= from && !scan_occurrences(ahead.input, ahead.counted, last_from, last_from + 1, 1, &last, &at)) {
      return false;
    }
    ahead.occurrences = found;
    ahead.counted_ends = last == 1;
    return found > 0 && (last == 1 || after == 1);
  }
  ahead.counted.assign(1, '\n');
  ahead.counted_ends = true;
  ahead.occurrences = ahead.lines;
  return ahead.lines > 0;
}

// Starts pieces ahead until the run's jobs are busy, the input has no more, or a name or part
// file cannot be had.
void fill(Machine& m, PiecesAhead& ahead) {
  const int64_t size = platform::regular_file_size(ahead.input);
  const size_t most = static_cast<size_t>(std::min(ahead.jobs, platform::kMostPartsAhead));
  while (ahead.pieces.size() < most && ahead.next_from < size) {
    // The next span: as long as the first piece, or as many lines.
    uint64_t length = std::min<uint64_t>(ahead.length, static_cast<uint64_t>(size - ahead.next_from));
    if (ahead.by_count) {
      // Through the last occurrence it holds, or up to the one after it; the last piece runs
      // to the input's end.
      const std::optional<int64_t> end =
          nth_occurrence(ahead, ahead.next_from, ahead.counted_ends ? ahead.occurrences : ahead.occurrences + 1);
      if (end && *end < 0) break;
      length = end ? static_cast<uint64_t>(*end - ahead.next_from) + (ahead.counted_ends ? ahead.counted.size() : 0)
                   : static_cast<uint64_t>(size - ahead.next_from);
      if (length == 0) break;
    }
    const std::optional<std::string> name = next_name(m, ahead);
    if (!name) break;
    const std::optional<std::string> path = platform::host_path(*name);
    if (!path) break;
    PiecesAhead::Piece piece;
    const std::optional<int> handle = platform::make_part_ahead(*path, &piece.slot);
    if (!handle) break;
    piece.name = *name;
    piece.path = *path;
    piece.handle = *handle;
    piece.from = ahead.next_from;
    piece.size = length;
    piece.look = ahead.look;
    piece.copy = platform::start_span_copy(ahead.input, piece.from, piece.handle, piece.size, ahead.jobs,
                                           piece.look ? &*piece.look : nullptr);
    if (!piece.copy) {
      drop(piece);
      break;
    }
    ahead.pieces.push_back(std::move(piece));
    ahead.next_from += static_cast<int64_t>(length);
    ++ahead.next_number;
  }
}

}  // namespace

std::optional<TakenPiece> take_piece_ahead(Machine& m, const std::string& name, const std::string& path) {
  PiecesAhead& ahead = m.io->ahead;
  if (ahead.pieces.empty()) return std::nullopt;
  PiecesAhead::Piece& piece = ahead.pieces.front();
  uint64_t copied = 0;
  platform::SpanFindings found;
  const bool whole = piece.name == name && piece.path == path &&
                     platform::wait_for_span_copy(*piece.copy, &copied, &found) && copied == piece.size &&
                     platform::take_part_ahead(piece.slot);
  if (!whole) {
    stop_pieces_ahead(m);
    return std::nullopt;
  }
  TakenPiece taken{piece.handle, piece.from, piece.size, {}, {}, {}};
  if (found.none_of_set) taken.plain_of = piece.look->set;
  if (found.lines) taken.lines.emplace(std::move(*found.lines));
  taken.matches = found.matches;
  ahead.pieces.pop_front();
  return taken;
}

void piece_made(Machine& m, const Stream& out, uint64_t length) {
  PiecesAhead& ahead = m.io->ahead;
  if (ahead.jobs < 2 || ahead.stopped || !platform::span_copies_available() || &out != &m.io->fo) return;
  if (ahead.guessing) {
    // Every piece from here on is one made ahead, the span guessed.
    if (out.ahead_from >= 0 && out.span_from == out.ahead_from && length == out.ahead_size) return fill(m, ahead);
    drop_pieces_ahead(m);
    // A piece longer or shorter than the first: the next ones are guessed by their count of
    // occurrences from here, once; any other miss ends the guessing.
    const std::optional<platform::PieceNameParts> name = platform::split_piece_name(out.name);
    const std::optional<uint32_t> number = name ? platform::piece_number(name->digits, ahead.numbering.width) : std::nullopt;
    if (ahead.by_count || out.span_from < 0 || !number || !count_by(ahead, out.span_from, length)) {
      return stop_pieces_ahead(m);
    }
    ahead.by_count = true;
    ahead.next_from = out.span_from + static_cast<int64_t>(length);
    ahead.next_number = *number + 1;
    if (!make_index(ahead, ahead.next_from, platform::regular_file_size(ahead.input))) return stop_pieces_ahead(m);
    return fill(m, ahead);
  }
  // The first piece that is one span of the input: the rest are guessed after it, where they
  // are long enough that a thread's copy costs less than the statements' writes.
  const Stream& in = m.io->fi;
  if (out.span_from < 0 || length < kFewestBytesAhead || !in.is_open() || !in.regular || in.forward) return;
  const std::optional<platform::PieceNameParts> name = platform::split_piece_name(out.name);
  if (!name) return;
  ahead.numbering = m.io->piece_names ? m.io->piece_names->numbering : platform::PieceNumbering{};
  const std::optional<uint32_t> first = platform::piece_number(name->digits, ahead.numbering.width);
  if (!first || platform::piece_digits(ahead.numbering, *first) != name->digits) return;
  ahead.guessing = true;
  ahead.by_count = false;
  ahead.stem = name->stem;
  ahead.next_number = *first + 1;
  ahead.length = length;
  ahead.next_from = out.span_from + static_cast<int64_t>(length);
  ahead.input = in.handle;
  // A piece that ends a line: its count of lines, for pieces of lines of other lengths.
  ahead.lines = lines_of_piece(in.handle, out.span_from, length).value_or(0);
  fill(m, ahead);
}

void drop_pieces_ahead(Machine& m) {
  PiecesAhead& ahead = m.io->ahead;
  for (PiecesAhead::Piece& piece : ahead.pieces) drop(piece);
  ahead.pieces.clear();
}

void stop_pieces_ahead(Machine& m) {
  drop_pieces_ahead(m);
  m.io->ahead.stopped = true;
  m.io->ahead.guessing = false;
}

void end_pieces_ahead(Machine& m) {
  stop_pieces_ahead(m);
  m.io->ahead.stopped = false;
  m.io->ahead.look.reset();
  m.io->ahead.input = -1;
}

}  // namespace hewcut
