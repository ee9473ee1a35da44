// The cuts that the options make themselves (--match, --csv, --header): where each piece ends,
// found while the input is copied onto the pieces, and the header at the top of each. The
// script opens each piece and asks for its bytes (CopyToCut); the cutter reads the input
// forward once, in large reads, and writes every byte it takes to the piece being made, so that
// a stream is cut as a file is, in the same memory whatever its length.
//
// A record is what an LF ends, or, for CSV (RFC 4180), what an LF ends that stands outside a
// double-quoted field: a quote opens a field's quoted text and the next one closes it, so that
// "" inside it is a quote of the text; the CR of a CR LF row is the row's. A last record needs
// no LF. The header is the input's first records, written again at the top of every piece after
// the first: the rows below it are cut as the way says, as if it were not there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hewcut {

struct CutPlan {
  enum class Way {
    kRecords,      // `count` records to a piece (-l)
    kMostBytes,    // at most `size` bytes of whole records, the header included (-C)
    kToRecordEnd,  // `size` bytes, carried on to the end of the record they end in (-n l/N, -b --at='\0a')
    kMatch,        // a new piece at lines that match (--match)
  };
  Way way = Way::kRecords;
  uint64_t count = 1;    // kRecords: records in a piece; kMatch: matching lines in a piece (--every)
  uint64_t size = 1;     // kMostBytes, kToRecordEnd
  // kToRecordEnd: where not 0, `size` is the rows' bytes (the input's less the header's)
  // divided by this many pieces, rounded up (-n l/N).
  uint64_t pieces = 0;
  int64_t input_size = -1;  // for `pieces`
  bool csv = false;
  uint64_t header = 0;  // records
  // kMatch: a matching line starts a piece ('1'), ends it ('2') or is thrown away ('3'), and
  // with `skip` the lines before the first one are thrown away.
  char kind = '1';
  bool skip = false;
  // kMatch: the offset of the first line of whole lines (bytes that end in an LF, or the
  // input's last line) whose text matches, or npos; npos with *why set where the pattern could
  // not be matched (see LinePattern::first_match).
  std::function<size_t(const uint8_t* bytes, size_t size, std::string* why)> first_match;
  std::string pattern;  // as written, for messages
};

class Cutter {
 public:
  // Reads up to `size` bytes of the input: the count, 0 at its end.
  using Source = std::function<size_t(uint8_t* data, size_t size)>;
  // Bytes for the piece being made.
  using Sink = std::function<void(const uint8_t* data, size_t size)>;

  explicit Cutter(CutPlan plan);
  ~Cutter();
  Cutter(const Cutter&) = delete;
  Cutter& operator=(const Cutter&) = delete;

  enum class Piece { kCut, kEnd };
  // Writes the next piece: the header (after `before_header` is told its size, for a piece
  // after the first), then the input's bytes up to the piece's cut. kCut: more of the input
  // follows, for a next piece; kEnd: the input has ended, and failure() says whether it could
  // be cut as asked.
  Piece next_piece(const Source& source, const Sink& sink, const std::function<void(size_t)>& before_header);

  // Why the input could not be cut as asked, "" when it could; and whether the pieces written
  // are then whole as they stand (a quoted field left open at the end: every byte is in them)
  // or the piece being made is none (a header that leaves no room, no line matching --skip's,
  // a line the pattern could not be matched against).
  const std::string& failure() const { return failure_; }
  bool failure_keeps_piece() const { return failure_keeps_piece_; }

  // The header's bytes, once the first piece has begun.
  size_t header_size() const { return header_.size(); }

  // What the cutter reads at a time.
  static constexpr size_t kReadSize = size_t{1} << 20;

 private:
  enum class Line { kWritten, kDropped, kNextPiece };

  // The bytes read and not yet taken: those given back first, then the read buffer's.
  const uint8_t* peek(const Source& source, size_t* count);
  void take(size_t count);
  void give_back(const uint8_t* data, size_t size);
  bool more(const Source& source);

  // The first record end in [data, data + size), or npos; the quotes up to it (or all) are
  // counted in.
  size_t record_end(const uint8_t* data, size_t size);
  // Counts the quotes of the bytes in; whether the last of them ends a record.
  bool pass_through(const uint8_t* data, size_t size);

  void take_header(const Source& source);
  Piece records(const Source& source, const Sink& sink);
  Piece most_bytes(const Source& source, const Sink& sink);
  Piece to_record_end(const Source& source, const Sink& sink);
  Piece match(const Source& source, const Sink& sink);
  Line line(const uint8_t* data, size_t size, bool matched, const Sink& sink);
  size_t first_match(const uint8_t* data, size_t size);
  std::optional<Piece> held_line(const Sink& sink);
  Piece ended();
  void write(const Sink& sink, const uint8_t* data, size_t size);

  CutPlan plan_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
  bool input_ended_ = false;
  std::vector<uint8_t> given_;  // given back, from given_at_ on
  size_t given_at_ = 0;

  // CSV: whether the bytes taken end inside a quoted field, and where its quote is.
  bool quoted_ = false;
  int64_t offset_ = 0;  // of the next byte counted
  int64_t quote_at_ = -1;

  bool header_taken_ = false;
  std::string header_;
  uint64_t pieces_begun_ = 0;
  uint64_t piece_bytes_ = 0;  // the rows' bytes in the piece being made
  std::vector<uint8_t> held_;  // kMostBytes: after the piece's last record end; kMatch: a line begun

  // kMatch: matching lines in the piece (and in the one after it, where this one has ended
  // but the next has not begun), whether this one has ended, and whether lines are dropped
  // until the first match.
  uint64_t matches_ = 0;
  uint64_t matches_after_ = 0;
  bool piece_ended_ = false;
  bool skipping_ = false;

  std::string failure_;
  bool failure_keeps_piece_ = false;
};

}  // namespace hewcut
