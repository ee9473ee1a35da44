// A long batch in one process: 500 small inputs named by list files, worked through by one
// machine whose counters, fields, call stack and open files carry from run to run, as in the
// program. Every input must get its pieces, and neither the open descriptors nor the memory
// in use may grow from run to run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "fast/fast_paths.h"
#include "harness.h"
#include "interp/machine.h"
#include "pcode/image.h"
#include "script/notation.h"

#ifdef HEWCUT_TEST_ASAN
// The address sanitizer's allocator serves every allocation; its runtime tells what is in use.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace hewcut {
namespace {

using testing::TempDir;

constexpr int kInputs = 500;
constexpr int kWarmUp = 100;  // inputs of the first list; the second names the other 400

size_t open_descriptors() {
  size_t count = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return 0;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') ++count;
  }
  ::closedir(d);
  return count - 1;  // the directory stream's own
}

size_t heap_in_use() {
#ifdef HEWCUT_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::string input_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%03d.TXT", i);
  return name;
}

std::string input_bytes(int i) { return "input " + std::to_string(i) + std::string(19, static_cast<char>('a' + i % 26)); }

// A directory listing of inputs [first, last]: base name in columns 1 to 8, extension from
// column 10, with the header and summary lines that the list skips.
std::string listing(int first, int last) {
  std::string text = " Volume in drive C has no label\r\n Directory of C:\\SOAK\r\n\r\n";
  for (int i = first; i <= last; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "F%03d     TXT        25 12-01-94   9:15a\r\n", i);
    text += line;
  }
  return text + "        " + std::to_string(last - first + 1) + " file(s)\r\n";
}

struct Sample {
  size_t descriptors;
  size_t heap;
  int call_depth;
};

TEST(Soak, FiveHundredInputsInOneProcessKeepTheirPiecesAndResources) {
  TempDir dir;
  for (int i = 1; i <= kInputs; ++i) dir.write(input_name(i), input_bytes(i));
  dir.write("FIRST.LST", listing(1, kWarmUp));
  dir.write("REST.LST", listing(kWarmUp + 1, kInputs));

  std::ifstream script_file(HEWCUT_SOURCE_DIR "/script/split.hws", std::ios::binary);
  std::stringstream script;
  script << script_file.rdbuf();
  EncodedScript encoded;
  std::string error;
  ASSERT_TRUE(encode_script(script.str(), EncodeOptions{}, &encoded, &error)) << error;
  const std::vector<uint8_t> image = build_image(encoded.code, encoded.label_offsets);

  // The batch runs in a child: the program's way out ends the process.
  const std::string samples_file = dir.file("samples");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(2);
    const int out = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    static auto m = std::make_unique<FullMachine>();
    if (parse_image(image, *m) != ImageStatus::kLoaded) ::_exit(3);
    std::vector<Sample> samples;
    samples.push_back({open_descriptors(), heap_in_use(), m->call_depth});
    for (const char* list : {"@FIRST.LST", "@REST.LST"}) {
      run_batch(*m, parse_command_line({list, "/ans=s,10,n,,n"}));
      samples.push_back({open_descriptors(), heap_in_use(), m->call_depth});
    }
    FILE* f = std::fopen(samples_file.c_str(), "w");
    for (const Sample& s : samples) std::fprintf(f, "%zu %zu %d\n", s.descriptors, s.heap, s.call_depth);
    std::fclose(f);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the batch ended early:\n" << dir.read("console.txt");

  for (int i = 1; i <= kInputs; ++i) {
    const std::string bytes = input_bytes(i);
    char base[8];
    std::snprintf(base, sizeof base, "F%03d.", i);
    for (int piece = 1; piece <= 3; ++piece) {
      const std::string name = std::string(base) + "00" + std::to_string(piece);
      ASSERT_TRUE(dir.exists(name)) << name;
      ASSERT_EQ(dir.read(name), bytes.substr(static_cast<size_t>(piece - 1) * 10, 10)) << name;
    }
    ASSERT_FALSE(dir.exists(std::string(base) + "004"));
    ASSERT_EQ(dir.read(input_name(i)), bytes);
  }
  const std::string console = dir.read("console.txt");
  EXPECT_NE(console.find(" F500.TXT\n"), std::string::npos);
  EXPECT_NE(console.find(" --> F500.003\n"), std::string::npos);

  std::istringstream lines(dir.read("samples"));
  std::vector<Sample> samples;
  Sample s{};
  while (lines >> s.descriptors >> s.heap >> s.call_depth) samples.push_back(s);
  ASSERT_EQ(samples.size(), 3u);
  // No descriptor stays open after a run, however many runs there were.
  EXPECT_EQ(samples[1].descriptors, samples[0].descriptors);
  EXPECT_EQ(samples[2].descriptors, samples[0].descriptors);
  EXPECT_EQ(samples[2].call_depth, 0);
  // 400 more runs may leave no more memory in use than the first 100 did, but for the batch's
  // record of the files it wrote (which keeps a later input from overwriting them): at most
  // 128 bytes for each of their 1200 pieces, and a few KiB of slack for the allocator's own
  // bookkeeping.
  constexpr size_t kRecordPerPiece = 128;
  EXPECT_LE(samples[2].heap, samples[1].heap + 400 * 3 * kRecordPerPiece + 16 * 1024)
      << "in use after 100 runs: " << samples[1].heap << ", after 500: " << samples[2].heap;
}

}  // namespace
}  // namespace hewcut
