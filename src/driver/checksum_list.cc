/*
 * Writes and reads the checksum list that accompanies a split's pieces: one SHA-256 line per
 * piece, in the order of their numbers. While a split runs, GrowingList keeps a list on disk whose
 * first line marks it unfinished with the input's name, size and time of change, and appends a
 * line as a piece is completed. At the end a full list without the mark, closed by the input's own
 * digest, replaces it. To resume, take_up_split reads the marked list back, compares the mark with
 * the present input and hashes the pieces again. What the line writers put out, the parsers here
 * must accept, so the two sides change together.
 */
#include "driver/checksum_list.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "driver/batch_state.h"
#include "driver/ending.h"
#include "driver/file_names.h"
#include "interp/errors.h"
#include "interp/hex.h"
#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "io/piece_sums.h"
#include "io/stream.h"
#include "io/write_guard.h"
#include "platform/file.h"
#include "platform/name_parts.h"
#include "platform/names.h"
#include "platform/piece_names.h"
#include "platform/read_only_file.h"
#include "platform/temporary.h"

namespace hewcut {

namespace {

// A name with its backslashes, carriage returns and line feeds escaped; *any tells whether it
// held one.
std::string escaped_name(const std::string& name, bool* any) {
  std::string escaped;
  *any = false;
  for (char c : name) {
    if (c == '\\' || c == '\n' || c == '\r') {
      *any = true;
      escaped += '\\';
      escaped += c == '\\' ? '\\' : c == '\n' ? 'n' : 'r';
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Undoes escaped_name. A backslash at the very end, or before anything but a backslash, n or r,
// gives nothing, since escaped_name never writes one.
std::optional<std::string> unescaped_name(std::string_view name) {
  std::string text;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      text += name[i];
      continue;
    }
    // Steps onto the character after the backslash; the loop's own increment then passes it, so an
    // escaped pair is used up as one.
    if (++i == name.size()) return std::nullopt;
    if (name[i] == '\\') {
      text += '\\';
    } else if (name[i] == 'n') {
      text += '\n';
    } else if (name[i] == 'r') {
      text += '\r';
    } else {
      return std::nullopt;
    }
  }
  return text;
}

constexpr std::string_view kUnfinished = "# unfinished split of ";
constexpr std::string_view kChangedAt = " bytes, changed at ";

// Takes plain digits only, so a sign or a blank gives nothing, as does an empty text. Eighteen
// digits stay below 10^18, which an int64_t holds, so the sum cannot overflow.
std::optional<int64_t> digits_value(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// A backslash before the digest says that the name is escaped: parse_checksum_line leaves
// backslashes in a name alone without it. The name a\b thus gives a line that begins with a
// backslash and ends in a\\b.
std::string checksum_line(const platform::Digest& digest, const std::string& name) {
  bool any = false;
  const std::string escaped = escaped_name(name, &any);
  return (any ? "\\" : "") + platform::hex(digest) + "  " + escaped + "\n";
}

std::string unfinished_line(const UnfinishedMark& mark) {
  bool any = false;
  std::string micro = std::to_string(mark.changed_microseconds % 1000000);
  // Pads the fraction to six digits, which the parser insists on: 5000042 microseconds become 5
  // and "42", written as 5.000042.
  micro.insert(0, 6 - micro.size(), '0');
  // Unlike in a checksum line, no leading mark tells of escapes: parse_unfinished_line unescapes
  // the name in every case.
  return std::string(kUnfinished) + escaped_name(mark.input, &any) + " (" + std::to_string(mark.size) +
         std::string(kChangedAt) + std::to_string(mark.changed_microseconds / 1000000) + "." + micro + ")\n";
}

namespace {
constexpr std::string_view kHeaderFront = "# every piece begins with the header of ";
constexpr std::string_view kHeaderBack = " bytes";
}  // namespace

std::string header_line(uint64_t size) {
  return std::string(kHeaderFront) + std::to_string(size) + std::string(kHeaderBack) + "\n";
}

std::optional<uint64_t> parse_header_line(std::string_view line) {
  // The line must be longer than both fixed parts together, so at least one character is left
  // between them and the subtractions here cannot wrap below zero.
  if (line.size() <= kHeaderFront.size() + kHeaderBack.size() || line.substr(0, kHeaderFront.size()) != kHeaderFront ||
      line.substr(line.size() - kHeaderBack.size()) != kHeaderBack) {
    return std::nullopt;
  }
  const std::string_view digits = line.substr(kHeaderFront.size(), line.size() - kHeaderFront.size() - kHeaderBack.size());
  if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  uint64_t size = 0;
  for (const char c : digits) size = size * 10 + static_cast<uint64_t>(c - '0');
  // A size of zero is refused, as finish writes this line only for a header that has bytes.
  if (size == 0) return std::nullopt;
  return size;
}

std::optional<UnfinishedMark> parse_unfinished_line(std::string_view line) {
  if (line.substr(0, kUnfinished.size()) != kUnfinished || line.empty() || line.back() != ')') return std::nullopt;
  line.remove_prefix(kUnfinished.size());
  line.remove_suffix(1);
  // The name is all before the last " (": the numbers after it hold no parenthesis.
  const size_t open = line.rfind(" (");
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view numbers = line.substr(open + 2);
  const size_t changed = numbers.find(kChangedAt);
  const size_t dot = numbers.rfind('.');
  // The phrase before the time holds no dot, so a dot found after the phrase's start also lies
  // past its end, and the length of the seconds below cannot wrap. "10 bytes, changed at 5.000042"
  // yields size 10, 5 seconds and 42 microseconds, joined to 5000042.
  if (changed == std::string_view::npos || dot == std::string_view::npos || dot < changed ||
      numbers.size() - dot - 1 != 6) {
    return std::nullopt;
  }
  const std::optional<int64_t> size = digits_value(numbers.substr(0, changed));
  const std::optional<int64_t> seconds =
      digits_value(numbers.substr(changed + kChangedAt.size(), dot - changed - kChangedAt.size()));
  const std::optional<int64_t> micro = digits_value(numbers.substr(dot + 1));
  std::optional<std::string> name = unescaped_name(line.substr(0, open));
  if (!size || !seconds || !micro || !name || name->empty()) return std::nullopt;
  return UnfinishedMark{std::move(*name), *size, *seconds * 1000000 + *micro};
}

std::optional<ChecksumEntry> parse_checksum_line(std::string_view line) {
  const bool escaped = !line.empty() && line[0] == '\\';
  if (escaped) line.remove_prefix(1);
  ChecksumEntry entry;
  // 64 hex digits and two separator characters make 66; the name starts right after them. The
  // check comes before the loop, which indexes the line without further tests.
  if (line.size() < 66) return std::nullopt;
  for (size_t i = 0; i < 32; ++i) {
    const int high = hex_digit_value(line[2 * i]);
    const int low = hex_digit_value(line[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    entry.digest[i] = static_cast<uint8_t>(high * 16 + low);
  }
  // The second separator may be the asterisk with which sha256sum marks binary mode; checksum_line
  // itself writes two blanks.
  if (line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) return std::nullopt;
  const std::string_view name = line.substr(66);
  if (name.empty()) return std::nullopt;
  if (!escaped) {
    entry.name = name;
    return entry;
  }
  std::optional<std::string> unescaped = unescaped_name(name);
  if (!unescaped) return std::nullopt;
  entry.name = std::move(*unescaped);
  return entry;
}

std::optional<std::string> checksum_list_name(const std::string& piece) {
  const std::optional<platform::PieceNameParts> parts = platform::split_piece_name(piece);
  if (!parts) return std::nullopt;
  return parts->stem + "SHA256";
}

// The identity is set as soon as the file is open, so it is there even when the reading then
// fails. On kFailed and kTooLong the text holds what was read up to then.
ListRead read_list_file(const std::string& name, std::string* text, platform::FileIdentity* identity) {
  // The lines of a few million pieces fit within it.
  constexpr size_t kLongestList = size_t{1} << 28;
  platform::ReadOnlyFile file;
  const std::optional<std::string> path = platform::host_path(name);
  if (!path || !file.open(*path)) return ListRead::kCannotOpen;
  *identity = file.identity();
  text->clear();
  char buffer[65536];
  for (;;) {
    const int64_t n = file.read(buffer, sizeof buffer);
    if (n < 0) return ListRead::kFailed;
    if (n == 0) return ListRead::kRead;
    text->append(buffer, static_cast<size_t>(n));
    // Tested after the append, so the text may pass the limit by up to one buffer before the
    // reading stops; a list of exactly the limit is still accepted.
    if (text->size() > kLongestList) return ListRead::kTooLong;
  }
}

namespace {

// The digest of a regular file's bytes; nothing when it is no regular file or cannot be read.
std::optional<platform::Digest> digest_of_file(const std::string& name) {
  if (!platform::regular_file(name)) return std::nullopt;
  platform::ReadOnlyFile file;
  const std::optional<std::string> path = platform::host_path(name);
  if (!path || !file.open(*path)) return std::nullopt;
  platform::Sha256 sum;
  std::vector<uint8_t> buffer(size_t{1} << 18);
  for (;;) {
    const int64_t n = file.read(buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (n == 0) return sum.finish();
    sum.update(buffer.data(), static_cast<size_t>(n));
  }
}

}  // namespace

// Fills sums.kept for a resumed split, or ends the run through fail_run with the reason. The code
// after each such call relies on it not returning: the list name and the mark are dereferenced
// without another test.
void take_up_split(Machine& m, PieceSums& sums, const std::string& input_name, const UnfinishedMark& now,
                   const std::string& first_piece) {
  const std::string cannot = "Cannot resume the split of " + input_name + ": ";
  const std::optional<std::string> list = checksum_list_name(first_piece);
  if (!list) fail_run(m, cannot + first_piece + " ends in no number, and no list names such pieces\r\n");
  if (!platform::path_is_regular_file(*list)) {
    fail_run(m, cannot + (platform::names_something(*list) ? *list + " is not a regular file" : "there is no " + *list) +
                    "\r\n");
  }
  std::string text;
  platform::FileIdentity identity;
  const ListRead read = read_list_file(*list, &text, &identity);
  if (read == ListRead::kCannotOpen || read == ListRead::kFailed) {
    fail_run(m, cannot + "cannot read " + *list + ": " + platform::last_error() + "\r\n");
  }
  // The lines are views into the text, which must stay unchanged while they are in use.
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without a line feed counts too, while a closing line feed adds no empty line:
    // "a\nb\n" and "a\nb" both give two lines.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  // A list that was too long to read counts as one without a mark and is refused below.
  const std::optional<UnfinishedMark> mark =
      read == ListRead::kRead && !lines.empty() ? parse_unfinished_line(lines[0]) : std::nullopt;
  if (!mark) {
    // Only chooses the wording, as the run fails either way. A finished list has at least a
    // piece's line and the input's, and nothing but checksum lines after an optional header line.
    bool finished = read == ListRead::kRead && lines.size() >= 2;
    for (size_t i = 0; i < lines.size(); ++i) {
      finished = finished && (parse_checksum_line(lines[i]) || (i == 0 && parse_header_line(lines[i])));
    }
    fail_run(m, cannot + *list + (finished ? " is the list of a split that finished" : " is no list of a split") + "\r\n");
  }
  // GrowingList puts the input's name into the mark without its directory, so the caller's mark
  // must hold it that way too.
  if (mark->input != now.input || mark->size != now.size || mark->changed_microseconds != now.changed_microseconds) {
    fail_run(m, cannot + *list + " is the list of another input, or of this one before it changed\r\n");
  }
  // The pieces from the first on, as far as the list names them in order (its last line may be
  // one that a crash cut short).
  const std::string directory = directory_part(*list);
  // Cuts off the six characters of "SHA256" that checksum_list_name added, which leaves the front
  // that the pieces' names share.
  const std::string base = file_part(list->substr(0, list->size() - 6));
  const platform::PieceNumbering numbering = m.io->piece_names ? m.io->piece_names->numbering : platform::PieceNumbering{};
  sums.kept.clear();
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::optional<ChecksumEntry> entry = parse_checksum_line(lines[i]);
    const std::optional<std::string> digits =
        i <= platform::kLargestPieceNumber ? platform::piece_digits(numbering, static_cast<uint32_t>(i)) : std::nullopt;
    if (!digits || !entry || entry->name != base + *digits) break;
    const std::optional<platform::Digest> found = digest_of_file(directory + entry->name);
    // A piece that is gone or no longer matches its digest leaves an empty entry instead of ending
    // the loop, so later pieces keep their places: with the second of three changed, kept holds a
    // digest, nothing, a digest.
    sums.kept.push_back(found && *found == entry->digest ? found : std::nullopt);
  }
}

// The mark is built from the member, as the parameter has been moved from by then; input_name_
// must therefore stay declared before mark_.
GrowingList::GrowingList(std::string input_name, int64_t input_size, int64_t input_changed)
    : input_name_(std::move(input_name)), mark_{file_part(input_name_), input_size, input_changed} {}

// Closes the handle when finish did not get to it. The unfinished list stays on disk, where
// take_up_split can find it.
GrowingList::~GrowingList() {
  if (handle_ >= 0) platform::close_file(handle_);
}

// Returns only when the text is written and, with sync_pieces set, synced; otherwise the process
// ends. The error text is fetched before the handle is closed, since closing could replace the
// last error.
void GrowingList::write(Machine& m, int handle, const std::string& text) {
  if (platform::write_file(handle, text.data(), text.size()) && (!m.io->sync_pieces || platform::sync_file(handle))) return;
  const std::string message = "\r\nError in writing " + name_ + ": " + platform::last_error() + "\r\n";
  platform::close_file(handle);
  // Keeps the destructor from closing the same handle a second time.
  if (handle == handle_) handle_ = -1;
  platform::remove_temporary();
  fail_process(m, message);
}

// Needs the first piece in sums. A piece name that gives no list name leaves refusal_ empty and
// handle_ negative, so later calls do nothing and say nothing. A refusal is only stored here: the
// split goes on, and finish reports it.
void GrowingList::start(Machine& m, const PieceSums& sums) {
  const std::optional<std::string> list = checksum_list_name(sums.pieces.front().name);
  if (!list) return;
  name_ = *list;
  refusal_ = replace_refusal(m, name_);
  if (refusal_.empty()) refusal_ = part_refusal(m, name_);
  if (!refusal_.empty()) return;
  // Made whole under its part file and put in place, as a piece is: the name holds the list of
  // an earlier split until this one is there.
  const std::optional<std::string> path = platform::host_path(name_);
  const std::optional<int> handle = path ? platform::make_part_beside(*path) : std::nullopt;
  if (!handle) {
    refusal_ = platform::last_error();
    return;
  }
  // The mark and the first piece go in together before the file gets its name, so a list found
  // under that name is never without its mark line.
  write(m, *handle, unfinished_line(mark_) + checksum_line(sums.pieces.front().digest, file_part(sums.pieces.front().name)));
  if (!platform::put_temporary_in_place(*path, true, piece_durability(m))) {
    const std::string message = "\r\nError in writing " + name_ + ": " + platform::last_error() + "\r\n";
    platform::close_file(*handle);
    fail_process(m, message);
  }
  // The handle stays open after the renaming, and the later pieces' lines are appended through it.
  handle_ = *handle;
  platform::FileIdentity id;
  if (platform::regular_file_identity(handle_, &id.device, &id.inode)) {
    m.io->written->this_run.emplace(id, name_);
    m.io->written->opened_by_script.insert(id);
  }
}

// To be called once after each piece is added to sums, since a count of one is what starts the
// list and only the last piece is written after that.
void GrowingList::piece_complete(Machine& m, const PieceSums& sums) {
  if (sums.pieces.size() == 1) return start(m, sums);
  if (handle_ < 0) return;
  write(m, handle_, checksum_line(sums.pieces.back().digest, file_part(sums.pieces.back().name)));
}

void GrowingList::finish(Machine& m, const PieceSums& sums, const std::vector<ChecksumEntry>& recovery) {
  if (!refusal_.empty()) {
    report_failure(m, "Error in opening " + name_ + ": " + refusal_ + "\r\n");
    batch_state(m).status = 1;
    return;
  }
  // No list was started, for want of a list name or of a piece.
  if (handle_ < 0) return;
  // The order is fixed: header line, pieces, recovery files, then the input's own digest last.
  // Recovery names go out as given, while the others lose their directory.
  std::string text = sums.header_size > 0 ? header_line(sums.header_size) : std::string();
  for (const PieceSums::Piece& piece : sums.pieces) text += checksum_line(piece.digest, file_part(piece.name));
  for (const ChecksumEntry& entry : recovery) text += checksum_line(entry.digest, entry.name);
  text += checksum_line(sums.whole_digest, file_part(input_name_));
  const std::optional<std::string> path = platform::host_path(name_);
  // Asked again, because the answer from the start may no longer hold after the whole split. A
  // refusal here sets status 1 and leaves the unfinished list in place; once the new part file
  // exists, a failure ends the process instead.
  std::string refusal = replace_refusal(m, name_);
  if (refusal.empty()) refusal = part_refusal(m, name_);
  if (!refusal.empty() || !path) {
    report_failure(m, "Error in opening " + name_ + ": " + (refusal.empty() ? platform::last_error() : refusal) + "\r\n");
    batch_state(m).status = 1;
    return;
  }
  const std::optional<int> handle = platform::make_part_beside(*path);
  if (!handle) {
    report_failure(m, "Error in opening " + name_ + ": " + platform::last_error() + "\r\n");
    batch_state(m).status = 1;
    return;
  }
  write(m, *handle, text);
  platform::FileIdentity id;
  // The identity is read through the handle, so this has to come before the close.
  const bool known = platform::regular_file_identity(*handle, &id.device, &id.inode);
  // Closing can bring up a write error that was held back, so its result decides whether the new
  // list may replace the old one.
  const bool closed = platform::close_file(*handle);
  // The unfinished list is closed before the finished one takes its place (a host may refuse
  // to replace a file that is open).
  platform::close_file(handle_);
  handle_ = -1;
  if (!closed || !platform::put_temporary_in_place(*path, true, piece_durability(m))) {
    const std::string message = "\r\nError in writing " + name_ + ": " + platform::last_error() + "\r\n";
    platform::remove_temporary();
    fail_process(m, message);
  }
  // The finished list is a new file with an identity of its own, so the guard needs it besides the
  // one that start entered.
  if (known) {
    m.io->written->this_run.emplace(id, name_);
    m.io->written->opened_by_script.insert(id);
  }
}

}  // namespace hewcut
