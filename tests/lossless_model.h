// What the pieces of a split put together must be, for every way of the options form: the input
// itself, byte for byte, except for the changes a way is documented to make (the break string
// thrown away by --kind=drop, --7bit, the line feeds of records dropped and --crlf added; where
// the host's text is a DOS text, also a carriage return that ends a line written as CR LF and
// the stop at a Ctrl-Z of the line and record ways). Header only, so that the lossless table and
// the lossless fuzz target share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_text.h"

namespace hewcut::testing {

enum class Whole {
  kInput,       // the pieces are the input
  kDropped,     // the size way's kind 3: the pieces, joined by the break string, are the input
                // (less a last occurrence), as the occurrence at each break is thrown away
  kDroppedAll,  // the match way's kind 3: every occurrence is thrown away
  kLines,       // lines: the input; in a DOS text a carriage return that ends a line comes out
                // as CR LF
  kRecords,     // records: line feeds dropped, --crlf after every record
};

// One way of splitting: its options (before the input's name) and what its pieces must make.
struct LosslessWay {
  std::vector<std::string> options;
  Whole whole = Whole::kInput;
  std::string mark;         // the break string, decoded (kDropped, kDroppedAll)
  bool seven_bit = false;   // --7bit (kLines, kRecords)
  size_t record = 0;        // the record length (kRecords)
  bool crlf = false;        // --crlf (kRecords)
  // --csv: a quoted field left open at the end of the input ends the run with status 1, with
  // every byte in the pieces.
  bool csv = false;
  // --header=N: every piece after the first begins with the input's first N lines again; with
  // -C `most_bytes`, a header of that size or more leaves no piece and status 1.
  size_t header_lines = 0;
  size_t most_bytes = 0;
};

// The first `lines` lines of the input (all of it where it has fewer).
inline std::string header_of(std::string_view input, size_t lines) {
  size_t end = 0;
  for (size_t n = 0; n < lines && end < input.size(); ++n) {
    const size_t lf = input.find('\n', end);
    end = lf == std::string_view::npos ? input.size() : lf + 1;
  }
  return std::string(input.substr(0, end));
}

// What a run of the way on `input` must end with: the status, and the bytes of its pieces put
// together (for kDropped, the pieces joined by the mark, checked by dropped_matches).
struct LosslessExpected {
  int status = 0;
  std::string whole;
};

namespace lossless_detail {

// The line and record ways read a DOS text at most to a Ctrl-Z: the bytes before the first one,
// and whether anything but more Ctrl-Z bytes follows it (then the run fails and says so). A text
// as Unix has it is read whole.
inline std::pair<std::string, bool> before_ctrl_z(std::string_view input) {
  if (platform::kUnixText) return {std::string(input), false};
  const size_t stop = input.find('\x1a');
  if (stop == std::string_view::npos) return {std::string(input), false};
  const bool more = input.find_first_not_of('\x1a', stop) != std::string_view::npos;
  return {std::string(input.substr(0, stop)), more};
}

}  // namespace lossless_detail

inline LosslessExpected lossless_expected(const LosslessWay& way, std::string_view input) {
  if (way.most_bytes > 0 && way.header_lines > 0 && header_of(input, way.header_lines).size() >= way.most_bytes) {
    return {1, ""};
  }
  if (way.csv) {
    const bool open = std::count(input.begin(), input.end(), '"') % 2 != 0;
    return {open ? 1 : 0, std::string(input)};
  }
  if (way.whole == Whole::kInput || way.whole == Whole::kDropped) return {0, std::string(input)};
  if (way.whole == Whole::kDroppedAll) {
    std::string out;
    size_t from = 0;
    for (size_t at = input.find(way.mark); at != std::string_view::npos; at = input.find(way.mark, from)) {
      out += input.substr(from, at - from);
      from = at + way.mark.size();
    }
    out += input.substr(from);
    return {0, out};
  }
  auto [text, more] = lossless_detail::before_ctrl_z(input);
  if (way.seven_bit) {
    for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
  }
  std::string out;
  if (way.whole == Whole::kLines && platform::kUnixText) {
    // Lines end at LF alone and are written as read.
    out = text;
  } else if (way.whole == Whole::kLines) {
    // A text whose last line end is a carriage return (alone or in CR LF) is a CR text: its last
    // line, when nothing ends it, is written with CR LF as well.
    const size_t last_end = text.find_last_of("\r\n");
    const bool cr_text = last_end != std::string::npos &&
                         (text[last_end] == '\r' || (last_end > 0 && text[last_end - 1] == '\r'));
    for (size_t i = 0; i < text.size(); ++i) {
      out += text[i];
      if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) out += '\n';
    }
    if (cr_text && last_end + 1 < text.size()) out += "\r\n";
  } else {
    std::string kept;
    for (char c : text) {
      if (c != '\n') kept += c;
    }
    for (size_t at = 0; at < kept.size(); at += way.record) {
      out += kept.substr(at, way.record);
      if (way.crlf) out += "\r\n";
    }
  }
  return {more ? 1 : 0, out};
}

// For --kind=drop: the pieces joined by the mark give the input, or the input less the one
// occurrence that ended it (no empty piece follows a last break).
inline bool dropped_matches(const std::vector<std::string>& pieces, std::string_view mark, std::string_view input) {
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += mark;
    joined += pieces[i];
  }
  return joined == input || joined + std::string(mark) == input;
}

// The pieces put together, for the ways whose pieces are concatenated.
inline std::string concatenated(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

}  // namespace hewcut::testing
