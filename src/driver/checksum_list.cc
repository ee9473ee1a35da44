#include "driver/checksum_list.h"

#include "driver/file_names.h"
#include "interp/errors.h"
#include "interp/hex.h"
#include "interp/machine.h"
#include "io/console.h"
#include "io/piece_sums.h"
#include "io/stream.h"
#include "io/written_files.h"
#include "platform/file.h"
#include "platform/names.h"

namespace hewcut {

std::string checksum_line(const platform::Digest& digest, const std::string& name) {
  std::string escaped;
  bool any = false;
  for (char c : name) {
    if (c == '\\' || c == '\n' || c == '\r') {
      any = true;
      escaped += '\\';
      escaped += c == '\\' ? '\\' : c == '\n' ? 'n' : 'r';
    } else {
      escaped += c;
    }
  }
  return (any ? "\\" : "") + platform::hex(digest) + "  " + escaped + "\n";
}

std::optional<ChecksumEntry> parse_checksum_line(std::string_view line) {
  const bool escaped = !line.empty() && line[0] == '\\';
  if (escaped) line.remove_prefix(1);
  ChecksumEntry entry;
  if (line.size() < 66) return std::nullopt;
  for (size_t i = 0; i < 32; ++i) {
    const int high = hex_digit_value(line[2 * i]);
    const int low = hex_digit_value(line[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    entry.digest[i] = static_cast<uint8_t>(high * 16 + low);
  }
  if (line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) return std::nullopt;
  const std::string_view name = line.substr(66);
  if (name.empty()) return std::nullopt;
  if (!escaped) {
    entry.name = name;
    return entry;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      entry.name += name[i];
      continue;
    }
    if (++i == name.size()) return std::nullopt;
    if (name[i] == '\\') {
      entry.name += '\\';
    } else if (name[i] == 'n') {
      entry.name += '\n';
    } else if (name[i] == 'r') {
      entry.name += '\r';
    } else {
      return std::nullopt;
    }
  }
  return entry;
}

std::optional<std::string> checksum_list_name(const std::string& piece) {
  const size_t n = piece.size();
  if (n < 3 || n - 3 < platform::last_component_start(piece)) return std::nullopt;
  for (size_t i = n - 3; i < n; ++i) {
    if (piece[i] < '0' || piece[i] > '9') return std::nullopt;
  }
  return piece.substr(0, n - 3) + "SHA256";
}

void write_checksum_list(Machine& m, const PieceSums& sums, const std::string& input_name) {
  if (sums.pieces.empty()) return;
  const std::optional<std::string> list = checksum_list_name(sums.pieces.front().name);
  if (!list) return;
  std::string text;
  for (const PieceSums::Piece& piece : sums.pieces) text += checksum_line(piece.digest, file_part(piece.name));
  text += checksum_line(sums.whole_digest, file_part(input_name));

  Stream& s = m.io.fo;
  const std::string refusal = open_for_writing(m, s, *list, true);
  if (!refusal.empty()) {
    console_write("Error in opening " + *list + ": " + refusal + "\r\n");
    m.batch_status = 1;
    return;
  }
  // Written at once, not through the stream's buffer: a list that could not be written whole
  // is removed before the process ends.
  if (!platform::write_file(s.handle, text.data(), text.size())) {
    const std::string message = "\r\nError in writing " + *list + ": " + platform::last_error() + "\r\n";
    stream_abandon(m, s);
    platform::delete_file(*list);
    fail_process(m, message);
  }
  stream_close(m, s);
}

}  // namespace hewcut
