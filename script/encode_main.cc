// hewcut-encode: turns a script in the notation into p-code and appends it to the engine,
// giving a runnable program.
//
//   hewcut-encode [--original] SCRIPT [ENGINE] OUTPUT
//   hewcut-encode --list PROGRAM
//   hewcut-encode --name-embedded SCRIPT
//
// Without ENGINE the encoder takes the engine installed with it: HEWCUT_ENGINE_FROM_ENCODER,
// relative to the directory of the encoder's own file, or else an engine beside it (as in the
// build directory). --original leaves out the statements marked with '+' (the mends added to
// the original script). --list prints the image of a program (or an image file) as a script,
// one statement a line with its offset and labels; --name-embedded prints SCRIPT with the
// bytes of its embedded commands written by name. Errors name the file and, for the script, the line:
// "hewcut-encode: <file>: <what is wrong>", exit status 1. A wrong command line prints the
// usage, exit status 2; --help prints it on standard output, exit status 0.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "interp/machine.h"
#include "pcode/image.h"
#include "pcode/stamp.h"
#include "listing.h"
#include "platform/program_file.h"
#include "notation.h"

#ifndef HEWCUT_ENGINE_FROM_ENCODER
#define HEWCUT_ENGINE_FROM_ENCODER "../libexec/hewcut/hewcut_engine"
#endif

namespace {

constexpr const char* kUsage =
    "usage: hewcut-encode [--original] SCRIPT [ENGINE] OUTPUT\n"
    "       hewcut-encode --list PROGRAM\n"
    "       hewcut-encode --name-embedded SCRIPT\n"
    "Encodes SCRIPT and writes OUTPUT, the engine with the script appended.\n"
    "Without ENGINE, the engine installed with hewcut-encode is used.\n"
    "--list prints the script of a program or an image file, --name-embedded\n"
    "prints SCRIPT with its embedded commands written by name.\n";

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "hewcut-encode: %s: %s\n", file.c_str(), what.c_str());
  std::exit(1);
}

std::string reason(int error_number) {
  return error_number != 0 ? std::string(": ") + std::strerror(error_number) : std::string();
}

std::vector<uint8_t> read_file(const std::string& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "cannot open for reading" + reason(errno));
  // istream::read turns a failing read (a directory, an I/O error) into badbit; only a clean
  // end of file is success.
  std::vector<uint8_t> bytes;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  }
  if (in.bad()) fail(path, "read error" + reason(errno));
  return bytes;
}

// The program is written to a temporary file beside OUTPUT and renamed into place, so that a
// failed write never leaves a truncated program that a build would take as up to date.
void write_program(const std::string& path, const std::vector<uint8_t>& program) {
  const std::string temporary = path + ".part";
  {
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail(path, "cannot open for writing" + reason(errno));
    out.write(reinterpret_cast<const char*>(program.data()),
              static_cast<std::streamsize>(program.size()));
    out.close();
    if (!out) {
      const int saved = errno;
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      fail(path, "write error" + reason(saved));
    }
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(temporary,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace, ec);
  if (!ec) fs::rename(temporary, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fail(path, "cannot make the program: " + ec.message());
  }
}

void write_standard_output(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    fail("standard output", "write error" + reason(errno));
  }
}

std::string_view as_text(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The image of a program file (where its recorded offset says), or an image file itself.
hewcut::StoredImage image_of(const std::string& path) {
  const std::vector<uint8_t> bytes = read_file(path);
  std::span<const uint8_t> image(bytes);
  if (bytes.empty() || bytes[0] != 0xFF) {
    uint64_t offset = 0;
    std::string error;
    if (!hewcut::recorded_image_offset_in(bytes, &offset, &error)) {
      fail(path, "neither an image nor a program (" + error + ")");
    }
    if (offset == 0) fail(path, "an engine without an image");
    if (offset > bytes.size()) fail(path, "the recorded image offset " + std::to_string(offset) + " lies past the end");
    image = image.subspan(static_cast<size_t>(offset));
  }
  hewcut::StoredImage stored;
  switch (hewcut::read_image(image, &stored)) {
    case hewcut::ImageStatus::kLoaded: break;
    case hewcut::ImageStatus::kNoMarker: fail(path, "no image where the program records it");
    case hewcut::ImageStatus::kDamaged: fail(path, "a damaged image");
  }
  return stored;
}

int list_program(const std::string& path) {
  const hewcut::StoredImage image = image_of(path);
  std::string listing;
  std::string error;
  if (!hewcut::list_code(image.code, image.label_offsets, &listing, &error)) fail(path, error);
  write_standard_output(listing);
  return 0;
}

int name_embedded(const std::string& path) {
  std::string converted;
  std::string error;
  if (!hewcut::name_embedded_commands(as_text(read_file(path)), &converted, &error)) fail(path, error);
  write_standard_output(converted);
  return 0;
}

// The engine that was installed with this encoder, or the one beside it in a build directory.
std::string default_engine() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path self;
  if (std::optional<std::string> own = hewcut::platform::own_executable_path()) {
    self = fs::canonical(*own, ec);
  }
  if (self.empty() || ec) fail("hewcut-encode", "cannot find its own file to locate the engine; name the ENGINE");
  const fs::path dir = self.parent_path();
  const fs::path candidates[] = {dir / HEWCUT_ENGINE_FROM_ENCODER, dir / "hewcut_engine"};
  for (const fs::path& candidate : candidates) {
    if (hewcut::platform::is_readable_file(candidate.string())) return candidate.lexically_normal().string();
  }
  fail(candidates[0].lexically_normal().string(), "no engine installed here; name the ENGINE");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--list") return list_program(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "--name-embedded") return name_embedded(argv[2]);
  bool original = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--original" && files.empty()) {
      original = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.size() != 2 && files.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& script_path = files.front();
  const std::string& output_path = files.back();

  const std::vector<uint8_t> source = read_file(script_path);
  hewcut::EncodeOptions options;
  options.include_added = !original;
  hewcut::EncodedScript encoded;
  std::string error;
  if (!hewcut::encode_script(as_text(source), options, &encoded, &error)) {
    fail(script_path, error);
  }
  if (encoded.statement_offsets.empty()) fail(script_path, "the script holds no statement");
  // A jump to a label that no statement defines ends the program when it is taken; the script
  // may still be right (the jump may never be taken), so this is a warning.
  for (const hewcut::EncodedScript::LabelReference& ref : encoded.label_references) {
    if (encoded.label_offsets[static_cast<size_t>(ref.label)] == hewcut::kUndefinedLabelOffset) {
      std::fprintf(stderr, "hewcut-encode: %s: line %d: warning: label %d is not defined\n", script_path.c_str(),
                   ref.line, ref.label);
    }
  }
  // The loader needs the code, the byte after it and room for fields in the code buffer.
  const size_t room = static_cast<size_t>(hewcut::kCodeBufferSize) - 2;
  if (encoded.code.size() > room) {
    fail(script_path, "the script's code is " + std::to_string(encoded.code.size()) + " bytes; at most " +
                          std::to_string(room) + " fit, and its fields need room too");
  }

  const std::string engine_path = files.size() == 3 ? files[1] : default_engine();
  const std::vector<uint8_t> engine = read_file(engine_path);
  const std::vector<uint8_t> image = hewcut::build_image(encoded.code, encoded.label_offsets);
  std::vector<uint8_t> program;
  if (!hewcut::make_program(engine, image, &program, &error)) fail(engine_path, error);

  write_program(output_path, program);
  return 0;
}
