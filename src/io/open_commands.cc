// The output and second files and the position of the selected input: OpenOutput, NamePiece,
// OpenSecond, SelectInput / SelectSecond, GetPosition, SetPosition.
#include <string>

#include "interp/errors.h"
#include "interp/interpreter.h"
#include "interp/machine.h"
#include "interp/operands.h"
#include "io/io_state.h"
#include "io/operands.h"
#include "io/piece_sums.h"
#include "io/stream.h"
#include "io/write_guard.h"
#include "platform/file.h"
#include "platform/piece_names.h"
#include "platform/scratch.h"
#include "registers/fields.h"

namespace hewcut {

namespace {

// The next automatic output name: the template's base, cut so that base and number fill at
// most 8 characters, then the number, then the template's extension from its first dot.
std::string automatic_name(Machine& m) {
  std::string number = std::to_string(m.io->piece_number);
  m.io->piece_number = static_cast<int16_t>(m.io->piece_number + 1);
  const std::string& model = m.io->output_name;
  size_t dot = model.find('.');
  std::string base = model.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : model.substr(dot);
  size_t keep = 8 - number.size();
  if (base.size() > keep) base.resize(keep);
  return base + number + extension;
}

// The name a message gives a file: the script's work file is no file of the user's, and is
// named for what it is.
std::string shown(const std::string& name) { return platform::is_scratch_name(name) ? "the work file" : name; }

[[noreturn]] void fail_opening(Machine& m, const std::string& name) {
  fail_process(m, "Error in opening " + shown(name) + ": " + platform::last_error() + "\r\n");
}

}  // namespace

// OpenOutput: ( none ) | "name | F — a file this run may write (see write_guard.h); one
// it may not, or cannot open, ends the run.
void cmd_open_output(Machine& m) {
  stream_close(m, m.io->fo);  // the finished file is complete on disk before the next opens
  std::string name = m.peek() == ']' ? automatic_name(m) : take_name(m);
  std::string refusal = open_for_writing(m, m.io->fo, name, true);
  if (!refusal.empty()) fail_run(m, "Error in opening " + shown(name) + ": " + refusal + "\r\n");
  sums_output_opened(m, name);
  skip_past_nul(m);
}

// NamePiece: k,f,g,@L — where the driver names the pieces (IoState::piece_names): g := the
// name of piece k, which is the prefix and a dot (without a prefix, f's text) and the piece's
// digits, and the run continues at label L. A number that has no name under the numbering (one
// more digit than the width holds) ends the run, with the pieces before it complete. Where the
// driver does not name them, nothing: the next statement follows. A number above the most the
// driver allows (PieceNames::most) ends the run the same way.
void cmd_name_piece(Machine& m) {
  const int k = parse_counter_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  const int f = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  const int g = parse_field_ref(m);
  expect_separator(m, ',', kNeedCommaBetweenArguments);
  if (!m.io->piece_names) {
    skip_past_nul(m);
    return;
  }
  const IoState::PieceNames& names = *m.io->piece_names;
  const int32_t number = m.counter_at(k);
  const std::optional<std::string> digits =
      number < 1 ? std::nullopt : platform::piece_digits(names.numbering, static_cast<uint32_t>(number));
  if (!digits) {
    const std::string most(static_cast<size_t>(names.numbering.width), '9');
    fail_run(m, "\r\nNo more than " + most + " pieces can be made: their numbers have " +
                    std::to_string(names.numbering.width) + " digits\r\n");
  }
  if (names.most > 0 && static_cast<uint32_t>(number) > names.most) fail_run(m, names.beyond_most);
  const std::string stem = names.prefix ? *names.prefix + "." : std::string(field_text(m, f));
  store_text(m, g, stem + *digits);
  m.advance();  // the '@', not examined (as Goto's)
  transfer_to_label(m);
}

// OpenSecond: "name | F — an existing file, for reading and writing.
void cmd_open_second(Machine& m) {
  m.io->second_name = take_name(m);
  stream_close(m, m.io->f2);
  if (!stream_open(m, m.io->f2, m.io->second_name, StreamUse::kSecond)) fail_opening(m, m.io->second_name);
  skip_past_nul(m);
}

// SelectInput / SelectSecond: ( none )
void cmd_select_input(Machine& m) {
  m.io->second_selected = m.opcode_is(Op::SelectSecond);
  skip_past_nul(m);
}

// GetPosition: C — the offset of the next byte the text path delivers, low 32 bits.
void cmd_get_position(Machine& m) {
  int index = parse_counter_ref(m);
  int64_t at = stream_position(m, selected_stream(m));
  m.counter_at(index) = low32(at);
  skip_past_nul(m);
}

// GetPositionText: f — f := the position of the selected file in decimal digits, exact at
// any size (a counter holds 32 bits of it).
void cmd_get_position_text(Machine& m) {
  int index = parse_field_ref(m);
  store_text(m, index, std::to_string(stream_position(m, selected_stream(m))));
  skip_past_nul(m);
}

// The offset a 32-bit counter value names: of the offsets congruent to it modulo 2^32, the
// one nearest the current position (the lower one at a tie). Below 2 GiB this is the value
// itself, and a negative value stays negative; beyond, moves within a few blocks of the
// current position work on files of any size.
int64_t offset_near(int32_t value, int64_t current) {
  constexpr int64_t kWrap = int64_t{1} << 32;
  // Both below 2 GiB: the value itself is the nearest.
  if (value >= 0 && current >= 0 && current < kWrap / 2) return value;
  int64_t low = static_cast<int64_t>(static_cast<uint32_t>(value));
  int64_t candidate = (current - (current % kWrap + kWrap) % kWrap) + low;  // same 4 GiB span
  int64_t best = candidate;
  for (int64_t c : {candidate - kWrap, candidate + kWrap}) {
    int64_t d = c > current ? c - current : current - c;
    int64_t best_d = best > current ? best - current : current - best;
    if (d < best_d || (d == best_d && c < best)) best = c;
  }
  return best;
}

void set_position_from_counter(Machine& m, Stream& s, int32_t value) {
  int64_t offset = offset_near(value, stream_position(m, s));
  if (offset < 0 || !stream_seek(m, s, offset)) {
    // An input that reads only forward says why it cannot go there.
    if (offset >= 0 && s.forward) fail_process(m, "\r\nError in positioning " + s.name + ": " + platform::last_error() + "\r\n");
    fail_process(m, "\r\nFile position " + std::to_string(value) + " is out of bounds.\r\n");
  }
}

// SetPosition: C
void cmd_set_position(Machine& m) {
  int index = parse_counter_ref(m);
  set_position_from_counter(m, selected_stream(m), m.counter_at(index));
  skip_past_nul(m);
}

}  // namespace hewcut
