/*
 * Plays one row through a program in a fresh directory, records what the run left behind, and
 * describes in text how two such records differ. run_row sets the scene, starts the command
 * through a shell and returns an Observed, with the run's own paths replaced by fixed names
 * because they change from run to run. differences takes two of these and returns an empty string
 * when they match. The remaining functions choose or adapt the command from environment variables,
 * or tell whether a row or a text needs other handling under Wine.
 */
#include "tests/program_runs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <tuple>
#include <utility>

#include "tests/harness.h"

namespace hewcut::testing {

namespace {

namespace fs = std::filesystem;

void take_entries(const std::string& root, const std::string& label, std::map<std::string, std::string>* entries) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = label + fs::relative(entry.path(), root).string();
    (*entries)[name] = entry.is_directory() ? "(directory)" : file_bytes(entry.path().string());
  }
}

// The run's own directories stand as <dir> and <tmp> in what it prints, so that the two runs'
// texts can be compared.
std::string with_places_named(std::string text, const std::string& dir, const std::string& tmp) {
  // The search goes on after the inserted name, so replaced text is not scanned again. tmp goes
  // first: if dir were a prefix of it, replacing dir first would break up the longer path.
  for (const auto& [path, name] : {std::pair<std::string, std::string>{tmp, "<tmp>"}, {dir, "<dir>"}}) {
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size())) {
      text.replace(at, path.size(), name);
    }
  }
  return text;
}

}  // namespace

std::optional<std::vector<std::string>> windows_program_command() {
  const char* program = std::getenv("HEWCUT_WINDOWS_PROGRAM");
  // A variable set to nothing counts as not set, here and for the Wine name below.
  if (program == nullptr || *program == '\0') return std::nullopt;
  const char* wine = std::getenv("HEWCUT_WINE");
  return std::vector<std::string>{wine != nullptr && *wine != '\0' ? wine : "wine", program};
}

bool sets_fault(const std::vector<std::string>& env) {
  // rfind from position 0 can match only at the start, so "HEWCUT_FAULT=" with no value counts and
  // "MY_HEWCUT_FAULT=1" does not.
  return std::any_of(env.begin(), env.end(), [](const std::string& e) { return e.rfind("HEWCUT_FAULT=", 0) == 0; });
}

std::vector<std::string> with_fault_hook(std::vector<std::string> command) {
  const char* windows = std::getenv("HEWCUT_WINDOWS_PROGRAM");
  // Each part is compared whole, since the program may come second, after Wine.
  for (std::string& part : command) {
    if (part == program_path()) {
      part = faults_program_path();
    } else if (windows != nullptr && *windows != '\0' && part == windows) {
      part = (fs::path(part).parent_path() / "hewcut-faults.exe").string();
    }
  }
  return command;
}

std::string with_line_feeds(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only carriage returns directly before a line feed go: "a\rb\r\r\n" becomes "a\rb\n".
    if (c == '\n') {
      while (!out.empty() && out.back() == '\r') out.pop_back();
    }
    out += c;
  }
  return out;
}

bool holds_symbolic_link(const std::string& directory) {
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_symlink()) return true;
  }
  return false;
}

Observed run_row(const std::vector<std::string>& command, const Row& row, bool own_tmp) {
  TempDir dir;
  // Holds the standard error file and the temporary directory, which would otherwise turn up among
  // the entries of the working directory.
  TempDir side;
  for (const auto& [name, bytes] : row.files) dir.write(name, bytes);
  for (const std::string& name : row.in_the_way) fs::create_directory(dir.file(name));
  const std::string tmp = side.file("tmp");
  fs::create_directory(tmp);
  // Standard error goes to a file of its own beside the working directory.
  std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" 2>\"$HEWCUT_TEST_STDERR\""};
  // The first string after the script becomes $0 and the others "$@": with a command of wine and a
  // program, the shell executes wine and hands it the program, then the row's arguments. The
  // command must not be empty, or the row's first argument would be run instead.
  args.insert(args.end(), command.begin(), command.end());
  args.insert(args.end(), row.args.begin(), row.args.end());
  std::vector<std::string> env{"HEWCUT_TEST_STDERR=" + side.file("stderr")};
  if (own_tmp) env.push_back("TMPDIR=" + tmp);
  const Outcome outcome = run_program("/bin/sh", args, dir.path(), row.answers, env);
  Observed seen;
  seen.status = outcome.exit_status;
  seen.out = with_places_named(outcome.output, dir.path(), tmp);
  seen.err = with_places_named(file_bytes(side.file("stderr")), dir.path(), tmp);
  // File contents are kept byte for byte; only the printed texts have their paths replaced.
  take_entries(dir.path(), "", &seen.entries);
  take_entries(tmp, "<tmp>/", &seen.entries);
  return seen;
}

namespace {

// Up to 24 bytes from `at`, with every byte outside printable ASCII as \xHH.
std::string excerpt(std::string_view bytes, size_t at) {
  std::ostringstream shown;
  shown << '"';
  for (size_t i = at; i < std::min(bytes.size(), at + 24); ++i) {
    // Without the cast a byte from 0x80 up could be negative and index before the start of kHex.
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown << static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      shown << "\\x" << kHex[c >> 4] << kHex[c & 15];
    }
  }
  shown << (at + 24 < bytes.size() ? "\"..." : "\"");
  return shown.str();
}

// Where two texts first differ, in one line; empty when they are the same.
std::string first_difference(const std::string& what, std::string_view a, std::string_view b, const std::string& first,
                             const std::string& second) {
  if (a == b) return {};
  // The scan stops at the end of the shorter text: "abc" against "abcde" differs at byte 3, and
  // the excerpts are "" and "de".
  const size_t at = static_cast<size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<ptrdiff_t>(std::min(a.size(), b.size())), b.begin()).first -
      a.begin());
  std::ostringstream line;
  line << what << ": first differs at byte " << at << " (sizes " << a.size() << " and " << b.size() << "): " << first
       << " " << excerpt(a, at) << ", " << second << " " << excerpt(b, at) << "\n";
  return line.str();
}

}  // namespace

std::string differences(const Observed& a, const Observed& b, const std::string& first, const std::string& second) {
  std::string found;
  if (a.status != b.status) {
    found += "exit status: " + first + " " + std::to_string(a.status) + ", " + second + " " + std::to_string(b.status) +
             "\n";
  }
  found += first_difference("standard output", a.out, b.out, first, second);
  found += first_difference("standard error", a.err, b.err, first, second);
  for (const auto& [one, other, who] : {std::tuple{&a, &b, &first}, std::tuple{&b, &a, &second}}) {
    std::string only;
    for (const auto& entry : one->entries) {
      if (!other->entries.contains(entry.first)) only += " " + entry.first;
    }
    if (!only.empty()) found += "only " + *who + " left:" + only + "\n";
  }
  size_t differing = 0;
  std::string first_file;
  for (const auto& [name, bytes] : a.entries) {
    const auto it = b.entries.find(name);
    // An entry missing from b was already listed above as left by one run only.
    if (it == b.entries.end() || it->second == bytes) continue;
    if (differing++ == 0) first_file = first_difference(name, bytes, it->second, first, second);
  }
  if (differing > 0) found += std::to_string(differing) + " file(s) differ; the first, " + first_file;
  return found;
}

// Takes the last 300 bytes, which may begin in the middle of a line; the min keeps a shorter text
// whole, as 120 bytes give a start of 0.
std::string ending(const std::string& text) { return text.substr(text.size() - std::min<size_t>(text.size(), 300)); }

}  // namespace hewcut::testing
