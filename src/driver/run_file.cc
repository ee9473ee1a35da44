#include "driver/run_file.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "driver/batch_state.h"
#include "driver/checksum_list.h"
#include "driver/ending.h"
#include "driver/file_names.h"
#include "driver/leftovers.h"
#include "driver/parity.h"
#include "interp/errors.h"
#include "interp/machine.h"
#include "io/console.h"
#include "io/io_state.h"
#include "io/line_pattern.h"
#include "io/pieces_ahead.h"
#include "io/progress.h"
#include "io/run_files.h"
#include "io/stream.h"
#include "io/write_guard.h"
#include "pcode/program_file.h"
#include "platform/file.h"
#include "platform/host_text.h"
#include "platform/names.h"
#include "platform/piece_names.h"
#include "platform/scratch.h"
#include "platform/span_copies.h"

namespace hewcut {

namespace {

// What /d needs to know of the run's files when the script has run.
struct RunFiles {
  std::optional<platform::RegularFile> input;
  std::optional<platform::RegularFile> output;  // as opened, before the script ran
  bool output_is_piece = false;                 // the script opened it again as one of its files
};

// /d: the output takes the input's place in one step (a rename over it), so the input is
// never gone without its replacement. Only the regular file that the run opened as its output
// replaces the input, and only when it is not one of the run's pieces (which the other pieces
// need beside it) and not empty where the input was not. Otherwise the input stays as it was,
// a message says why, and the batch ends with status 1: the input was not replaced as asked.
void replace_input_by_output(Machine& m, const std::string& input_name, const std::string& output_name,
                             const RunFiles& files) {
  auto keep = [&](const std::string& why) {
    const std::string plain = why.rfind(" is ", 0) == 0 ? why.substr(4) : why.substr(1);
    console_report("Input kept: " + input_name + why + "\r\n", input_name, "kept: " + plain);
    batch_state(m).status = 1;
  };
  if (platform::is_device_name(output_name)) return keep(" is not replaced by the device " + output_name);
  const std::optional<platform::RegularFile> now = platform::regular_file(output_name);
  const std::string could_not = " could not be replaced by " + output_name;
  // A piece takes the output's name by a rename, so the name holds another file now.
  if (files.output_is_piece) return keep(" is not replaced by " + output_name + ", one of its pieces");
  if (!now || !files.output || now->identity != files.output->identity) return keep(could_not);
  if (now->size == 0 && files.input && files.input->size > 0) {
    return keep(" is not replaced by the empty file " + output_name);
  }
  // A rename that the host refuses is a failed write of the run's result: the input stays,
  // and the process ends with status 1 so that a batch does not take the file as done. So it
  // does where the new name could not be written out to the disk: the output is in place.
  switch (platform::replace_file(output_name, input_name)) {
    case platform::Replacement::kDone:
      break;
    case platform::Replacement::kRefused:
      fail_process(m, "Input kept: " + input_name + could_not + ": " + platform::last_error() + "\r\n");
    case platform::Replacement::kNotWrittenOut:
      fail_process(m, "\r\nError in writing " + input_name + ": " + platform::last_error() + "\r\n");
  }
}

// How many pieces the plan makes of a file of `size` bytes, where that is known before the first
// byte is written: pieces of a fixed size (-b, -n, records); nothing where a break string may
// end a piece early or carry it on. A count too large for a piece's number is taken as the
// largest, which no numbering holds either.
std::optional<uint64_t> known_count(const AnswerPlan& plan, uint64_t size) {
  using Way = AnswerPlan::Way;
  if (!plan.at.empty() || plan.to_line_end) return std::nullopt;
  uint64_t each = 0;
  bool too_large = false;
  switch (plan.way) {
    case Way::kSize:
      each = static_cast<uint64_t>(read_size(plan.size, &too_large).value_or(0));
      break;
    case Way::kNumber:
      each = size == 0 ? 1 : (size + static_cast<uint64_t>(plan.pieces) - 1) / static_cast<uint64_t>(plan.pieces);
      break;
    case Way::kRecords:
      each = static_cast<uint64_t>(read_count(plan.record_length, &too_large).value_or(0)) *
             static_cast<uint64_t>(read_count(plan.every, &too_large).value_or(0));
      break;
    case Way::kLines:
    case Way::kMatch:
    case Way::kLineBytes:
    case Way::kPattern:
      return std::nullopt;
  }
  if (each == 0) return std::nullopt;
  const uint64_t count = size / each + (size % each != 0 ? 1 : 0);
  return count == 0 ? 1 : count;
}

// Whether the pieces are named after the input, in its directory: not for standard input, nor
// for an input that is no file (a pipe, a FIFO, a device), whose name says nothing of where its
// pieces go.
bool named_after_input(const Machine& m, const std::string& input_name) {
  return m.io->fi.regular && input_name != kStandardInputName;
}

// The prefix of the pieces: --prefix, or where they are not named after the input, "x" in the
// directory of --dir or the current one; nothing where the pieces are named after the input.
std::optional<std::string> pieces_prefix(const AnswerPlan& plan, bool after_input) {
  if (plan.prefix || after_input) return plan.prefix;
  return plan.dir + "x";
}

// The pieces' names for this input: the prefix, and the width of their numbers (--digits, or
// as many as a known count needs, at least 3), or widening names where the count is not known.
// Nothing, and `refusal` says why, when a known count does not fit the width asked for.
std::optional<IoState::PieceNames> piece_names_for(const AnswerPlan& plan, bool regular, bool after_input,
                                                   uint64_t size, std::string* refusal) {
  IoState::PieceNames names;
  names.prefix = pieces_prefix(plan, after_input);
  const std::optional<uint64_t> count = regular ? known_count(plan, size) : std::nullopt;
  if (plan.digits > 0) {
    names.numbering.width = plan.digits;
    if (count && !platform::piece_digits(names.numbering, static_cast<uint32_t>(std::min<uint64_t>(
                                                               *count, platform::kLargestPieceNumber + uint64_t{1})))) {
      *refusal = "its " + std::to_string(*count) + " pieces need " + std::to_string(std::to_string(*count).size()) +
                 " digits in their numbers, and --digits=" + std::to_string(plan.digits) + " gives " +
                 std::to_string(plan.digits);
      return std::nullopt;
    }
  } else if (count) {
    names.numbering.width = platform::width_for_count(*count);
  } else {
    names.numbering.widening = true;
  }
  return names;
}

// The cut of the pieces where the driver makes it (see AnswerPlan::driver_cuts), for an input
// of `size` bytes; none where the script cuts them.
std::unique_ptr<Cutter> cutter_for(const AnswerPlan& plan, uint64_t size) {
  using Way = AnswerPlan::Way;
  if (!plan.driver_cuts()) return nullptr;
  bool too_large = false;
  auto count = [&too_large](const std::string& text) {
    return static_cast<uint64_t>(read_count(text, &too_large).value_or(1));
  };
  CutPlan cut;
  switch (plan.way) {
    case Way::kLines:
      cut.way = CutPlan::Way::kRecords;
      cut.count = count(plan.lines);
      break;
    case Way::kLineBytes:
      cut.way = CutPlan::Way::kMostBytes;
      cut.size = static_cast<uint64_t>(read_size(plan.size, &too_large).value_or(1));
      break;
    case Way::kNumber:
      cut.way = CutPlan::Way::kToRecordEnd;
      cut.pieces = static_cast<uint64_t>(plan.pieces);
      cut.input_size = static_cast<int64_t>(size);
      break;
    case Way::kSize:
      cut.way = CutPlan::Way::kToRecordEnd;
      cut.size = static_cast<uint64_t>(read_size(plan.size, &too_large).value_or(1));
      break;
    case Way::kPattern:
      cut.way = CutPlan::Way::kMatch;
      cut.count = plan.every.empty() ? 1 : count(plan.every);
      cut.kind = plan.kind;
      cut.skip = plan.skip;
      cut.pattern = *plan.match;
      cut.first_match = [pattern = plan.pattern](const uint8_t* bytes, size_t length, std::string* why) {
        return pattern->first_match(bytes, length, why);
      };
      break;
    case Way::kRecords:
    case Way::kMatch:
      return nullptr;
  }
  cut.csv = plan.csv;
  cut.header = plan.header.empty() ? 0 : count(plan.header);
  return std::make_unique<Cutter>(std::move(cut));
}

// The options' answers for this input of `size` bytes (0 where it is no file), which -n
// divides; false (with a message, and the batch's status 1) when they cannot be given for it.
// An input that is no file is read once, as it comes: what needs its size, or to read it
// again, or standard input for a key, is refused.
bool give_answers(Machine& m, const RunContext& context, const std::string& input_name, uint64_t size) {
  const AnswerPlan& plan = *context.plan;
  const std::string& shown = m.io->fi.name;
  auto refuse = [&](const std::string& why) {
    console_report("hewcut: " + shown + ": " + why + "\n", shown, why);
    batch_state(m).status = 1;
    return false;
  };
  if (!m.io->fi.regular && plan.way == AnswerPlan::Way::kNumber) {
    return refuse("-n divides a file's size, and this input is no file");
  }
  if (!named_after_input(m, input_name)) {
    if (context.resume) return refuse("--resume takes up the split of a file named as an input, and this input is none");
    if (context.replace_input) return refuse("/d replaces an input named as a file by its output, and this input is none");
  }
  if (plan.pause && input_name == kStandardInputName) {
    return refuse("--pause waits for a key on standard input, which is the input");
  }
  std::string refusal;
  std::optional<std::vector<std::string>> answers = answers_for(plan, size, &refusal, m.io->fi.regular);
  if (!answers) return refuse(refusal);
  std::optional<IoState::PieceNames> names =
      piece_names_for(plan, m.io->fi.regular, named_after_input(m, input_name), size, &refusal);
  if (!names) return refuse(refusal);
  // The recovery pieces' code covers so many pieces: a split known to make more is refused
  // before anything is written.
  const std::optional<uint64_t> count = m.io->fi.regular ? known_count(plan, size) : std::nullopt;
  if (context.parity > 0 && count && !(refusal = parity_count_refusal(context.parity, *count)).empty()) {
    return refuse(refusal);
  }
  if (context.parity > 0) {
    // Where the count is known only as the split goes, the run ends before the piece beyond.
    names->most = static_cast<uint32_t>(most_pieces_with(context.parity));
    names->beyond_most = "\r\nNo more than " + std::to_string(names->most) + " pieces can be made with --parity=" +
                         std::to_string(context.parity) + ": the code covers " + std::to_string(kMostCodedPieces) +
                         " pieces and recovery pieces together\r\n";
  }
  m.io->piece_names = std::move(names);
  m.io->cutter = cutter_for(plan, size);
  m.io->answers = std::move(*answers);
  m.io->answers_taken = 0;
  return true;
}

// How much of a stream the plan goes back over: -C goes back to just after the last line end
// of the piece it makes, at most its size and a block behind what it read.
size_t forward_kept_for(const std::optional<AnswerPlan>& plan) {
  if (!plan || plan->way != AnswerPlan::Way::kLineBytes) return kForwardKeptBytes;
  bool too_large = false;
  const uint64_t size = static_cast<uint64_t>(read_size(plan->size, &too_large).value_or(0));
  return static_cast<size_t>(std::max<uint64_t>(kForwardKeptBytes, size + kForwardKeptBytes));
}

}  // namespace

void run_file(Machine& m, const RunContext& context, const std::string& input_name) {
  // The image is loaded on the first call that finds the program's file; a call that does
  // not find it skips its input, and the next call tries again.
  batch_state(m).input = input_name == kStandardInputName ? kStandardInputShown : input_name;
  std::string not_opened;
  if (!m.loaded) {
    const ProgramLoad load = load_program(m, &not_opened);
    if (load != ProgramLoad::kLoaded) {
      report_failure(m, load == ProgramLoad::kNotOpened ? not_opened + "\r\n" : "File not found: " + program_name() + "\a\r\n",
                     program_name());
      batch_state(m).status = 1;
      return;
    }
  }

  // An input that is there and does not open (no descriptor left, no permission, a failed
  // read of its directory) is named with the reason; "File not found" is said of no other.
  m.io->forward_kept = forward_kept_for(context.plan);
  if (!open_run_input(m, input_name)) {
    const std::string& shown = batch_state(m).input;
    if (platform::last_error_is_no_file()) {
      console_report("File not found: " + shown + "\a\r\n", shown, "No such file or directory");
    } else {
      const std::string why = platform::last_error();
      console_report("Error in opening " + shown + ": " + why + "\r\n", shown, why);
    }
    batch_state(m).status = 1;
    return;
  }

  m.io->piece_names.reset();
  m.io->cutter.reset();
  // Standard input may be a file that is read from where an earlier reader left it.
  const int64_t from = m.io->fi.regular ? std::max<int64_t>(platform::tell_file(m.io->fi.handle), 0) : 0;
  const uint64_t input_size =
      m.io->fi.regular ? static_cast<uint64_t>(std::max<int64_t>(platform::regular_file_size(m.io->fi.handle) - from, 0)) : 0;
  if (context.plan && !give_answers(m, context, input_name, input_size)) {
    close_run_files(m);
    return;
  }

  RunFiles files;
  // The input as it is open, also where its name is a link to it.
  if (context.replace_input && m.io->fi.regular) {
    files.input = platform::RegularFile{{m.io->fi.device, m.io->fi.inode}, platform::regular_file_size(m.io->fi.handle)};
  }
  const std::string output_name = build_output_name(input_name, context);
  // An output name that opens the input itself (input BIG.TXT, output argument TXT) is
  // refused before it is emptied, as is any file the run must not write.
  const std::string refusal = open_run_output(m, output_name);
  if (!refusal.empty()) {
    console_report("Error in opening " + output_name + ": " + refusal + "\r\n", output_name, refusal);
    batch_state(m).status = 1;
    close_run_files(m);
    m.io->answers.clear();
    return;
  }
  if (context.replace_input && m.io->fo.regular) files.output = platform::RegularFile{{m.io->fo.device, m.io->fo.inode}, 0};

  m.io->sync_pieces = context.sync;
  m.io->ahead.jobs = context.jobs > 0 ? context.jobs : std::min(platform::usable_cpus(), kDefaultMostJobs);
  m.io->filter_command = context.filter;
  m.io->name_pieces = context.name_pieces;
  // The options have checked their numbers and hand over those above the counters' range as
  // digits; the dialog's answers keep the counters' limit.
  m.io->wide_numbers = static_cast<bool>(context.plan);
  // The options form is a tool of its host: on a POSIX host it reads a text as such, to its
  // end, by lines that LF ends; the dialog, and the options on a DOS host, read a DOS text.
  m.io->unix_text = context.plan && platform::kUnixText;
  // The list lives as long as the machine's sums: a failure that ends the process unwinds this
  // call before the way out closes the last piece, which still takes its line in the list.
  std::shared_ptr<GrowingList> list;
  std::shared_ptr<RecoveryPieces> recovery;
  if (context.sums) {
    m.io->sums = std::make_unique<PieceSums>();
    const int64_t size = m.io->fi.regular ? platform::regular_file_size(m.io->fi.handle) : 0;
    const int64_t changed = m.io->fi.regular ? platform::modified_microseconds(m.io->fi.handle) : 0;
    // The whole is named after the input, or, for one that is no file, after its pieces' prefix.
    const bool after_input = named_after_input(m, input_name);
    const std::optional<std::string> prefix = context.plan ? pieces_prefix(*context.plan, after_input) : std::nullopt;
    list = std::make_shared<GrowingList>(after_input || !prefix ? input_name : *prefix, size, changed);
    m.io->sums->piece_complete = [list](Machine& machine, const PieceSums& sums) { list->piece_complete(machine, sums); };
    if (context.resume) {
      PieceSums* sums = m.io->sums.get();
      const UnfinishedMark now{file_part(input_name), size, changed};
      sums->before_first_piece = [sums, now, input_name](Machine& machine, const std::string& first_piece) {
        take_up_split(machine, *sums, input_name, now, first_piece);
      };
    }
    if (context.parity > 0) {
      const std::optional<uint64_t> count =
          context.plan && m.io->fi.regular ? known_count(*context.plan, input_size) : std::nullopt;
      recovery = std::make_shared<RecoveryPieces>(context.parity, count);
      follow_pieces(m, recovery, *m.io->sums, batch_state(m).input);
    }
  }
  // The line goes with the run, also when a failure ends the process: erased before its message.
  struct ProgressLine {
    Machine& m;
    ~ProgressLine() { progress_end(m); }
  } progress{m};
  if (context.progress) progress_start(m, m.io->fi.regular ? input_size : kUnknownTotal);
  const bool completed = run_script(m);
  // No piece is made ahead once the statements have ended, the last one's close included.
  stop_pieces_ahead(m);
  progress_end(m);
  m.io->answers.clear();
  if (files.output) files.output_is_piece = m.io->written->opened_by_script.count(files.output->identity) > 0;
  // The last piece is complete once its file is closed; the list is written while the input is
  // still open, so that the check that keeps every run's files off its input sees it.
  if (m.io->sums) {
    stream_close(m, m.io->fo);
    const std::unique_ptr<PieceSums> sums = std::move(m.io->sums);
    sums_finish(*sums);
    if (completed) list->finish(m, *sums, recovery ? recovery->write(m, *sums) : std::vector<ChecksumEntry>{});
  }
  // What earlier splits left beside the pieces goes only after a run that completed: a run that
  // failed leaves every file of those names as it found them. A run whose pieces went to a
  // filter made none of those names, and leaves them all.
  if (completed && !context.filter) remove_leftovers(m, context);
  close_run_files(m);
  end_pieces_ahead(m);
  platform::remove_scratch();
  end_run_writes(m, input_name);

  m.io->cutter.reset();
  if (completed && context.replace_input) replace_input_by_output(m, input_name, output_name, files);
  platform::forget_listings();
}

}  // namespace hewcut
