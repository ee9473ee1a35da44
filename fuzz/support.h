// What the fuzz targets share: a quiet process (standard input empty, standard output
// discarded), a private working directory emptied after every input, the splitting script's
// image, and a run that ends as the program's own does, by returning its status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "interp/machine.h"

namespace hewcut::fuzz {

// Once per process, from LLVMFuzzerInitialize: standard input reads as empty, standard output
// goes nowhere, and the fuzzer's corpus and artifact prefix among the arguments are made
// absolute, so that they name the same places from the working directory below.
void prepare_process(int* argc, char*** argv);

// Before the first input: the working directory becomes a fresh temporary one, removed when
// the process ends. (Not at initialisation: the fuzzer's -fork and -merge modes start
// themselves again by their path as given, from the directory they were started in.)
void enter_working_directory();

// Removes everything the last input left in the working directory.
void clear_working_directory();

// Writes bytes into a file of the working directory.
void write_file(const std::string& name, const std::string& bytes);

// The splitting application's image, encoded once from its notation.
const std::vector<uint8_t>& split_image();

// Runs `body` on the machine as the program runs its work, through the way out that ends the
// process (driver/ending.h): a failure's message, every file the machine holds open closed,
// the temporary and work files removed. Returns the status the process would end with.
int run_guarded(Machine& m, const std::function<void()>& body);

// Statements a fuzzed run may execute before it is stopped: for the splitting script, enough
// for every way of splitting on the inputs the target takes; for arbitrary code, few enough
// that an endless script ends quickly even when every statement opens a file (each open
// searches its directory, which such a script keeps filling).
constexpr uint64_t kSplitStepLimit = 200000;
constexpr uint64_t kCodeStepLimit = 5000;

}  // namespace hewcut::fuzz
