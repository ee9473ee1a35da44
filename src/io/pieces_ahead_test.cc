// Pieces copied ahead: the statements' own copies and writes decide every byte of a piece
// taken from the threads, whatever the threads guessed; a piece the statements name otherwise
// takes nothing of theirs, and no part file made ahead outlives the run.
#include "io/pieces_ahead.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "io/io_state.h"
#include "io/run_files.h"
#include "io/stream.h"
#include "io/write_guard.h"
#include "platform/span_copies.h"
#include "tests/test_support.h"

namespace hewcut {
namespace {

using testing::FileRun;

constexpr uint64_t kLength = 300000;  // of each piece the threads guess

// What a text loop writes of `buffers` read buffers of the input: the bytes as they stand.
void put_lines(Machine& m, int buffers) {
  for (int i = 0; i < buffers; ++i) {
    const size_t count = stream_fill(m, m.io->fi);
    stream_put_input(m, m.io->fo, m.io->fi, stream_read_pointer(m.io->fi), count);
    stream_take(m.io->fi, count);
  }
}

TEST(PiecesAhead, TheStatementsBytesAreThePieceWhateverWasGuessed) {
  if (!platform::span_copies_available()) GTEST_SKIP() << "no copies ahead on this host";
  const std::string input = testing::pattern_bytes(5 * kLength, 9);
  struct Case {
    const char* why;
    std::string name;  // of the second piece
    // What the statements do with it, from the input's offset `from`; the bytes it must hold.
    int64_t from;
    std::function<void(Machine&)> make;
    std::string holds;
  } cases[] = {
      {"the span guessed, copied whole", "BIG.002", kLength,
       [](Machine& m) { stream_copy_in_kernel(m, m.io->fi, m.io->fo, kLength); }, input.substr(kLength, kLength)},
      {"the statements' span starts two bytes on, and is shorter than the one copied ahead", "BIG.002", kLength + 2,
       [](Machine& m) { stream_copy_in_kernel(m, m.io->fi, m.io->fo, kLength - 100); },
       input.substr(kLength + 2, kLength - 100)},
      {"a block written first, then the span's copy", "BIG.002", kLength,
       [&input](Machine& m) {
         stream_write_direct(m, m.io->fo, reinterpret_cast<const uint8_t*>(input.data() + kLength), 24000);
         stream_seek(m, m.io->fi, kLength + 24000);
         stream_copy_in_kernel(m, m.io->fi, m.io->fo, 200000);
       },
       input.substr(kLength, 224000)},
      {"bytes of the statements' own over the part made ahead, fewer than it holds", "BIG.002", kLength,
       [](Machine& m) { stream_write_direct(m, m.io->fo, reinterpret_cast<const uint8_t*>("own bytes"), 9); },
       "own bytes"},
      {"half the span copied, and the piece ends", "BIG.002", kLength,
       [](Machine& m) { stream_copy_in_kernel(m, m.io->fi, m.io->fo, kLength / 2); }, input.substr(kLength, kLength / 2)},
      // The text loops write the lines of the input's read buffer.
      {"lines of the read buffer at the span guessed", "BIG.002", kLength, [](Machine& m) { put_lines(m, 3); },
       input.substr(kLength, 3 * kStreamBufferSize)},
      {"lines of the read buffer two bytes on", "BIG.002", kLength + 2, [](Machine& m) { put_lines(m, 1); },
       input.substr(kLength + 2, kStreamBufferSize)},
      {"a piece of another name takes nothing made ahead", "OTHER.002", kLength,
       [](Machine& m) { stream_copy_in_kernel(m, m.io->fi, m.io->fo, 1000); }, input.substr(kLength, 1000)},
  };
  for (const Case& c : cases) {
    FileRun run("Stop\n", {10}, input);
    Machine& m = run.m;
    run.m.io_state.ahead.jobs = 4;
    ASSERT_TRUE(open_run_input(m, run.dir.file("in"))) << c.why;
    // The first piece, one span of the input, shows the way.
    ASSERT_EQ(open_for_writing(m, m.io->fo, run.dir.file("BIG.001"), true), "") << c.why;
    ASSERT_EQ(stream_copy_in_kernel(m, m.io->fi, m.io->fo, kLength), kLength) << c.why;
    stream_close(m, m.io->fo);
    EXPECT_EQ(m.io->ahead.pieces.size(), 4u) << c.why << ": the pieces after it are made ahead";
    ASSERT_TRUE(stream_seek(m, m.io->fi, c.from)) << c.why;
    ASSERT_EQ(open_for_writing(m, m.io->fo, run.dir.file(c.name), true), "") << c.why;
    c.make(m);
    stream_close(m, m.io->fo);
    end_pieces_ahead(m);
    close_run_files(m);
    EXPECT_EQ(run.dir.read("BIG.001"), input.substr(0, kLength)) << c.why;
    EXPECT_TRUE(run.dir.read(c.name) == c.holds) << c.why << ": " << run.dir.read(c.name).size() << " bytes";
    // What is left: the input and the two pieces.
    std::vector<std::string> expected = {"BIG.001", c.name, "in"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(run.dir.list(), expected) << c.why;
  }
}

}  // namespace
}  // namespace hewcut
