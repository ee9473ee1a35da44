#include "driver/parity.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/batch_state.h"
#include "driver/ending.h"
#include "driver/file_names.h"
#include "interp/errors.h"
#include "interp/machine.h"
#include "io/io_state.h"
#include "io/piece_sums.h"
#include "io/write_guard.h"
#include "platform/erasure.h"
#include "platform/file.h"
#include "platform/names.h"
#include "platform/piece_names.h"
#include "platform/sha256.h"
#include "platform/temporary.h"

namespace hewcut {

namespace {

constexpr char kMagic[8] = {'H', 'E', 'W', 'C', 'U', 'T', 'R', 'P'};
constexpr uint32_t kVersion = 1;
// The code is read back, added to and written again in chunks of this size. (Chunks of 256 KiB
// took as long on the benchmark's P1 and raised the peak by 192 KiB, beyond the memory target of
// one CPU.)
constexpr size_t kChunk = size_t{1} << 16;

void put_number(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t number_at(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

}  // namespace

std::string parity_count_refusal(int made, uint64_t count) {
  if (count <= most_pieces_with(made)) return {};
  return "its " + std::to_string(count) + " pieces and " + std::to_string(made) +
         " recovery pieces are more than the code covers: with --parity=" + std::to_string(made) + ", at most " +
         std::to_string(most_pieces_with(made)) + " pieces (" + std::to_string(kMostCodedPieces) +
         " pieces and recovery pieces together)";
}

std::string recovery_piece_name(const std::string& stem, int index) {
  return stem + "P" + static_cast<char>('0' + index / 10) + static_cast<char>('0' + index % 10);
}

uint8_t recovery_coefficient(int made, int row, int piece) {
  // The Cauchy matrix 1 / (x_row + y_piece) of the points x = row and y = made + piece, which
  // are all different, each column times y_piece.
  const auto y = static_cast<uint8_t>(made + piece);
  return platform::field_product(y, platform::field_inverse(static_cast<uint8_t>(row ^ y)));
}

std::string recovery_header_bytes(const RecoveryHeader& header) {
  std::string bytes(kMagic, sizeof kMagic);
  put_number(&bytes, kVersion, 4);
  put_number(&bytes, static_cast<uint64_t>(header.made), 4);
  put_number(&bytes, static_cast<uint64_t>(header.index), 4);
  put_number(&bytes, header.lengths.size(), 4);
  put_number(&bytes, header.longest, 8);
  for (uint64_t length : header.lengths) put_number(&bytes, length, 8);
  return bytes;
}

std::optional<RecoveryHeader> read_recovery_header(int handle, uint64_t file_size) {
  uint8_t start[32];
  if (file_size < sizeof start || platform::read_file_at(handle, 0, start, sizeof start) != sizeof start) {
    return std::nullopt;
  }
  if (std::memcmp(start, kMagic, sizeof kMagic) != 0 || number_at(start + 8, 4) != kVersion) return std::nullopt;
  RecoveryHeader header;
  const uint64_t made = number_at(start + 12, 4);
  const uint64_t index = number_at(start + 16, 4);
  const uint64_t count = number_at(start + 20, 4);
  header.longest = number_at(start + 24, 8);
  if (made < 1 || made > kMostRecoveryPieces || index < 1 || index > made || count < 1 ||
      count > most_pieces_with(static_cast<int>(made))) {
    return std::nullopt;
  }
  header.made = static_cast<int>(made);
  header.index = static_cast<int>(index);
  std::vector<uint8_t> lengths(8 * count);
  if (platform::read_file_at(handle, 32, lengths.data(), lengths.size()) != static_cast<int64_t>(lengths.size())) {
    return std::nullopt;
  }
  uint64_t longest = 0;
  for (uint64_t i = 0; i < count; ++i) {
    header.lengths.push_back(number_at(lengths.data() + 8 * i, 8));
    longest = std::max(longest, header.lengths.back());
  }
  if (longest != header.longest || file_size - header.size() != header.longest || file_size < header.size()) {
    return std::nullopt;
  }
  return header;
}

std::optional<std::vector<uint8_t>> rebuilding_matrix(int made, int count, const std::vector<int>& lost,
                                                      const std::vector<int>& rows) {
  if (lost.size() != rows.size()) return std::nullopt;
  const auto n = static_cast<size_t>(count);
  // The survivors as the code makes them of the pieces: a row of the identity for each piece
  // that is there, a row of the coefficients for each recovery piece.
  std::vector<uint8_t> code(n * n, 0);
  size_t at = 0;
  for (int piece = 0; piece < count; ++piece) {
    if (std::find(lost.begin(), lost.end(), piece) != lost.end()) continue;
    code[at++ * n + static_cast<size_t>(piece)] = 1;
  }
  for (int row : rows) {
    for (int piece = 0; piece < count; ++piece) code[at * n + static_cast<size_t>(piece)] = recovery_coefficient(made, row, piece);
    ++at;
  }
  std::vector<uint8_t> inverse(n * n);
  if (!platform::invert_matrix(code.data(), inverse.data(), count)) return std::nullopt;
  std::vector<uint8_t> matrix;
  for (int piece : lost) {
    matrix.insert(matrix.end(), inverse.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(piece) * n),
                  inverse.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(piece) + 1) * n));
  }
  return matrix;
}

struct RecoveryPieces::Code {
  std::string name;        // BASE.P01 and on
  std::string path;        // on the host
  std::string refusal;     // why it is not made ("Error in opening ..."); empty when it is
  int handle = -1;         // of its part file
  int slot = -1;           // the part file's (platform::make_part_held)
};

RecoveryPieces::RecoveryPieces(int made, std::optional<uint64_t> expected)
    : made_(made),
      room_(RecoveryHeader{made, 1, 0,
                           std::vector<uint64_t>(std::min(expected.value_or(most_pieces_with(made)), most_pieces_with(made)))}
                .size()) {}

RecoveryPieces::~RecoveryPieces() {
  // A run that failed: its part files go with the temporary file at the run's end.
  for (const Code& code : codes_) {
    if (code.handle >= 0) platform::close_file(code.handle);
  }
}

void RecoveryPieces::piece_opened(Machine& m, size_t count, const std::string& name, const std::string& input_name) {
  flush(m);
  // The run names no piece beyond the code's reach (IoState::PieceNames::most); this keeps
  // the coefficients' points apart should another way open one.
  if (count > most_pieces_with(made_)) {
    fail_run(m, "\r\nNo more than " + std::to_string(most_pieces_with(made_)) + " pieces of " + input_name +
                    " can be made with --parity=" + std::to_string(made_) + "\r\n");
  }
  lengths_.resize(count, 0);
  column_.resize(static_cast<size_t>(made_));
  for (int row = 0; row < made_; ++row) {
    column_[static_cast<size_t>(row)] = recovery_coefficient(made_, row, static_cast<int>(count - 1));
  }
  if (count != 1) return;
  const std::optional<platform::PieceNameParts> parts = platform::split_piece_name(name);
  if (!parts) return;
  for (int index = 1; index <= made_; ++index) {
    Code code;
    code.name = recovery_piece_name(parts->stem, index);
    std::string refusal = replace_refusal(m, code.name);
    if (refusal.empty()) refusal = part_refusal(m, code.name);
    const std::optional<std::string> path = platform::host_path(code.name);
    const std::optional<int> handle = refusal.empty() && path ? platform::make_part_held(*path, &code.slot) : std::nullopt;
    if (handle) {
      code.path = *path;
      code.handle = *handle;
    } else {
      code.refusal = "Error in opening " + code.name + ": " + (refusal.empty() ? platform::last_error() : refusal) + "\r\n";
    }
    codes_.push_back(std::move(code));
  }
  buffer_ = std::make_unique<uint8_t[]>(kChunk);
}

void follow_pieces(Machine& m, const std::shared_ptr<RecoveryPieces>& recovery, PieceSums& sums,
                   const std::string& input_name) {
  PieceSums* told = &sums;
  sums.piece_opened = [recovery, told, input_name](Machine& machine, size_t count) {
    recovery->piece_opened(machine, count, told->pieces.back().name, input_name);
  };
  Machine* machine = &m;
  sums.bytes_written = [recovery, machine](const void* data, size_t size) { recovery->add(*machine, data, size); };
}

void RecoveryPieces::add(Machine& m, const void* data, size_t size) {
  if (lengths_.empty()) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // Large writes go into the code as they come, small ones once a chunk of them is gathered.
    if (pending_size_ == 0 && size >= kChunk / 4) {
      const size_t part = std::min(size, kChunk);
      multiply_in(m, lengths_.back(), bytes, part);
      lengths_.back() += part;
      bytes += part;
      size -= part;
      continue;
    }
    if (!pending_) pending_ = std::make_unique<uint8_t[]>(kChunk);
    const size_t part = std::min(size, kChunk - pending_size_);
    std::memcpy(pending_.get() + pending_size_, bytes, part);
    pending_size_ += part;
    bytes += part;
    size -= part;
    if (pending_size_ == kChunk) flush(m);
  }
}

void RecoveryPieces::flush(Machine& m) {
  if (pending_size_ == 0) return;
  const size_t size = pending_size_;
  pending_size_ = 0;
  multiply_in(m, lengths_.back(), pending_.get(), size);
  lengths_.back() += size;
}

void RecoveryPieces::fail_writing(Machine& m, const Code& code) {
  const std::string message = "\r\nError in writing " + code.name + ": " + platform::last_error() + "\r\n";
  // The piece being written is not complete: the way out must not put it in place.
  abandon_unfinished_piece(m);
  platform::remove_temporary();
  fail_process(m, message);
}

void RecoveryPieces::multiply_in(Machine& m, uint64_t offset, const uint8_t* data, size_t size) {
  // What the earlier pieces made of this span; beyond it the code is zero so far.
  const size_t made_before = offset < code_length_ ? static_cast<size_t>(std::min<uint64_t>(size, code_length_ - offset)) : 0;
  for (size_t row = 0; row < codes_.size(); ++row) {
    const Code& code = codes_[row];
    if (code.handle < 0) continue;
    const uint8_t coefficient = column_[row];
    const uint8_t* result = data;
    if (made_before > 0 || coefficient != 1) {
      uint8_t* chunk = buffer_.get();
      if (made_before > 0 && !platform::read_whole_at(code.handle, room_ + offset, chunk, made_before)) fail_writing(m, code);
      std::memset(chunk + made_before, 0, size - made_before);
      platform::add_multiples(&coefficient, 1, data, size, &chunk);
      result = chunk;
    }
    if (!platform::write_file_at(code.handle, room_ + offset, result, size)) fail_writing(m, code);
  }
  code_length_ = std::max(code_length_, offset + size);
}

std::vector<ChecksumEntry> RecoveryPieces::write(Machine& m, const PieceSums& sums) {
  flush(m);
  std::vector<ChecksumEntry> entries;
  RecoveryHeader header;
  header.made = made_;
  header.lengths = lengths_;
  header.lengths.resize(sums.pieces.size(), 0);
  for (uint64_t length : header.lengths) header.longest = std::max(header.longest, length);
  for (size_t row = 0; row < codes_.size(); ++row) {
    Code& code = codes_[row];
    header.index = static_cast<int>(row) + 1;
    std::string refusal = code.refusal;
    if (refusal.empty()) {
      // The header takes its room: the code moves where the count of pieces was not known.
      const std::string start = recovery_header_bytes(header);
      if ((start.size() != room_ && !platform::move_within_file(code.handle, room_, start.size(), code_length_, buffer_.get(), kChunk)) ||
          (start.size() < room_ && !platform::cut_file(code.handle, start.size() + code_length_)) ||
          !platform::write_file_at(code.handle, 0, start.data(), start.size())) {
        fail_writing(m, code);
      }
      // Its digest, of the file as it is now.
      platform::Sha256 digest;
      for (uint64_t done = 0; done < start.size() + code_length_;) {
        const auto part = static_cast<size_t>(std::min<uint64_t>(kChunk, start.size() + code_length_ - done));
        if (!platform::read_whole_at(code.handle, done, buffer_.get(), part)) fail_writing(m, code);
        digest.update(buffer_.get(), part);
        done += part;
      }
      platform::FileIdentity id;
      const bool known = platform::regular_file_identity(code.handle, &id.device, &id.inode);
      const bool synced = !m.io->sync_pieces || platform::sync_file(code.handle);
      const bool closed = platform::close_file(code.handle);
      code.handle = -1;
      if (!synced || !closed) fail_writing(m, code);
      // Its name is looked at again: what took it meanwhile is not replaced either.
      refusal = replace_refusal(m, code.name);
      if (refusal.empty()) {
        if (!platform::take_part_ahead(code.slot) || !platform::put_temporary_in_place(code.path, true, piece_durability(m))) {
          fail_writing(m, code);
        }
        // A file of this run, which a later input of the batch may not write and which is no
        // earlier split's leftover; not one the script opened, as it is no piece of a series.
        if (known) m.io->written->this_run.emplace(id, code.name);
        entries.push_back({digest.finish(), file_part(code.name)});
        continue;
      }
      platform::remove_part_ahead(code.slot);
      refusal = "Error in opening " + code.name + ": " + refusal + "\r\n";
    }
    report_failure(m, refusal);
    batch_state(m).status = 1;
  }
  codes_.clear();
  return entries;
}

}  // namespace hewcut
