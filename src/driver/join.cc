#include "driver/join.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "driver/batch_state.h"
#include "driver/checksum_list.h"
#include "driver/file_names.h"
#include "driver/parity.h"
#include "interp/machine.h"
#include "io/console.h"
#include "platform/copy.h"
#include "platform/erasure.h"
#include "platform/file.h"
#include "platform/name_parts.h"
#include "platform/names.h"
#include "platform/piece_names.h"
#include "platform/read_only_file.h"
#include "platform/sha256.h"
#include "platform/temporary.h"

namespace hewcut {

namespace {

constexpr size_t kBufferSize = size_t{1} << 18;

// Piece `number` of the pieces of `base` whose numbers have `width` digits, as a message names
// it: in that width, or as a widening name where the pieces have them (or the width has no
// name for it).
std::string numbered(const std::string& base, int width, bool widening, size_t number) {
  const uint32_t n = static_cast<uint32_t>(number);
  std::optional<std::string> digits = platform::piece_digits({width, widening && width == 3}, n);
  if (!digits) digits = platform::piece_digits({3, true}, n);
  return base + digits.value_or(std::to_string(number));
}

// What a name is on disk: nothing, a regular file (and which), or something else.
struct Found {
  bool exists = false;
  std::optional<platform::RegularFile> file;
};
Found find(const std::string& name) { return {platform::names_something(name), platform::regular_file(name)}; }

class Join {
 public:
  Join(Machine& m, const JoinRequest& request) : m_(m), request_(request) {}

  void run() {
    const std::optional<platform::PieceNameParts> parts = platform::split_piece_name(request_.piece);
    if (!parts) return refuse(request_.piece, "no piece's name: a piece's name ends in its number (BIG.001)");
    list_name_ = *checksum_list_name(request_.piece);
    base_ = parts->stem;
    width_ = static_cast<int>(parts->digits.size());
    if (!find_pieces()) return;
    const Found list_file = find(list_name_);
    if (list_file.exists && !list_file.file) return refuse(list_name_, "not a regular file");
    if (list_file.file && !read_list()) return;
    if (!list_file.file && !no_part_left()) return;
    if (has_list_ && !recovery_entries_.empty()) check_recovery_pieces();
    if (!check_pieces_against_list()) return;
    if (!choose_output()) return;
    join();
    platform::forget_directories();
  }

 private:
  // The join's one failure: its plain line on standard error, and the status 1.
  void refuse(const std::string& name, const std::string& reason) {
    console_write_failure(name, reason);
    batch_state(m_).status = 1;
  }

  // The pieces from 1 up to the first number that is not there, found in one listing of their
  // directory (a name that differs in case is the same piece on this platform): the names of
  // the base whose digits name a piece in the family of the given piece's width.
  bool find_pieces() {
    std::map<uint32_t, std::string>& numbered_names = numbered_names_;
    const std::string directory = directory_part(base_);
    const std::string base_file = file_part(base_);
    for (const std::string& name : platform::find_files(base_ + "*", true)) {
      // The pattern's * and ? may be the base's own characters: only the base itself counts.
      if (name.size() <= base_file.size() || !platform::same_ignoring_case(name.substr(0, base_file.size()), base_file)) {
        continue;
      }
      const std::optional<uint32_t> number = platform::piece_number(name.substr(base_file.size()), width_);
      if (!number) continue;
      if (name.size() - base_file.size() > static_cast<size_t>(width_)) widening_ = true;
      const auto [at, added] = numbered_names.emplace(*number, directory + name);
      if (!added) {
        return refuse(directory + name, "piece " + std::to_string(*number) + " as " + at->second +
                                            " is too: remove the one that is not of this split"),
               false;
      }
    }
    for (uint32_t n = 1;; ++n) {
      const auto at = numbered_names.find(n);
      if (at == numbered_names.end()) break;
      const std::optional<platform::RegularFile> file = platform::regular_file(at->second);
      if (!file) return refuse(at->second, "not a regular file"), false;
      pieces_.push_back({at->second, *file});
    }
    // The first piece may be missing where the list names recovery pieces that rebuild it:
    // that is known once the list is read.
    if (pieces_.empty() && !platform::regular_file(list_name_)) return refuse_no_first_piece();
    for (const auto& [number, name] : numbered_names) {
      if (number > pieces_.size()) after_gap_.push_back(name);
    }
    return true;
  }

  bool refuse_no_first_piece() {
    const std::string first = numbered(base_, width_, widening_, 1);
    return refuse(first, holds_other_than_file(first) ? "not a regular file" : "No such file or directory"), false;
  }

  // Without a list: a part file beside the pieces, of a piece of theirs or of their list, is
  // one that a split was writing when it was killed, so the pieces are not all there.
  bool no_part_left() {
    const std::string directory = directory_part(base_);
    const std::vector<std::string> parts = platform::part_files_of(directory, file_part(base_), width_);
    if (parts.empty()) return true;
    return refuse(directory + parts.front(), "a piece left unfinished: the split into " +
                                                 numbered(base_, width_, widening_, 1) + " and on did not finish"),
           false;
  }

  bool read_list() {
    std::string text;
    switch (read_list_file(list_name_, &text, &list_identity_)) {
      case ListRead::kRead:
        break;
      case ListRead::kCannotOpen:
        return refuse(list_name_, platform::last_error()), false;
      case ListRead::kFailed:
        return fail(list_name_, platform::last_error()), false;
      case ListRead::kTooLong:
        return refuse(list_name_, "no checksum list"), false;
    }
    size_t line_number = 0;
    std::optional<UnfinishedMark> unfinished;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + at, end - at);
      at = end + 1;
      ++line_number;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line_number == 1 && (unfinished = parse_unfinished_line(line))) continue;
      if (line_number == 1 && (header_size_ = parse_header_line(line).value_or(0)) > 0) continue;
      std::optional<ChecksumEntry> entry = parse_checksum_line(line);
      // The list of a split that did not finish may end in a line that a crash cut short.
      if (!entry && unfinished) break;
      if (!entry) {
        return refuse(list_name_, "line " + std::to_string(line_number) + ": not a line of a checksum list"), false;
      }
      entries_.push_back(std::move(*entry));
    }
    if (unfinished) {
      const size_t complete = entries_.size();
      return refuse(list_name_, "the split of " + unfinished->input + " did not finish: " + std::to_string(complete) +
                                    (complete == 1 ? " piece is complete" : " pieces are complete")),
             false;
    }
    // The recovery pieces' lines (--parity) come before the whole's; they are no pieces.
    const std::string stem_file = file_part(base_);
    for (size_t i = 0; i + 1 < entries_.size();) {
      const std::string& name = entries_[i].name;
      const std::optional<int> index = name.size() > stem_file.size() && name.compare(0, stem_file.size(), stem_file) == 0
                                           ? recovery_index(name.substr(stem_file.size()))
                                           : std::nullopt;
      if (!index || name[stem_file.size()] != 'P') {
        ++i;
        continue;
      }
      recovery_entries_.push_back(std::move(entries_[i]));
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (entries_.size() < 2) return refuse(list_name_, "names no piece and no whole"), false;
    // The pieces' lines follow the header's.
    if (header_size_ > 0) ++first_entry_line_;
    // The whole is named beside the list, as a split writes it: a list that names another
    // place does not choose where the join writes.
    const std::string& whole = entries_.back().name;
    if (file_part(whole) != whole || whole == "." || whole == "..") {
      return refuse(list_name_, "line " + std::to_string(entries_.size() - 1 + first_entry_line_) + ": the whole's name " + whole +
                                    " is not a file's name in the list's directory"),
             false;
    }
    // The pieces' lines, in order, then the whole's: each names the piece of its number as
    // the listing found it, or as it would be spelled where none was found.
    const std::string base_file = file_part(base_);
    for (size_t i = 0; i + 1 < entries_.size(); ++i) {
      const std::string expected = i < pieces_.size() ? base_file + file_part(pieces_[i].name).substr(base_file.size())
                                                      : numbered(base_file, width_, widening_, i + 1);
      if (entries_[i].name != expected) {
        return refuse(list_name_, "line " + std::to_string(i + first_entry_line_) + ": names " + entries_[i].name + " where " +
                                      expected + " belongs"),
               false;
      }
    }
    has_list_ = true;
    return true;
  }

  // Whether the directory holds something under this name in any case (a FIFO, a directory, a
  // device, a link) where the listing of pieces, which holds regular files only, found none.
  static bool holds_other_than_file(const std::string& name) {
    const std::string file = file_part(name);
    for (const platform::DirectoryEntry& e : platform::directory_entries(directory_part(name))) {
      if (platform::same_ignoring_case(e.name, file)) return true;
    }
    return false;
  }

  // The first piece after the last one found, and why it ends the pieces: missing, or not a
  // file (no gap, then, but a piece that cannot be read as one).
  std::pair<std::string, std::string> missing_piece() const {
    const std::string next = numbered(base_, width_, widening_, pieces_.size() + 1);
    return {next, holds_other_than_file(next) ? "not a regular file" : "missing"};
  }

  // With a list, the pieces must be the ones it names; without, no piece may come after a gap.
  bool check_pieces_against_list() {
    if (!has_list_) {
      if (after_gap_.empty()) return true;
      const auto [name, why] = missing_piece();
      refuse(name, why + ", and " + after_gap_.front() + " comes after it");
      return false;
    }
    const size_t listed = entries_.size() - 1;
    if (!recovery_entries_.empty()) return take_listed_pieces(listed);
    if (pieces_.empty()) return refuse_no_first_piece();
    std::vector<std::string> after = after_gap_;
    std::pair<std::string, std::string> failure;
    if (pieces_.size() < listed) {
      failure = missing_piece();
    } else if (pieces_.size() > listed) {
      failure = {pieces_[listed].name, "not in " + list_name_};
    } else if (!after.empty()) {
      failure = {after.front(), "not in " + list_name_ + ", after a gap"};
      after.erase(after.begin());
    } else {
      return true;
    }
    for (const std::string& name : after) failure.second += "; " + name + " comes after the gap";
    refuse(failure.first, failure.second);
    return false;
  }

  bool choose_output() {
    if (request_.output) {
      output_ = *request_.output;
    } else if (has_list_) {
      output_ = directory_part(list_name_) + entries_.back().name;
    } else {
      return refuse(request_.piece, "no " + list_name_ + " records the whole's name: name the output (hewcut --join " +
                                        request_.piece + " OUTPUT)"),
             false;
    }
    const std::optional<std::string> path = platform::host_path(output_);
    if (!path) {
      // No host path: a device that this host does not have (PRN, AUX), or a drive not set.
      const char* why = platform::is_device_name(output_) ? "it names a device, not a file" : "its drive is not set";
      return refuse(output_, why), false;
    }
    output_path_ = *path;
    const Found found = find(output_);
    if (!found.exists) return true;
    if (!found.file) return refuse(output_, "not a regular file: it is not replaced"), false;
    for (const Piece& piece : pieces_) {
      if (piece.file.identity == found.file->identity) return refuse(output_, "it is " + piece.name + ", one of the pieces"), false;
    }
    if (has_list_ && list_identity_ == found.file->identity) return refuse(output_, "it is the checksum list"), false;
    if (!request_.force) return refuse(output_, "File exists (--force replaces it)"), false;
    return true;
  }

  // A read or write of `name` that failed: the partial output goes.
  void fail(const std::string& name, const std::string& reason) {
    platform::remove_temporary();
    refuse(name, reason);
  }

  // How the copy of one piece into the output went.
  enum class Copied { kWhole, kReadFailed, kWriteFailed };

  // Copies the rest of `in` to the output at its position, through the digests; *count
  // tells how many bytes the piece has. Where every piece begins with the input's header, the
  // first piece's is the whole's (kept in header_), and every later piece's must be the same
  // bytes, which the whole holds once: they are not written again, and *header_whole tells
  // whether the piece began with them (a later piece is compared only once header_ is known).
  Copied copy_hashed(platform::ReadOnlyFile& in, int out, uint8_t* buffer, bool first, platform::Sha256* piece_sum,
                     platform::Sha256* whole_sum, uint64_t* count, bool* header_whole) {
    *count = 0;
    uint64_t header_left = header_size_;
    const bool compare = !first && header_.size() == header_size_;
    for (;;) {
      const int64_t n = in.read(buffer, kBufferSize);
      if (n < 0) return Copied::kReadFailed;
      if (n == 0) break;
      piece_sum->update(buffer, static_cast<size_t>(n));
      *count += static_cast<uint64_t>(n);
      const uint8_t* rows = buffer;
      size_t size = static_cast<size_t>(n);
      if (header_left > 0) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(header_left, size));
        const size_t at = static_cast<size_t>(header_size_ - header_left);
        if (first) {
          header_.append(reinterpret_cast<const char*>(rows), part);
        } else if (compare && header_.compare(at, part, reinterpret_cast<const char*>(rows), part) != 0) {
          *header_whole = false;
          return Copied::kWhole;
        }
        header_left -= part;
        if (!first) {
          rows += part;
          size -= part;
        }
      }
      whole_sum->update(rows, size);
      if (!platform::write_file(out, rows, size)) return Copied::kWriteFailed;
    }
    *header_whole = header_left == 0;
    return Copied::kWhole;
  }

  void join() {
    const std::optional<int> out = platform::make_temporary_beside(output_path_);
    if (!out) return refuse(output_, platform::last_error());
    bool ok = listed_.empty() ? copy_pieces(*out) : copy_and_rebuild(*out);
    // The output's data is on the disk before its name is given to it, and the name after.
    if (ok && !platform::sync_file(*out)) {
      fail(output_, platform::last_error());
      ok = false;
    }
    if (!platform::close_file(*out) && ok) {
      fail(output_, platform::last_error());
      ok = false;
    }
    if (!ok) return platform::remove_temporary();
    if (!platform::put_temporary_in_place(output_path_, request_.force, platform::Durability::kNameSynced)) {
      return refuse(output_, platform::last_error());
    }
    for (size_t i : rebuilt_) console_notice("", listed_[i].name, "rebuilt from the recovery pieces");
    if (!has_list_) console_notice("", output_, "nothing was verified (there is no " + list_name_ + ")");
    if (!request_.verbose) return;
    const size_t count = listed_.empty() ? pieces_.size() : listed_.size();
    const std::string joined = "Joined " + std::to_string(count) + (count == 1 ? " piece" : " pieces") + " into " + output_;
    if (!rebuilt_.empty()) {
      console_write_line_out(joined + ", " + std::to_string(rebuilt_.size()) +
                             " rebuilt from the recovery pieces: every piece and the whole match " + list_name_);
    } else if (has_list_) {
      console_write_line_out(joined + ": every piece and the whole match " + list_name_);
    } else {
      console_write_line_out(joined + "; nothing was verified (there is no " + list_name_ + ")");
    }
  }

  // The pieces one after the other into the output, each checked against its line in the
  // list where there is one, and the whole too.
  bool copy_pieces(int out) {
    std::unique_ptr<uint8_t[]> buffer;
    if (has_list_) buffer.reset(new uint8_t[kBufferSize]);
    platform::Sha256 piece_sum;
    platform::Sha256 whole_sum;
    for (size_t i = 0; i < pieces_.size(); ++i) {
      const std::string& name = pieces_[i].name;
      platform::ReadOnlyFile in;
      const std::optional<std::string> path = platform::host_path(name);
      if (!path || !in.open(*path)) return fail(name, platform::last_error()), false;
      if (!has_list_) {
        uint64_t copied = 0;
        const platform::CopyFailure failure = platform::copy_to_end(in.handle(), out, &copied);
        if (failure != platform::CopyFailure::kNone) {
          return fail(failure == platform::CopyFailure::kRead ? name : output_, platform::last_error()), false;
        }
        // Written out while the next piece is read, so that the sync at the end waits for
        // little more than the last piece.
        platform::start_writing_out(out);
        continue;
      }
      uint64_t count = 0;
      bool header_whole = true;
      switch (copy_hashed(in, out, buffer.get(), i == 0, &piece_sum, &whole_sum, &count, &header_whole)) {
        case Copied::kWhole: break;
        case Copied::kReadFailed: return fail(name, platform::last_error()), false;
        case Copied::kWriteFailed: return fail(output_, platform::last_error()), false;
      }
      platform::start_writing_out(out);
      if (!header_whole) {
        platform::remove_temporary();
        return refuse(name, "does not begin with the header of " + std::to_string(header_size_) + " bytes that " +
                                list_name_ + " records (" + pieces_[0].name + "'s): nothing was joined"),
               false;
      }
      if (piece_sum.finish() != entries_[i].digest) {
        platform::remove_temporary();
        return refuse(name, "differs from its line in " + list_name_ + ": nothing was joined"), false;
      }
    }
    if (has_list_ && whole_sum.finish() != entries_.back().digest) {
      platform::remove_temporary();
      return refuse(list_name_, "the pieces joined differ from the whole's line: nothing was joined"), false;
    }
    return true;
  }

  // The recovery pieces that the list names: each one used only where it is whole (its
  // digest the listed one) and its header is of these pieces; one that is not is said, and
  // the join goes on with the others.
  void check_recovery_pieces() {
    const std::string directory = directory_part(list_name_);
    const size_t listed = entries_.size() - 1;
    for (const ChecksumEntry& entry : recovery_entries_) {
      const std::string name = directory + entry.name;
      const int index = *recovery_index(entry.name.substr(file_part(base_).size()));
      auto file = std::make_unique<platform::ReadOnlyFile>();
      const std::optional<std::string> path = platform::host_path(name);
      if (!platform::regular_file(name) || !path || !file->open(*path)) {
        console_notice("", name, "missing, or not a regular file: it is not used");
        continue;
      }
      platform::Sha256 sum;
      std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferSize]);
      uint64_t size = 0;
      int64_t n = 0;
      while ((n = file->read(buffer.get(), kBufferSize)) > 0) {
        sum.update(buffer.get(), static_cast<size_t>(n));
        size += static_cast<uint64_t>(n);
      }
      if (n < 0 || sum.finish() != entry.digest) {
        console_notice("", name, "differs from its line in " + list_name_ + ": it is not used");
        continue;
      }
      std::optional<RecoveryHeader> header = read_recovery_header(file->handle(), size);
      if (!header || header->index != index || header->lengths.size() != listed ||
          (!recovery_.empty() && (header->made != recovery_.front().header.made ||
                                  header->lengths != recovery_.front().header.lengths))) {
        console_notice("", name, "is no recovery piece of these pieces: it is not used");
        continue;
      }
      recovery_.push_back({name, std::move(file), std::move(*header)});
    }
  }

  // With recovery pieces: the pieces the list names, each there or not; a piece numbered
  // beyond them is refused as without them.
  bool take_listed_pieces(size_t listed) {
    for (const auto& [number, name] : numbered_names_) {
      if (number > listed) return refuse(name, "not in " + list_name_), false;
    }
    pieces_.clear();
    for (size_t i = 1; i <= listed; ++i) {
      const auto at = numbered_names_.find(static_cast<uint32_t>(i));
      Listed piece{at != numbered_names_.end() ? at->second : numbered(base_, width_, widening_, i), std::nullopt};
      piece.file = platform::regular_file(piece.name);
      if (piece.file) pieces_.push_back({piece.name, *piece.file});
      listed_.push_back(std::move(piece));
    }
    return true;
  }

  // The pieces into the output, each at its place by the lengths the recovery pieces record;
  // those that are missing, cannot be read or differ from their lines are rebuilt from the
  // others and the recovery pieces, when no more of them are lost than there are whole
  // recovery pieces. The whole is then read back and checked. Where no recovery piece is
  // whole, no piece may be lost.
  bool copy_and_rebuild(int out) {
    const std::vector<uint64_t>* lengths = recovery_.empty() ? nullptr : &recovery_.front().header.lengths;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferSize]);
    platform::Sha256 whole_sum;
    std::vector<size_t> lost;
    uint64_t offset = 0;
    for (size_t i = 0; i < listed_.size(); ++i) {
      platform::ReadOnlyFile in;
      const std::optional<std::string> path = platform::host_path(listed_[i].name);
      uint64_t count = 0;
      if (!listed_[i].file || !path || !in.open(*path)) {
        lost.push_back(i);
      } else if (!platform::seek_file(out, static_cast<int64_t>(offset))) {
        return fail(output_, platform::last_error()), false;
      } else {
        platform::Sha256 piece_sum;
        bool header_whole = true;
        const Copied copied = copy_hashed(in, out, buffer.get(), i == 0, &piece_sum, &whole_sum, &count, &header_whole);
        if (copied == Copied::kWriteFailed) return fail(output_, platform::last_error()), false;
        if (copied == Copied::kReadFailed || !header_whole || (lengths && count != (*lengths)[i]) ||
            piece_sum.finish() != entries_[i].digest) {
          lost.push_back(i);
        }
        platform::start_writing_out(out);
      }
      // The output holds a later piece's header once, in the first piece.
      offset += output_length(i, lengths ? (*lengths)[i] : count);
    }
    if (lost.size() > recovery_.size()) {
      std::string names;
      for (size_t i : lost) names += (names.empty() ? "" : ", ") + listed_[i].name;
      platform::remove_temporary();
      const size_t whole = recovery_.size();
      const std::string can = whole == 0   ? "no recovery piece is whole"
                              : whole == 1 ? "the 1 whole recovery piece rebuilds 1 piece at most"
                                           : "the " + std::to_string(whole) + " whole recovery pieces rebuild " +
                                                 std::to_string(whole) + " pieces at most";
      return refuse(names, (lost.size() == 1 ? "missing or differs from its line in " : "missing or differ from their lines in ") +
                               list_name_ + ", and " + can + ": nothing was joined"),
             false;
    }
    if (!lost.empty() && !rebuild(out, lost)) return false;
    // A damaged piece longer than its length wrote past its place.
    if (!platform::cut_file(out, offset)) return fail(output_, platform::last_error()), false;
    platform::Sha256 read_back;
    if (!lost.empty()) {
      // The bytes rebuilt went into the middle of the output: the whole is read back in order.
      for (uint64_t at = 0; at < offset;) {
        const int64_t n = platform::read_file_at(out, static_cast<int64_t>(at), buffer.get(),
                                                 static_cast<size_t>(std::min<uint64_t>(kBufferSize, offset - at)));
        if (n <= 0) return fail(output_, n < 0 ? platform::last_error() : "it is shorter than the pieces"), false;
        read_back.update(buffer.get(), static_cast<size_t>(n));
        at += static_cast<uint64_t>(n);
      }
    }
    if ((lost.empty() ? whole_sum : read_back).finish() != entries_.back().digest) {
      platform::remove_temporary();
      return refuse(list_name_, "the pieces joined differ from the whole's line: nothing was joined"), false;
    }
    rebuilt_ = lost;
    return true;
  }

  // How many of a piece's `length` bytes the output holds: a later piece's header is the
  // first piece's, which the output holds once.
  uint64_t output_length(size_t piece, uint64_t length) const {
    return piece == 0 ? length : length - std::min(length, header_size_);
  }

  // Rebuilds the pieces `lost` into their places in the output, a window of every piece at a
  // time, from the pieces that are whole and as many whole recovery pieces, and checks each
  // against its line in the list.
  bool rebuild(int out, const std::vector<size_t>& lost) {
    const RecoveryHeader& header = recovery_.front().header;
    const std::vector<uint64_t>& lengths = header.lengths;
    const int count = static_cast<int>(lengths.size());
    std::vector<int> lost_pieces;
    std::vector<int> rows;
    for (size_t k = 0; k < lost.size(); ++k) {
      lost_pieces.push_back(static_cast<int>(lost[k]));
      rows.push_back(recovery_[k].header.index - 1);
    }
    const std::optional<std::vector<uint8_t>> matrix = rebuilding_matrix(header.made, count, lost_pieces, rows);
    if (!matrix) {
      platform::remove_temporary();
      return refuse(listed_[lost.front()].name, "cannot be rebuilt from the recovery pieces: nothing was joined"), false;
    }
    // The survivors, in the matrix's order: each with its file and where its code bytes begin.
    struct Survivor {
      const std::string* name;
      platform::ReadOnlyFile* file;
      uint64_t start;
      uint64_t length;
    };
    std::vector<std::unique_ptr<platform::ReadOnlyFile>> opened;
    std::vector<Survivor> survivors;
    for (size_t i = 0; i < listed_.size(); ++i) {
      if (std::find(lost.begin(), lost.end(), i) != lost.end()) continue;
      opened.push_back(std::make_unique<platform::ReadOnlyFile>());
      const std::optional<std::string> path = platform::host_path(listed_[i].name);
      if (!path || !opened.back()->open(*path)) return fail(listed_[i].name, platform::last_error()), false;
      survivors.push_back({&listed_[i].name, opened.back().get(), 0, lengths[i]});
    }
    for (size_t k = 0; k < lost.size(); ++k) {
      survivors.push_back({&recovery_[k].name, recovery_[k].file.get(), header.size(), header.longest});
    }
    std::vector<uint64_t> offsets(lengths.size(), 0);
    for (size_t i = 1; i < lengths.size(); ++i) offsets[i] = offsets[i - 1] + output_length(i - 1, lengths[i - 1]);
    // Windows of at most 64 MiB in all, and 1 MiB each.
    const size_t window =
        std::max<size_t>(4096, std::min<size_t>(size_t{1} << 20, (size_t{64} << 20) / (survivors.size() + lost.size())) &
                                   ~size_t{4095});
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    std::vector<const uint8_t*> inputs;
    std::vector<uint8_t*> outputs;
    for (size_t k = 0; k < survivors.size(); ++k) {
      buffers.emplace_back(new uint8_t[window]);
      inputs.push_back(buffers.back().get());
    }
    for (size_t k = 0; k < lost.size(); ++k) {
      buffers.emplace_back(new uint8_t[window]);
      outputs.push_back(buffers.back().get());
    }
    std::vector<platform::Sha256> sums(lost.size());
    for (uint64_t at = 0; at < header.longest; at += window) {
      const auto size = static_cast<size_t>(std::min<uint64_t>(window, header.longest - at));
      for (size_t k = 0; k < survivors.size(); ++k) {
        const Survivor& survivor = survivors[k];
        const auto part = static_cast<size_t>(survivor.length > at ? std::min<uint64_t>(size, survivor.length - at) : 0);
        uint8_t* into = buffers[k].get();
        if (part > 0 && platform::read_file_at(survivor.file->handle(), static_cast<int64_t>(survivor.start + at), into,
                                               part) != static_cast<int64_t>(part)) {
          return fail(*survivor.name, "it changed while the pieces were rebuilt"), false;
        }
        std::fill(into + part, into + size, uint8_t{0});
      }
      platform::combine(matrix->data(), count, static_cast<int>(lost.size()), inputs.data(), size, outputs.data());
      for (size_t k = 0; k < lost.size(); ++k) {
        const uint64_t length = lengths[lost[k]];
        const auto part = static_cast<size_t>(length > at ? std::min<uint64_t>(size, length - at) : 0);
        if (part == 0) continue;
        sums[k].update(outputs[k], part);
        // A later piece's header is not written again.
        const uint64_t skip = length - output_length(lost[k], length);
        const uint64_t from = std::max(at, skip);
        if (from >= at + part) continue;
        if (!platform::seek_file(out, static_cast<int64_t>(offsets[lost[k]] + from - skip)) ||
            !platform::write_file(out, outputs[k] + (from - at), static_cast<size_t>(at + part - from))) {
          return fail(output_, platform::last_error()), false;
        }
      }
    }
    for (size_t k = 0; k < lost.size(); ++k) {
      if (sums[k].finish() != entries_[lost[k]].digest) {
        platform::remove_temporary();
        return refuse(listed_[lost[k]].name, "rebuilt from the recovery pieces, differs from its line in " + list_name_ +
                                                 ": nothing was joined"),
               false;
      }
    }
    return true;
  }

  struct Piece {
    std::string name;
    platform::RegularFile file;
  };
  // A piece the list names, where there are recovery pieces: there or not.
  struct Listed {
    std::string name;
    std::optional<platform::RegularFile> file;
  };
  // A recovery piece that is whole.
  struct Recovery {
    std::string name;
    std::unique_ptr<platform::ReadOnlyFile> file;
    RecoveryHeader header;
  };

  Machine& m_;
  const JoinRequest& request_;
  std::string list_name_;
  std::string base_;  // the pieces' names without their numbers
  int width_ = 3;     // the digits of the given piece's number
  bool widening_ = false;  // some of the pieces found have widening names
  std::vector<Piece> pieces_;
  std::vector<std::string> after_gap_;
  bool has_list_ = false;
  std::vector<ChecksumEntry> entries_;
  size_t first_entry_line_ = 1;  // the line of the list that names the first piece
  uint64_t header_size_ = 0;     // the header that every piece begins with, as the list records
  std::string header_;
  platform::FileIdentity list_identity_;
  std::string output_;
  std::string output_path_;
  std::map<uint32_t, std::string> numbered_names_;  // every piece's name found, by its number
  std::vector<ChecksumEntry> recovery_entries_;      // the list's lines of recovery pieces
  std::vector<Recovery> recovery_;
  std::vector<Listed> listed_;
  std::vector<size_t> rebuilt_;  // indexes in listed_
};

}  // namespace

void run_join(Machine& m, const JoinRequest& request) { Join(m, request).run(); }

}  // namespace hewcut
