// Spans copied by the pool's threads: each lands at the start of its own file, several at once,
// a span past the input's end stops there, and a file that takes no writes fails its copy with
// the reason; neither handle's position moves.
#include "platform/span_copies.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/harness.h"

namespace hewcut::platform {
namespace {

using testing::pattern_bytes;
using testing::TempDir;

TEST(SpanCopies, EachSpanLandsWholeInItsOwnFile) {
  const std::string bytes = pattern_bytes(3000000, 4);
  TempDir dir;
  dir.write("in", bytes);
  const int in = ::open(dir.file("in").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  ASSERT_EQ(::lseek(in, 11, SEEK_SET), 11);
  const struct {
    const char* reason;
    int64_t from;
    uint64_t size;
    uint64_t copied;
  } spans[] = {
      {"at another place in its pages than the file's start (through a pipe)", 1000, 1500000, 1500000},
      {"on a page (by reference where the file system copies so)", 8192, 700000, 700000},
      {"past the end of the input: as far as it goes", 2900000, 500000, 100000},
      {"nothing", 5, 0, 0},
  };
  std::vector<int> outs;
  std::vector<std::shared_ptr<SpanCopy>> copies;
  for (size_t i = 0; i < std::size(spans); ++i) {
    outs.push_back(::open(dir.file("out" + std::to_string(i)).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    ASSERT_GE(outs.back(), 0);
    copies.push_back(start_span_copy(in, spans[i].from, outs.back(), spans[i].size, 3));
    ASSERT_TRUE(copies.back() != nullptr);
  }
  for (size_t i = 0; i < std::size(spans); ++i) {
    SCOPED_TRACE(spans[i].reason);
    uint64_t copied = 99;
    EXPECT_TRUE(wait_for_span_copy(*copies[i], &copied));
    EXPECT_EQ(copied, spans[i].copied);
    EXPECT_EQ(::lseek(outs[i], 0, SEEK_CUR), 0) << "the file's position moved";
    ::close(outs[i]);
    EXPECT_TRUE(dir.read("out" + std::to_string(i)) ==
                bytes.substr(static_cast<size_t>(spans[i].from), static_cast<size_t>(spans[i].copied)));
  }
  EXPECT_EQ(::lseek(in, 0, SEEK_CUR), 11) << "the input's position moved";
  ::close(in);
}

// What a thread looks for once it has copied a span, read back from the input: none of a set's
// bytes, and the span's lines as a tally takes them in one go; nothing of its lines where a
// byte of the set is there.
TEST(SpanCopies, TheThreadLooksThroughWhatItCopied) {
  std::string bytes;
  for (int i = 0; bytes.size() < 400000; ++i) bytes += std::string(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 20)) + "\r\n";
  bytes.replace(300001, 1, "#");
  TempDir dir;
  dir.write("in", bytes);
  const int in = ::open(dir.file("in").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  SpanLook look;
  look.set.count = 2;
  look.set.value[0] = '#';
  look.set.value[1] = 0;
  look.lines = true;
  look.cr_ends_lines = true;
  look.longest = 100;
  const struct {
    const char* reason;
    int64_t from;
    uint64_t size;
    bool none_of_set;
  } spans[] = {
      {"lines of many lengths, none of the set", 1000, 250000, true},
      {"the same lines with a byte of the set", 100000, 250000, false},
  };
  for (const auto& span : spans) {
    SCOPED_TRACE(span.reason);
    const int out = ::open(dir.file("out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    const std::shared_ptr<SpanCopy> copy = start_span_copy(in, span.from, out, span.size, 2, &look);
    uint64_t copied = 0;
    SpanFindings found;
    EXPECT_TRUE(wait_for_span_copy(*copy, &copied, &found));
    ::close(out);
    EXPECT_EQ(copied, span.size);
    EXPECT_EQ(found.none_of_set, span.none_of_set);
    EXPECT_EQ(found.lines.has_value(), span.none_of_set);
    if (!found.lines) continue;
    const std::string part = bytes.substr(static_cast<size_t>(span.from), static_cast<size_t>(span.size));
    LineTally tally(true, 100);
    tally.take(reinterpret_cast<const uint8_t*>(part.data()), part.size());
    SpanLines want;
    ASSERT_TRUE(tally.finish(
        [&part](uint64_t at, uint8_t* into, size_t size) { return part.copy(reinterpret_cast<char*>(into), size, at) == size; },
        &want));
    EXPECT_EQ(found.lines->ends, want.ends);
    EXPECT_EQ(found.lines->cr_ends, want.ends);
    EXPECT_EQ(found.lines->last_from, want.last_from);
    EXPECT_FALSE(found.lines->too_long) << "lines of up to 96 bytes";
    EXPECT_EQ(found.lines->cover.size(), 97u);
    EXPECT_TRUE(found.lines->cover == want.cover);
  }
  ::close(in);
}

// A count of a pattern's occurrences by strides: each counted in the stride it starts in,
// across a stride's end too, the last stride short, against a count through the whole bytes.
TEST(SpanCopies, OccurrencesAreCountedWhereTheyStart) {
  std::string bytes = pattern_bytes(200000, 6);
  for (size_t at = 0; at < bytes.size(); at += 997) bytes.replace(at, 4, "MARK");
  bytes.replace(65535, 4, "MARK");  // across the first stride's end
  for (size_t at = 3; at < bytes.size(); at += 81) bytes[at] = '\n';
  TempDir dir;
  dir.write("in", bytes);
  const int in = ::open(dir.file("in").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  for (const std::string pattern : {"\n", "MARK"}) {
    for (const int64_t from : {int64_t{0}, int64_t{1234}}) {
      SCOPED_TRACE(pattern + " from " + std::to_string(from));
      const uint64_t size = bytes.size() - static_cast<uint64_t>(from) - 5000;
      const std::shared_ptr<SpanCopy> count = start_span_count(in, from, size, pattern, 65536, 3);
      ASSERT_TRUE(count != nullptr);
      std::vector<uint32_t> counts;
      ASSERT_TRUE(wait_for_span_count(*count, &counts));
      std::vector<uint32_t> want((size + 65535) / 65536, 0);
      for (size_t at = bytes.find(pattern, static_cast<size_t>(from)); at != std::string::npos && at < from + size;
           at = bytes.find(pattern, at + pattern.size())) {
        ++want[(at - static_cast<size_t>(from)) / 65536];
      }
      EXPECT_EQ(counts, want);
    }
  }
  ::close(in);
}

TEST(SpanCopies, AFileThatTakesNoWritesFailsItsCopy) {
  TempDir dir;
  dir.write("in", pattern_bytes(100000, 5));
  dir.write("out", "");
  const int in = ::open(dir.file("in").c_str(), O_RDONLY);
  const int out = ::open(dir.file("out").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  for (const int64_t from : {int64_t{0}, int64_t{100}}) {
    const std::shared_ptr<SpanCopy> copy = start_span_copy(in, from, out, 50000, 2);
    uint64_t copied = 0;
    EXPECT_FALSE(wait_for_span_copy(*copy, &copied)) << "from " << from;
    EXPECT_EQ(copied, 0u);
    EXPECT_FALSE(last_error().empty());
  }
  ::close(in);
  ::close(out);
  EXPECT_EQ(dir.read("out"), "");
}

}  // namespace
}  // namespace hewcut::platform
