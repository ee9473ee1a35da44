#include "pcode/image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "interp/errors.h"
#include "interp/machine.h"
#include "registers/fields.h"
#include "interp/operands.h"

namespace hewcut {

std::vector<uint8_t> build_image(std::span<const uint8_t> code, const std::array<int32_t, 256>& label_offsets) {
  std::vector<uint8_t> image;
  image.reserve(code.size() + 2048);
  image.push_back(0xFF);
  auto put_number = [&image](long long value) {
    std::string text = std::to_string(value) + ":";
    image.insert(image.end(), text.begin(), text.end());
  };
  put_number(static_cast<long long>(code.size()));
  image.insert(image.end(), code.begin(), code.end());
  for (int32_t offset : label_offsets) put_number(offset);
  return image;
}

namespace {

// A signed decimal number (leading white space and a sign allowed) followed by ':'. It is read
// as quoted numbers are; unlike them it must have a digit, and more than 9 digits (far beyond
// any offset the code buffer can hold, and where the 32-bit reading would wrap) are damage.
bool read_number(std::span<const uint8_t> bytes, size_t& at, int64_t& value) {
  std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + at, bytes.size() - at);
  SignedDecimal number = scan_signed_decimal(rest);
  if (number.digits == 0 || number.digits > 9) return false;
  at += number.length;
  if (at >= bytes.size() || bytes[at] != ':') return false;
  ++at;
  value = number.value;
  return true;
}

}  // namespace

ImageStatus read_image(std::span<const uint8_t> bytes, StoredImage* out) {
  if (bytes.empty() || bytes[0] != 0xFF) return ImageStatus::kNoMarker;
  size_t at = 1;
  int64_t length = 0;
  if (!read_number(bytes, at, length)) return ImageStatus::kDamaged;
  // The code, the byte after it and at least one byte of field pool must fit.
  if (length < 0 || length > kCodeBufferSize - 2) return ImageStatus::kDamaged;
  if (bytes.size() - at < static_cast<size_t>(length)) return ImageStatus::kDamaged;
  out->code.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(length)));
  at += static_cast<size_t>(length);
  for (int32_t& label : out->label_offsets) {
    int64_t offset = 0;
    if (!read_number(bytes, at, offset)) return ImageStatus::kDamaged;
    if (offset >= length) return ImageStatus::kDamaged;
    label = static_cast<int32_t>(offset);
  }
  return ImageStatus::kLoaded;
}

ImageStatus parse_image(std::span<const uint8_t> bytes, Machine& m) {
  settle_block_view(m);
  reset_process_state(m);
  m.code_length = 0;
  StoredImage image;
  const ImageStatus status = read_image(bytes, &image);
  if (status != ImageStatus::kLoaded) return status;
  const size_t length = image.code.size();
  std::copy(image.code.begin(), image.code.end(), m.code_buffer.begin());
  for (size_t i = 0; i < image.label_offsets.size(); ++i) {
    m.labels[i] = image.label_offsets[i] < 0 ? kNoPosition : static_cast<Position>(image.label_offsets[i]);
  }
  m.code_length = static_cast<int32_t>(length);
  m.code_buffer[length] = 0;      // the byte between code and pool
  m.code_buffer[length + 1] = 0;  // first byte of the field pool
  m.field_count = 0;
  m.loaded = true;
  return ImageStatus::kLoaded;
}

void load_image(std::span<const uint8_t> bytes, Machine& m, std::string_view file) {
  switch (parse_image(bytes, m)) {
    case ImageStatus::kLoaded: return;
    case ImageStatus::kNoMarker: fail_process(m, "Unable to load p-code\n", file);
    case ImageStatus::kDamaged: fail_damaged_image(m, file);
  }
}

void fail_damaged_image(Machine& m, std::string_view file) {
  fail_process(m, "\r\nError reading pseudo-compiled code\r\n", file);
}

}  // namespace hewcut
