/*
 * Sets up the process and the disk state that fuzz targets run in. Function-local statics hold
 * what lasts for the process, so the set-up work and the script's encoding happen on the first
 * call alone. Arguments must be made absolute before the working directory changes, since relative
 * names, such as those given to write_file(), then resolve in the temporary directory.
 */
#include "fuzz/support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/ending.h"
#include "pcode/image.h"
#include "script/notation.h"

namespace hewcut::fuzz {

void prepare_process(int* argc, char*** argv) {
  static bool done = false;
  if (done) return;
  done = true;
  static std::vector<std::string> absolute;
  // Keeps the strings from moving: argv points into them, and a reallocation could leave those
  // pointers dangling. At most argc - 1 are added.
  absolute.reserve(static_cast<size_t>(*argc));
  for (int i = 1; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    const std::string prefix = arg.rfind("-artifact_prefix=", 0) == 0 ? "-artifact_prefix=" : "";
    // Started in /w, "-artifact_prefix=out/" becomes "-artifact_prefix=/w/out/" and "corpus"
    // becomes "/w/corpus"; other options stay as given.
    if (!prefix.empty() || (!arg.empty() && arg[0] != '-')) {
      std::string path = arg.substr(prefix.size());
      if (!path.empty() && path[0] != '/') {
        // A prefix may end in '/', which absolute() keeps; a corpus directory is made whole.
        path = std::filesystem::absolute(path).string();
      }
      absolute.push_back(prefix + path);
      (*argv)[i] = absolute.back().data();
    }
  }
  // Standard error is left alone, so failure messages still show.
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0) std::abort();
  ::dup2(null_fd, STDIN_FILENO);
  ::dup2(null_fd, STDOUT_FILENO);
  ::close(null_fd);
}

void enter_working_directory() {
  static bool done = false;
  if (done) return;
  done = true;
  // mkdtemp() overwrites the X's in place; the string is static because the exit handler reads it
  // later.
  static std::string directory = (std::filesystem::temp_directory_path() / "hewcut-fuzz-XXXXXX").string();
  if (::mkdtemp(directory.data()) == nullptr || ::chdir(directory.c_str()) != 0) std::abort();
  // The fuzzer ends through exit(); the directory goes with it (a finding leaves it behind).
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
  });
}

void clear_working_directory() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) std::filesystem::remove_all(entry.path(), ec);
}

void write_file(const std::string& name, const std::string& bytes) {
  // Truncation keeps a longer earlier file from leaving its tail behind.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::vector<uint8_t>& split_image() {
  static const std::vector<uint8_t> image = [] {
    std::ifstream in(HEWCUT_SOURCE_DIR "/script/split.hws", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EncodedScript encoded;
    std::string error;
    if (!encode_script(text.str(), EncodeOptions{}, &encoded, &error)) {
      std::fprintf(stderr, "split.hws: %s\n", error.c_str());
      std::abort();
    }
    return build_image(encoded.code, encoded.label_offsets);
  }();
  return image;
}

int run_guarded(Machine& m, const std::function<void()>& body) { return run_to_end(m, body); }

}  // namespace hewcut::fuzz
