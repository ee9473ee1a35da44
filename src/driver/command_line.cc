#include "driver/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/file_names.h"
#include "driver/options.h"
#include "driver/switches.h"
#include "platform/names.h"

namespace hewcut {

namespace {

constexpr const char kSpecialSecond[] = "/\\*+|><,.:;[]?\"";

// An empty argument (which a shell can pass, as quotes with nothing between them) names no
// file, so it counts as special in either position.
bool starts_with_one_of(const std::string& argument, const char* set) {
  if (argument.empty()) return true;
  return std::strchr(set, argument[0]) != nullptr;
}

// --join PIECE [OUTPUT] [--force] [-v] [-q]: nothing else goes with it.
void parse_join(const std::vector<std::string>& args, CommandLine* line) {
  std::vector<std::string> names;
  bool options_ended = false;
  auto refuse = [line](const std::string& why) {
    line->request = Request::kRefused;
    line->refusal = "hewcut: " + why;
  };
  for (const std::string& a : args) {
    if (!options_ended && a == "--") {
      options_ended = true;
    } else if (!options_ended && a == "--join") {
      continue;
    } else if (!options_ended && a == "--force") {
      line->join.force = true;
    } else if (!options_ended && (a == "--verbose" || a == "--quiet" ||
                                  (a.size() >= 2 && a[0] == '-' && a.find_first_not_of("vq", 1) == std::string::npos))) {
      // -v, -q, as in a split, and together (-vq).
      if (a == "--verbose" || a.find('v', 1) != std::string::npos) line->join.verbose = true;
      if (a == "--quiet" || (a[1] != '-' && a.find('q', 1) != std::string::npos)) line->join.quiet = true;
    } else if (!options_ended && a.size() >= 2 && a[0] == '-') {
      return refuse("--join goes with a piece's name, the output's name, --force, -v and -q only, not " + a);
    } else if (a == "-") {
      return refuse("--join joins the pieces into a file: - (standard input) is no piece's or output's name");
    } else {
      names.push_back(a);
    }
  }
  if (names.empty() || names.size() > 2) return refuse("--join takes one piece's name and the output's name: --join BIG.001 [BIG.TXT]");
  line->request = Request::kJoin;
  if (line->join.quiet) line->join.verbose = false;
  line->join.piece = names[0];
  if (names.size() == 2) line->join.output = names[1];
}

}  // namespace

bool is_special_second(const std::string& argument) { return starts_with_one_of(argument, kSpecialSecond); }

CommandLine parse_command_line(const std::vector<std::string>& all_args) {
  CommandLine line;
  line.plain = uses_options(all_args);
  // --help (-h) and --version (-V) are asked for anywhere before a "--", which itself ends them and is
  // no argument: `hewcut -- --help` splits a file named --help.
  std::vector<std::string> args;
  bool options_ended = false;
  for (const std::string& argument : all_args) {
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && line.request == Request::kSplit) {
      if (argument == "--help" || argument == "-h") line.request = Request::kHelp;
      if (argument == "--version" || argument == "-V") line.request = Request::kVersion;
    }
    args.push_back(argument);
  }
  if (line.request != Request::kSplit) return line;
  // The threads that copy pieces ahead, for either form (--jobs, below, wins).
  if (const char* jobs = std::getenv("HEWCUT_JOBS"); jobs != nullptr) {
    const std::optional<int> count = jobs_count(jobs);
    if (!count) {
      line.request = Request::kRefused;
      line.refusal = std::string("hewcut: HEWCUT_JOBS=") + jobs + ": " + kJobsRefusal;
      return line;
    }
    line.context.jobs = *count;
  }

  const auto options_end = std::find(all_args.begin(), all_args.end(), "--");
  if (std::find(all_args.begin(), options_end, "--join") != options_end) {
    parse_join(all_args, &line);
    return line;
  }

  if (uses_options(all_args)) {
    OptionsLine options = parse_options(all_args);
    if (!options.refusal.empty()) {
      line.request = Request::kRefused;
      line.refusal = options.refusal;
      return line;
    }
    for (const std::string& input : options.inputs) line.inputs.push_back(without_current_dir_prefix(input));
    line.context.plan = options.plan;
    line.context.replace_input = options.replace_input;
    line.context.sums = options.sums;
    line.context.sync = options.sync;
    line.context.resume = options.resume;
    line.context.name_pieces = options.verbose && !options.quiet;
    line.context.quiet = options.quiet;
    line.context.progress = options.progress && !options.quiet;
    line.context.filter = options.filter;
    line.context.parity = options.parity;
    if (options.jobs > 0) line.context.jobs = options.jobs;
    line.context.output_dir_given = options.output_dir.has_value();
    line.context.output_dir = options.output_dir.value_or("");
    return line;
  }
  if (!args.empty() && args[0] == "-") {
    line.request = Request::kRefused;
    line.refusal = std::string("hewcut: ") + kStandardInputRefusal;
    return line;
  }

  if (!args.empty()) line.user_args[0] = args[0];
  if (args.size() > 1) line.user_args[1] = args[1];

  size_t scan_start = 0;
  if (!args.empty() && !args[0].empty() && !is_switch_not_name(args[0])) {
    // "./BIG.TXT" names BIG.TXT: the script is handed the name without the prefix.
    line.input_name = without_current_dir_prefix(args[0]);
    scan_start = 1;
  }
  if (args.size() > 1) {
    if (!is_special_second(args[1])) {
      line.context.output_argument = args[1];
      scan_start = 2;
    } else {
      // A special second argument is scanned, and a special first one then is not.
      scan_start = 1;
    }
  }

  size_t next_slot = 2;  // user argument 3
  for (size_t i = scan_start; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (is_replace_switch(argument)) {
      line.context.replace_input = true;
    } else if (is_sums_switch(argument)) {
      line.context.sums = true;
    } else if (is_output_dir_switch(argument)) {
      line.context.output_dir_given = true;
      line.context.output_dir = argument.substr(2);
    } else if (next_slot < line.user_args.size()) {
      line.user_args[next_slot++] = argument;
    }
    // Arguments beyond user argument 10 have no slot; they are ignored (the switches after
    // them are still recognised).
  }
  return line;
}

}  // namespace hewcut
