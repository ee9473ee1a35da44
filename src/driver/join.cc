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
#include "interp/machine.h"
#include "io/console.h"
#include "platform/copy.h"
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
    std::map<uint32_t, std::string> numbered_names;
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
    if (pieces_.empty()) {
      const std::string first = numbered(base_, width_, widening_, 1);
      return refuse(first, holds_other_than_file(first) ? "not a regular file" : "No such file or directory"), false;
    }
    for (const auto& [number, name] : numbered_names) {
      if (number > pieces_.size()) after_gap_.push_back(name);
    }
    return true;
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

  void join() {
    const std::optional<int> out = platform::make_temporary_beside(output_path_);
    if (!out) return refuse(output_, platform::last_error());
    bool ok = true;
    std::unique_ptr<uint8_t[]> buffer;
    if (has_list_) buffer.reset(new uint8_t[kBufferSize]);
    platform::Sha256 piece_sum;
    platform::Sha256 whole_sum;
    for (size_t i = 0; ok && i < pieces_.size(); ++i) {
      const std::string& name = pieces_[i].name;
      platform::ReadOnlyFile in;
      const std::optional<std::string> path = platform::host_path(name);
      if (!path || !in.open(*path)) {
        fail(name, platform::last_error());
        ok = false;
        break;
      }
      if (!has_list_) {
        uint64_t copied = 0;
        const platform::CopyFailure failure = platform::copy_to_end(in.handle(), *out, &copied);
        if (failure != platform::CopyFailure::kNone) {
          fail(failure == platform::CopyFailure::kRead ? name : output_, platform::last_error());
          ok = false;
        }
        // Written out while the next piece is read, so that the sync at the end waits for
        // little more than the last piece.
        if (ok) platform::start_writing_out(*out);
        continue;
      }
      // Where every piece begins with the input's header, the first piece's is the whole's, and
      // every later piece's must be the same bytes, which the whole holds once.
      uint64_t header_left = header_size_;
      for (;;) {
        const int64_t n = in.read(buffer.get(), kBufferSize);
        if (n < 0) {
          fail(name, platform::last_error());
          ok = false;
          break;
        }
        if (n == 0) break;
        piece_sum.update(buffer.get(), static_cast<size_t>(n));
        const uint8_t* rows = buffer.get();
        size_t size = static_cast<size_t>(n);
        if (header_left > 0) {
          const size_t part = static_cast<size_t>(std::min<uint64_t>(header_left, size));
          const size_t at = static_cast<size_t>(header_size_ - header_left);
          if (i == 0) {
            header_.append(reinterpret_cast<const char*>(rows), part);
          } else if (header_.compare(at, part, reinterpret_cast<const char*>(rows), part) != 0) {
            break;
          }
          header_left -= part;
          if (i > 0) {
            rows += part;
            size -= part;
          }
        }
        whole_sum.update(rows, size);
        if (!platform::write_file(*out, rows, size)) {
          fail(output_, platform::last_error());
          ok = false;
          break;
        }
      }
      if (ok) platform::start_writing_out(*out);
      if (ok && header_left > 0) {
        platform::remove_temporary();
        refuse(name, "does not begin with the header of " + std::to_string(header_size_) + " bytes that " + list_name_ +
                         " records (" + pieces_[0].name + "'s): nothing was joined");
        ok = false;
      }
      if (ok && piece_sum.finish() != entries_[i].digest) {
        platform::remove_temporary();
        refuse(name, "differs from its line in " + list_name_ + ": nothing was joined");
        ok = false;
      }
    }
    if (ok && has_list_ && whole_sum.finish() != entries_.back().digest) {
      platform::remove_temporary();
      refuse(list_name_, "the pieces joined differ from the whole's line: nothing was joined");
      ok = false;
    }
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
    if (!has_list_) console_notice("", output_, "nothing was verified (there is no " + list_name_ + ")");
    if (!request_.verbose) return;
    const std::string joined = "Joined " + std::to_string(pieces_.size()) + (pieces_.size() == 1 ? " piece" : " pieces") +
                               " into " + output_;
    if (has_list_) {
      console_write_line_out(joined + ": every piece and the whole match " + list_name_);
    } else {
      console_write_line_out(joined + "; nothing was verified (there is no " + list_name_ + ")");
    }
  }

  struct Piece {
    std::string name;
    platform::RegularFile file;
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
};

}  // namespace

void run_join(Machine& m, const JoinRequest& request) { Join(m, request).run(); }

}  // namespace hewcut
