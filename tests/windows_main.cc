// The Windows test program's start: a child that run_in_child started (HEWCUT_TEST_CHILD)
// keeps the parent's pipe aside and sends everything else it prints nowhere, so that the
// parent sees only what the script printed (see harness_win32.cc).
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace hewcut::testing {
extern int child_call;
extern int child_output;
}  // namespace hewcut::testing

int main(int argc, char** argv) {
  if (const char* call = std::getenv("HEWCUT_TEST_CHILD")) {
    hewcut::testing::child_call = std::atoi(call);
    hewcut::testing::child_output = ::_dup(1);
    const int nowhere = ::_open("NUL", _O_WRONLY);
    ::_dup2(nowhere, 1);
    ::_close(nowhere);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
