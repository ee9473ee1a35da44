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
// The code bytes are kept in chunks of this size, made as the longest piece reaches them, so
// that a piece longer than the ones before costs no copy of what they made. (Chunks of 16 MiB,
// with less of the allocator's bookkeeping, made the split 1.07 times as long here.)
constexpr size_t kChunk = size_t{1} << 20;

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

struct RecoveryPieces::Chunks {
  // Zeroed by the allocator, which takes chunks of this size fresh from the host, already
  // zero, rather than filling them itself.
  struct Free {
    void operator()(uint8_t* chunk) const { std::free(chunk); }
  };
  using Chunk = std::unique_ptr<uint8_t, Free>;
  // For each recovery piece, its chunks in order.
  std::vector<std::vector<Chunk>> rows;
};

RecoveryPieces::RecoveryPieces(int made) : made_(made), chunks_(std::make_unique<Chunks>()) {
  chunks_->rows.resize(static_cast<size_t>(made));
}

RecoveryPieces::~RecoveryPieces() = default;

void RecoveryPieces::piece_opened(Machine& m, size_t count, const std::string& input_name) {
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
}

void follow_pieces(const std::shared_ptr<RecoveryPieces>& recovery, PieceSums& sums, const std::string& input_name) {
  sums.piece_opened = [recovery, input_name](Machine& m, size_t count) { recovery->piece_opened(m, count, input_name); };
  sums.bytes_written = [recovery](const void* data, size_t size) { recovery->add(data, size); };
}

void RecoveryPieces::add(const void* data, size_t size) {
  if (lengths_.empty()) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t& offset = lengths_.back();
  std::vector<uint8_t*> outputs(static_cast<size_t>(made_));
  while (size > 0) {
    const auto chunk = static_cast<size_t>(offset / kChunk);
    const auto within = static_cast<size_t>(offset % kChunk);
    const size_t part = std::min(size, kChunk - within);
    for (size_t row = 0; row < outputs.size(); ++row) {
      auto& chunks = chunks_->rows[row];
      while (chunks.size() <= chunk) {
        auto* zeroes = static_cast<uint8_t*>(std::calloc(kChunk, 1));
        if (zeroes == nullptr) throw std::bad_alloc();
        chunks.emplace_back(zeroes);
      }
      outputs[row] = chunks[chunk].get() + within;
    }
    platform::add_multiples(column_.data(), made_, bytes, part, outputs.data());
    bytes += part;
    size -= part;
    offset += part;
  }
}

std::vector<ChecksumEntry> RecoveryPieces::write(Machine& m, const PieceSums& sums) {
  std::vector<ChecksumEntry> entries;
  const std::optional<platform::PieceNameParts> parts =
      sums.pieces.empty() ? std::nullopt : platform::split_piece_name(sums.pieces.front().name);
  if (!parts) return entries;
  RecoveryHeader header;
  header.made = made_;
  header.lengths = lengths_;
  header.lengths.resize(sums.pieces.size(), 0);
  for (uint64_t length : header.lengths) header.longest = std::max(header.longest, length);
  for (int index = 1; index <= made_; ++index) {
    header.index = index;
    const std::string name = recovery_piece_name(parts->stem, index);
    std::string refusal = replace_refusal(m, name);
    if (refusal.empty()) refusal = part_refusal(m, name);
    const std::optional<std::string> path = platform::host_path(name);
    const std::optional<int> handle = refusal.empty() && path ? platform::make_part_beside(*path) : std::nullopt;
    if (!handle) {
      report_failure(m, "Error in opening " + name + ": " + (refusal.empty() ? platform::last_error() : refusal) + "\r\n");
      batch_state(m).status = 1;
      continue;
    }
    platform::Sha256 digest;
    auto put = [&](const void* data, size_t size) {
      digest.update(data, size);
      if (platform::write_file(*handle, data, size)) return;
      const std::string message = "\r\nError in writing " + name + ": " + platform::last_error() + "\r\n";
      platform::close_file(*handle);
      platform::remove_temporary();
      fail_process(m, message);
    };
    const std::string start = recovery_header_bytes(header);
    put(start.data(), start.size());
    const auto& chunks = chunks_->rows[static_cast<size_t>(index - 1)];
    for (uint64_t done = 0; done < header.longest;) {
      const auto part = static_cast<size_t>(std::min<uint64_t>(kChunk, header.longest - done));
      put(chunks[static_cast<size_t>(done / kChunk)].get(), part);
      done += part;
    }
    platform::FileIdentity id;
    const bool known = platform::regular_file_identity(*handle, &id.device, &id.inode);
    const bool synced = !m.io->sync_pieces || platform::sync_file(*handle);
    const bool closed = platform::close_file(*handle);
    if (!synced || !closed || !platform::put_temporary_in_place(*path, true, piece_durability(m))) {
      const std::string message = "\r\nError in writing " + name + ": " + platform::last_error() + "\r\n";
      platform::remove_temporary();
      fail_process(m, message);
    }
    // A file of this run, which a later input of the batch may not write and which is no
    // earlier split's leftover; not one the script opened, as it is no piece of a series.
    if (known) m.io->written->this_run.emplace(id, name);
    entries.push_back({digest.finish(), file_part(name)});
  }
  chunks_->rows.clear();
  return entries;
}

}  // namespace hewcut
