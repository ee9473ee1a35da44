#include "io/cutter.h"

#include <algorithm>
#include <cstring>

namespace hewcut {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

const uint8_t* find_byte(const uint8_t* data, size_t size, uint8_t byte) {
  return static_cast<const uint8_t*>(std::memchr(data, byte, size));
}

const uint8_t* find_last_byte(const uint8_t* data, size_t size, uint8_t byte) {
  for (size_t i = size; i > 0; --i) {
    if (data[i - 1] == byte) return data + i - 1;
  }
  return nullptr;
}

}  // namespace

Cutter::Cutter(CutPlan plan) : plan_(std::move(plan)), buffer_(new uint8_t[kReadSize]) {
  skipping_ = plan_.way == CutPlan::Way::kMatch && plan_.skip;
}

Cutter::~Cutter() = default;

const uint8_t* Cutter::peek(const Source& source, size_t* count) {
  if (given_at_ < given_.size()) {
    *count = given_.size() - given_at_;
    return given_.data() + given_at_;
  }
  if (at_ == end_ && !input_ended_) {
    at_ = 0;
    end_ = source(buffer_.get(), kReadSize);
    if (end_ == 0) input_ended_ = true;
  }
  *count = end_ - at_;
  return buffer_.get() + at_;
}

void Cutter::take(size_t count) {
  if (given_at_ < given_.size()) {
    given_at_ += count;
    if (given_at_ == given_.size()) {
      given_.clear();
      given_at_ = 0;
    }
    return;
  }
  at_ += count;
}

// Bytes taken go back in front of those not taken yet. They begin a record (the counting of
// quotes stood outside a field there), and are counted again when they are taken again.
void Cutter::give_back(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  bytes.insert(bytes.end(), given_.begin() + static_cast<std::ptrdiff_t>(given_at_), given_.end());
  given_ = std::move(bytes);
  given_at_ = 0;
  quoted_ = false;
  offset_ -= static_cast<int64_t>(size);
}

bool Cutter::more(const Source& source) {
  size_t count = 0;
  peek(source, &count);
  return count > 0;
}

size_t Cutter::record_end(const uint8_t* data, size_t size) {
  if (!plan_.csv) {
    const uint8_t* lf = find_byte(data, size, '\n');
    return lf == nullptr ? kNone : static_cast<size_t>(lf - data);
  }
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (c == '"') {
      quoted_ = !quoted_;
      if (quoted_) quote_at_ = offset_ + static_cast<int64_t>(i);
    } else if (c == '\n' && !quoted_) {
      offset_ += static_cast<int64_t>(i + 1);
      return i;
    }
  }
  offset_ += static_cast<int64_t>(size);
  return kNone;
}

bool Cutter::pass_through(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  if (!plan_.csv) return data[size - 1] == '\n';
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '"') continue;
    quoted_ = !quoted_;
    if (quoted_) quote_at_ = offset_ + static_cast<int64_t>(i);
  }
  offset_ += static_cast<int64_t>(size);
  return data[size - 1] == '\n' && !quoted_;
}

void Cutter::write(const Sink& sink, const uint8_t* data, size_t size) {
  if (size == 0) return;
  sink(data, size);
  piece_bytes_ += size;
}

// The header: the first records of the input, or all of it where it has fewer.
void Cutter::take_header(const Source& source) {
  header_taken_ = true;
  for (uint64_t records = 0; records < plan_.header;) {
    size_t count = 0;
    const uint8_t* data = peek(source, &count);
    if (count == 0) break;
    const size_t end = record_end(data, count);
    const size_t taken = end == kNone ? count : end + 1;
    header_.append(reinterpret_cast<const char*>(data), taken);
    take(taken);
    if (end != kNone) ++records;
  }
  if (plan_.way == CutPlan::Way::kToRecordEnd && plan_.pieces > 0) {
    const uint64_t rows = static_cast<uint64_t>(std::max<int64_t>(plan_.input_size - static_cast<int64_t>(header_.size()), 0));
    plan_.size = std::max<uint64_t>((rows + plan_.pieces - 1) / plan_.pieces, 1);
  }
  if (plan_.way == CutPlan::Way::kMostBytes && plan_.size <= header_.size()) {
    failure_ = "its header of " + std::to_string(header_.size()) + " bytes leaves no room for a row in pieces of at most " +
               std::to_string(plan_.size) + " bytes";
  }
}

Cutter::Piece Cutter::next_piece(const Source& source, const Sink& sink, const std::function<void(size_t)>& before_header) {
  if (!header_taken_) take_header(source);
  if (!failure_.empty()) return Piece::kEnd;
  if (!header_.empty()) {
    if (pieces_begun_ > 0) before_header(header_.size());
    sink(reinterpret_cast<const uint8_t*>(header_.data()), header_.size());
  }
  ++pieces_begun_;
  piece_bytes_ = 0;
  switch (plan_.way) {
    case CutPlan::Way::kRecords:
      return records(source, sink);
    case CutPlan::Way::kMostBytes:
      return most_bytes(source, sink);
    case CutPlan::Way::kToRecordEnd:
      return to_record_end(source, sink);
    case CutPlan::Way::kMatch:
      return match(source, sink);
  }
  return Piece::kEnd;
}

Cutter::Piece Cutter::ended() {
  if (skipping_) {
    failure_ = "no line matches " + plan_.pattern + ", from which --skip keeps the input";
    failure_keeps_piece_ = false;
  } else if (plan_.csv && quoted_) {
    failure_ = "a quoted field is still open at the end of the input (its quote is byte " + std::to_string(quote_at_ + 1) +
               ")";
    failure_keeps_piece_ = true;
  }
  return Piece::kEnd;
}

Cutter::Piece Cutter::records(const Source& source, const Sink& sink) {
  for (uint64_t records = 0;;) {
    size_t count = 0;
    const uint8_t* data = peek(source, &count);
    if (count == 0) return ended();
    // The records at hand, written at once: up to the piece's last, or all of them.
    size_t taken = 0;
    bool last = false;
    while (taken < count) {
      const size_t end = record_end(data + taken, count - taken);
      if (end == kNone) {
        taken = count;
        break;
      }
      taken += end + 1;
      if (++records == plan_.count) {
        last = true;
        break;
      }
    }
    write(sink, data, taken);
    take(taken);
    if (last) return more(source) ? Piece::kCut : ended();
  }
}

Cutter::Piece Cutter::to_record_end(const Source& source, const Sink& sink) {
  for (;;) {
    size_t count = 0;
    const uint8_t* data = peek(source, &count);
    if (count == 0) return ended();
    if (piece_bytes_ < plan_.size) {
      const size_t taken = static_cast<size_t>(std::min<uint64_t>(count, plan_.size - piece_bytes_));
      const bool ends_record = pass_through(data, taken);
      write(sink, data, taken);
      take(taken);
      if (piece_bytes_ == plan_.size && ends_record) return more(source) ? Piece::kCut : ended();
      continue;
    }
    const size_t end = record_end(data, count);
    const size_t taken = end == kNone ? count : end + 1;
    write(sink, data, taken);
    take(taken);
    if (end != kNone) return more(source) ? Piece::kCut : ended();
  }
}

// The piece takes whole records while they fit; the bytes after its last record end are held
// until a record end or the budget's end shows whose they are. A record longer than the budget
// is cut at it, but for CSV, where it is a piece of its own.
Cutter::Piece Cutter::most_bytes(const Source& source, const Sink& sink) {
  const uint64_t budget = plan_.size - header_.size();
  bool has_end = false;
  held_.clear();
  for (;;) {
    size_t count = 0;
    const uint8_t* data = peek(source, &count);
    if (count == 0) {
      write(sink, held_.data(), held_.size());
      held_.clear();
      return ended();
    }
    // The budget's room, none where the bytes held fill it.
    const uint64_t room = budget - piece_bytes_ - held_.size();
    const size_t looked = static_cast<size_t>(std::min<uint64_t>(count, room));
    const size_t end = looked == 0 ? kNone : record_end(data, looked);
    if (end != kNone) {
      write(sink, held_.data(), held_.size());
      held_.clear();
      write(sink, data, end + 1);
      take(end + 1);
      has_end = true;
      if (piece_bytes_ == budget) return more(source) ? Piece::kCut : ended();
      continue;
    }
    if (count <= room) {
      held_.insert(held_.end(), data, data + count);
      take(count);
      continue;
    }
    // The budget ends in these bytes, and no record end before it.
    if (has_end) {
      // These bytes were counted, and are counted again in the next piece.
      if (plan_.csv) offset_ -= static_cast<int64_t>(looked);
      give_back(held_.data(), held_.size());
      held_.clear();
      return Piece::kCut;
    }
    write(sink, held_.data(), held_.size());
    held_.clear();
    write(sink, data, looked);
    take(looked);
    if (!plan_.csv) return more(source) ? Piece::kCut : ended();
    for (;;) {
      data = peek(source, &count);
      if (count == 0) return ended();
      const size_t rest = record_end(data, count);
      const size_t taken = rest == kNone ? count : rest + 1;
      write(sink, data, taken);
      take(taken);
      if (rest != kNone) return more(source) ? Piece::kCut : ended();
    }
  }
}

// One line of the match way, and whether it matched: written to the piece, thrown away, or
// left for the next piece, which it begins.
Cutter::Line Cutter::line(const uint8_t* data, size_t size, bool matched, const Sink& sink) {
  if (skipping_) {
    if (!matched) return Line::kDropped;
    skipping_ = false;
  }
  if (piece_ended_) {
    if (plan_.kind != '3' || !matched) return Line::kNextPiece;
    // A piece with nothing in it is not made: the lines thrown away count for the next.
    if (++matches_after_ == plan_.count) matches_after_ = 0;
    return Line::kDropped;
  }
  if (!matched) {
    write(sink, data, size);
    return Line::kWritten;
  }
  switch (plan_.kind) {
    case '1':
      if (piece_bytes_ > 0 && (matches_ == 0 || matches_ == plan_.count)) return Line::kNextPiece;
      ++matches_;
      write(sink, data, size);
      return Line::kWritten;
    case '2':
      write(sink, data, size);
      if (++matches_ == plan_.count) piece_ended_ = true;
      return Line::kWritten;
    default:
      if (++matches_ == plan_.count) {
        matches_ = 0;
        piece_ended_ = piece_bytes_ > 0;
      }
      return Line::kDropped;
  }
}

// The pattern's first matching line, or kNone; kNone also where the pattern cannot be matched,
// which is the failure then.
size_t Cutter::first_match(const uint8_t* data, size_t size) {
  std::string why;
  const size_t first = plan_.first_match(data, size, &why);
  if (!why.empty() && failure_.empty()) {
    failure_ = plan_.pattern + ": " + why;
    failure_keeps_piece_ = false;
  }
  return first;
}

// The line held whole (or the input's last, without its LF): matched, then written, thrown
// away, or given back to begin the next piece. What the piece then is, where it ends here.
std::optional<Cutter::Piece> Cutter::held_line(const Sink& sink) {
  const bool matched = first_match(held_.data(), held_.size()) == 0;
  if (!failure_.empty()) return Piece::kEnd;
  const Line done = line(held_.data(), held_.size(), matched, sink);
  if (done == Line::kNextPiece) give_back(held_.data(), held_.size());
  held_.clear();
  if (done == Line::kNextPiece) return Piece::kCut;
  return std::nullopt;
}

Cutter::Piece Cutter::match(const Source& source, const Sink& sink) {
  matches_ = matches_after_;
  matches_after_ = 0;
  piece_ended_ = false;
  for (;;) {
    size_t count = 0;
    const uint8_t* data = peek(source, &count);
    if (count == 0) {
      if (!held_.empty()) {
        if (const std::optional<Piece> piece = held_line(sink)) return *piece;
      }
      return ended();
    }
    if (!held_.empty()) {
      // A line begun in the bytes before: it ends in these, or goes on past them.
      const uint8_t* lf = find_byte(data, count, '\n');
      const size_t taken = lf == nullptr ? count : static_cast<size_t>(lf - data) + 1;
      held_.insert(held_.end(), data, data + taken);
      take(taken);
      if (lf == nullptr) continue;
      if (const std::optional<Piece> piece = held_line(sink)) return *piece;
      continue;
    }
    const uint8_t* last = find_last_byte(data, count, '\n');
    if (last == nullptr) {
      held_.assign(data, data + count);
      take(count);
      continue;
    }
    // The whole lines at hand: those before the first that matches go as one, then that one.
    const size_t whole = static_cast<size_t>(last - data) + 1;
    const size_t first = first_match(data, whole);
    if (!failure_.empty()) return Piece::kEnd;
    const size_t before = first == kNone ? whole : first;
    if (before > 0) {
      if (piece_ended_ && !skipping_) return Piece::kCut;
      if (!skipping_) write(sink, data, before);
      take(before);
      if (first == kNone) continue;
    }
    const uint8_t* at = data + first;
    const size_t size = static_cast<size_t>(find_byte(at, whole - first, '\n') - at) + 1;
    const Line done = line(at, size, true, sink);
    if (done == Line::kNextPiece) return Piece::kCut;
    take(size);
  }
}

}  // namespace hewcut
