#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace hewcut::platform {
namespace {

bool in_set(const ByteSet& set, uint8_t b) {
  if (set.high && b >= 0x80) return true;
  for (int k = 0; k < set.count; ++k) {
    if (set.value[k] == b) return true;
  }
  return false;
}

ByteSet make_set(std::vector<uint8_t> values, bool high) {
  ByteSet set;
  set.count = static_cast<int>(values.size());
  for (size_t k = 0; k < values.size(); ++k) set.value[k] = values[k];
  set.high = high;
  return set;
}

// Every run of 0 to 70 bytes, with a byte of the set at every position (each of the set's
// bytes in turn) and the bytes before it not in the set, at every width: the scan must give
// that position, or the run's length when no byte of it is in the set. The bytes outside the
// set are all the others in turn, so that a byte that differs from one of the set only in bit
// 7 sits in many runs. Each run is a heap block of its own length, so that a read outside it
// shows in the sanitizer build; the bytes after the first hit are of the set, so that a scan
// that skips the hit gives a later position.
TEST(ByteScan, FindsTheFirstByteOfTheSetAtEveryLengthAndPosition) {
  const struct {
    const char* reason;
    std::vector<uint8_t> values;
    bool high;
  } sets[] = {
      {"one value", {'\n'}, false},
      {"two values: a pattern's first byte and the end of a text", {'M', 0}, false},
      {"three values: the vector of four padded with the first", {'\r', '\n', 0x1A}, false},
      {"four values", {0, '\t', '\r', '\n'}, false},
      {"five values: the vector of eight", {0, '\r', '\n', 0x1A, 0xFF}, false},
      {"eight values, bytes from 0x80 on among them", {0, 1, '\r', '\n', 0x1A, 0x7F, 0x80, 0xFE}, false},
      {"one value and every byte from 0x80 on", {'\n'}, true},
      {"eight values and every byte from 0x80 on", {0, '\t', '\n', '\r', 0x1A, ' ', ',', 0x7F}, true},
  };
  std::vector<std::pair<const char*, ScanWidth>> widths{{"bytes", ScanWidth::kBytes}};
  if (widest_scan() >= ScanWidth::kVectors16) widths.push_back({"vectors of 16", ScanWidth::kVectors16});
  if (widest_scan() >= ScanWidth::kVectors32) widths.push_back({"vectors of 32", ScanWidth::kVectors32});
  for (const auto& row : sets) {
    const ByteSet set = make_set(row.values, row.high);
    std::vector<uint8_t> members;
    std::vector<uint8_t> others;
    for (int b = 0; b < 256; ++b) (in_set(set, static_cast<uint8_t>(b)) ? members : others).push_back(static_cast<uint8_t>(b));
    for (const auto& [width_name, width] : widths) {
      const ByteScan scan = byte_scan(set.count, width);
      bool failed = false;
      for (size_t length = 0; length <= 70 && !failed; ++length) {
        // hit == length: no byte of the set in the run.
        for (size_t hit = 0; hit <= length && !failed; ++hit) {
          for (size_t m = 0; m < (hit < length ? members.size() : 1) && !failed; ++m) {
            std::unique_ptr<uint8_t[]> run(new uint8_t[length == 0 ? 1 : length]);
            for (size_t i = 0; i < length; ++i) {
              run[i] = i < hit ? others[(i * 7 + length + m) % others.size()] : members[(i + m) % members.size()];
            }
            if (hit < length) run[hit] = members[m];
            const size_t found = scan(run.get(), length, set);
            if (found != hit) {
              ADD_FAILURE() << row.reason << ", " << width_name << ": a run of " << length << " bytes with byte "
                            << int{hit < length ? members[m] : 0} << " at " << hit << " gave " << found;
              failed = true;
            }
          }
        }
      }
    }
  }
}

// first_of_two is the two-value scan at the widest width; a or b may be the same byte.
TEST(ByteScan, FirstOfTwoFindsEitherByte) {
  const struct {
    const char* reason;
    std::string bytes;
    uint8_t a, b;
    size_t expected;
  } cases[] = {
      {"the first of the two found first", std::string(40, 'x') + "b" + std::string(20, 'x') + "a", 'a', 'b', 40},
      {"the end of the text before the pattern's byte", std::string("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\0a", 40), 'a', 0, 38},
      {"both the same byte", std::string(33, 'x') + "y", 'y', 'y', 33},
      {"neither: the run's length", std::string(70, 'x'), 'a', 'b', 70},
      {"an empty run", "", 'a', 'b', 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_of_two(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.a, c.b), c.expected)
        << c.reason;
  }
}

// Against a count byte by byte: every length up to 70 and every count wanted there (the
// vectors' sixteen bytes, the one that holds the wanted byte, the bytes after the last
// vector); lengths about the stretches counted at once and the counts' lanes filling up, with
// the first, middle, last and one more wanted. count_of counts the same.
TEST(ByteScan, ThroughNthEndsAfterTheWantedOccurrence) {
  std::string bytes;
  for (int i = 0; i < 9000; ++i) bytes += (i * 7 % 5 == 0 || i % 70 == 16 || i % 70 == 17 || i > 4500) ? '\n' : 'x';
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (size_t n : {255, 256, 257, 4079, 4080, 4081, 4096, 8192, 9000}) lengths.push_back(n);
  for (const size_t n : lengths) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    uint64_t total = 0;
    for (size_t i = 0; i < n; ++i) total += p[i] == '\n';
    EXPECT_EQ(count_of(p, n, '\n'), total) << "length " << n;
    std::vector<uint64_t> counts;
    for (uint64_t wanted = 1; wanted <= total + 1; ++wanted) {
      if (n <= 70 || wanted <= 2 || wanted == total / 2 || wanted + 1 >= total) counts.push_back(wanted);
    }
    for (const uint64_t wanted : counts) {
      size_t expected = n;
      uint64_t seen = 0;
      for (size_t i = 0; i < n; ++i) {
        if (p[i] == '\n' && ++seen == wanted) {
          expected = i + 1;
          break;
        }
      }
      uint64_t found = 0;
      EXPECT_EQ(through_nth(p, n, '\n', wanted, &found), expected) << "length " << n << ", wanted " << wanted;
      EXPECT_EQ(found, std::min(wanted, total)) << "length " << n << ", wanted " << wanted;
    }
  }
}

}  // namespace
}  // namespace hewcut::platform
