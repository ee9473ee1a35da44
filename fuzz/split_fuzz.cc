// The splitting application on arbitrary input file contents and arbitrary /ans= answers: the
// bytes up to the first NUL are the answers (at most 200), the rest is the input file BIG.TXT.
// Answers that begin with '-' are options instead, one a line, before the input's name; only
// options, and never --dir or "--", so that no other file is named and nothing is written
// outside the working directory.
// The run goes through the driver as the program's own does. Beyond not crashing, a run that
// ends with status 0 must leave the input file as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/command_line.h"
#include "fast/fast_paths.h"
#include "fuzz/support.h"
#include "interp/machine.h"
#include "pcode/image.h"

#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  hewcut::fuzz::prepare_process(argc, argv);
  hewcut::fuzz::split_image();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hewcut::fuzz::enter_working_directory();
  const void* nul = std::memchr(data, 0, size);
  const size_t answers_length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  if (answers_length > 200) return 0;
  const std::string answers(reinterpret_cast<const char*>(data), answers_length);
  const std::string input = nul ? std::string(reinterpret_cast<const char*>(data) + answers_length + 1,
                                              size - answers_length - 1)
                                : std::string();

  auto m = std::make_unique<hewcut::FullMachine>();
  if (hewcut::parse_image(hewcut::fuzz::split_image(), *m) != hewcut::ImageStatus::kLoaded) std::abort();
  m->step_limit = hewcut::fuzz::kSplitStepLimit;
  hewcut::fuzz::write_file("BIG.TXT", input);
  // Whether the work ended without a failure that ends the process.
  bool worked = false;
  const auto work = [&] {
    std::vector<std::string> args;
    if (answers.starts_with("-")) {
      std::istringstream lines(answers);
      for (std::string option; std::getline(lines, option);) {
        if (!option.starts_with("-") || option == "--" || option.starts_with("--dir")) return;
        args.push_back(option);
      }
      args.push_back("BIG.TXT");
    } else {
      args = {"BIG.TXT", "/ans=" + answers};
    }
    const hewcut::CommandLine line = hewcut::parse_command_line(args);
    if (line.request == hewcut::Request::kSplit) hewcut::run_batch(*m, line);
  };
  hewcut::fuzz::run_guarded(*m, [&] {
    work();
    worked = true;
  });
  if (worked) {
    std::ifstream in("BIG.TXT", std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    if (kept.str() != input) std::abort();  // a run reported as done changed its input
  }
  hewcut::fuzz::clear_working_directory();
  return 0;
}
