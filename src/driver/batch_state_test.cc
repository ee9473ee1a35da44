// The batch's write guard is the machine's: what one machine's batches wrote protects those
// files in its later batches, and never in another machine's (fuzz targets and tests make a
// fresh machine for every batch in one process).
#include "driver/batch_state.h"

#include <gtest/gtest.h>

#include "fast/fast_paths.h"
#include "io/io_state.h"

namespace hewcut {
namespace {

TEST(BatchState, EachMachineKeepsItsOwnForAllItsBatches) {
  const platform::FileIdentity piece{1, 42};
  FullMachine first;
  WriteGuard& written = batch_state(first).written;
  written.inputs.push_back("BIG.TXT");
  written.earlier.emplace(piece, 0);
  EXPECT_EQ(write_protection(first, piece), "it is a piece of BIG.TXT") << "io checks the batch's guard";

  EXPECT_EQ(&batch_state(first).written, &written) << "a later batch of the machine keeps what the first wrote";
  EXPECT_EQ(write_protection(first, piece), "it is a piece of BIG.TXT");

  FullMachine second;
  batch_state(second);
  EXPECT_EQ(write_protection(second, piece), "") << "another machine's batch starts with nothing written";
}

}  // namespace
}  // namespace hewcut
