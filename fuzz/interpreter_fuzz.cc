// The interpreter on arbitrary code, label table and input file. The bytes are:
//   two bytes: the code length (at most what the rest holds and what the code buffer takes);
//   the code;
//   one byte K, then K label definitions of three bytes (label, two-byte offset modulo the
//   code length); every other label is undefined;
//   the rest: the input file.
// The run's output file and every file the script opens stay in the fuzzer's directory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fast/fast_paths.h"
#include "fuzz/support.h"
#include "driver/ending.h"
#include "interp/machine.h"
#include "io/run_files.h"
#include "pcode/image.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  hewcut::fuzz::prepare_process(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hewcut::fuzz::enter_working_directory();
  if (size < 2) return 0;
  size_t at = 2;
  const size_t wanted = std::min<size_t>(static_cast<size_t>(data[0]) << 8 | data[1], hewcut::kCodeBufferSize - 2);
  const size_t code_length = std::min(wanted, size - at);
  const std::vector<uint8_t> code(data + at, data + at + code_length);
  at += code_length;
  std::array<int32_t, 256> labels;
  labels.fill(hewcut::kUndefinedLabelOffset);
  if (at < size) {
    const size_t count = data[at++];
    for (size_t i = 0; i < count && at + 3 <= size; ++i, at += 3) {
      const int32_t offset = static_cast<int32_t>(data[at + 1] << 8 | data[at + 2]);
      if (code_length > 0) labels[data[at]] = offset % static_cast<int32_t>(code_length);
    }
  }
  const std::string input(reinterpret_cast<const char*>(data + at), size - at);

  auto m = std::make_unique<hewcut::FullMachine>();
  if (hewcut::parse_image(hewcut::build_image(code, labels), *m) != hewcut::ImageStatus::kLoaded) std::abort();
  m->step_limit = hewcut::fuzz::kCodeStepLimit;
  hewcut::fuzz::write_file("IN.DAT", input);
  hewcut::fuzz::run_guarded(*m, [&] {
    if (!hewcut::open_run_input(*m, "IN.DAT") || !hewcut::open_run_output(*m, "OUT.DAT").empty()) return;
    hewcut::run_script(*m);
    hewcut::close_run_files(*m);
  });
  hewcut::fuzz::clear_working_directory();
  return 0;
}
