/*
 * Turns a command line written with options into a plan, or into one sentence of refusal, and a
 * plan into the answers the script's prompts are given. parse_options works in two passes: the
 * reader sorts the arguments into option values, flags, switches and inputs, and the checker then
 * judges them together and fills the plan. Either pass stops at its first refusal, and the refusal
 * text left in the OptionsLine is how the caller learns of it. Sizes and counts stay in the plan
 * as text, since answers_for, which also needs the input's size, reads them again when it makes
 * the answers.
 */
#include "driver/options.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "driver/parity.h"
#include "driver/switches.h"
#include "interp/hex.h"
#include "io/line_pattern.h"
#include "platform/erasure.h"
#include "platform/name_parts.h"
#include "platform/names.h"
#include "platform/piece_names.h"
#include "platform/process.h"
#include "registers/text_operands.h"

namespace hewcut {

namespace {

// The threshold in handed(): a number up to and including this one goes to the dialog as the user
// typed it.
constexpr int64_t kLargestCounter = 2147483647;       // the dialog's largest number, and its largest piece
// Values are held in int64_t, so read_number tests against this by division before it multiplies;
// testing the product would come too late.
constexpr int64_t kLargest = INT64_MAX;               // the options' largest number, and their largest piece
// counted() replaces or refuses a larger count, where a size may go up to kLargest.
constexpr int64_t kLargestCounted = 4294967295;       // the most lines, records or occurrences a piece counts
constexpr size_t kBreakStringField = 80;    // the characters the break string's field holds
constexpr size_t kPieceNameField = 4100;    // the characters the piece name's field holds

// The cast matters: std::toupper is undefined for a negative value, which a plain char above 0x7F
// can be.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The answer as the dialog reads a number from it: white space (blank, tab, LF, VT, FF, CR)
// taken off its start, blanks off its end.
std::string trimmed(const std::string& text) {
  // The two ends are treated differently. A tab before the number is dropped, but one after it
  // stays: "10K" followed by a tab leaves the unit "K" plus tab, which matches no unit and is
  // refused.
  size_t first = 0;
  while (first < text.size() && is_white_space(static_cast<uint8_t>(text[first]))) ++first;
  const size_t last = text.find_last_not_of(' ');
  // Text of white space alone ends here. For a tab and a blank, first is 2 and last is 0; the
  // empty result then fails in read_number for want of a digit.
  if (last == std::string::npos || last < first) return "";
  return text.substr(first, last - first + 1);
}

// The number forms, as the dialog reads them: the digits (a first group of any length, every
// group after a comma of three), then for a size blanks and a unit.
std::optional<int64_t> read_number(const std::string& answer, bool size, bool* too_large) {
  *too_large = false;
  const std::string text = trimmed(answer);
  int64_t value = 0;
  bool digits = false;
  // This one counter checks the grouping. "1234,567" passes, as the first group may have any
  // length; "1,,2" fails at the second comma with 0, and "10,00" fails after the loop with 2.
  int after_comma = -1;  // digits since the last comma; -1 before the first
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Asks whether value * 10 plus the digit would pass kLargest, without computing it. With
      // 922337203685477580 read so far, a 7 is still accepted and an 8 is not. The rest of the
      // text is not looked at once this fails, so a number that is too large is reported as such
      // even when letters follow it.
      if (value > (kLargest - (c - '0')) / 10) {
        *too_large = true;
        return std::nullopt;
      }
      value = value * 10 + (c - '0');
      digits = true;
      if (after_comma >= 0) ++after_comma;
    } else if (c == ',') {
      if (!digits || (after_comma != -1 && after_comma != 3)) return std::nullopt;
      after_comma = 0;
    } else {
      break;
    }
  }
  // The loop checks a group when the next comma comes, so the last group has to be checked here.
  if (!digits || (after_comma != -1 && after_comma != 3)) return std::nullopt;
  if (i == text.size()) return value;
  // A count ends with its digits: "10K" is a size but no count.
  if (!size) return std::nullopt;
  while (i < text.size() && text[i] == ' ') ++i;
  // The whole rest of the text is the unit and is compared whole, so "10 kib" matches KIB, "10K x"
  // matches nothing, and K (1024) is not mistaken for the start of KB (1000).
  std::string unit;
  for (; i < text.size(); ++i) unit += upper(text[i]);
  static const struct {
    const char* name;
    int64_t factor;
  } kUnits[] = {{"K", 1024},          {"KIB", 1024},    {"M", 1048576},    {"MIB", 1048576}, {"G", 1073741824},
                {"GIB", 1073741824}, {"KB", 1000},     {"MB", 1000000},   {"GB", 1000000000}};
  for (const auto& u : kUnits) {
    if (unit != u.name) continue;
    // Dividing keeps the product in range: 8589934591G is accepted, while 8589934592G would be
    // 2^63, one more than kLargest.
    if (value > kLargest / u.factor) {
      *too_large = true;
      return std::nullopt;
    }
    return value * u.factor;
  }
  return std::nullopt;
}

// Why the break string as written cannot be the dialog's answer, or "" when it can: every
// backslash begins a code of two hex digits (00 among them), something is left to match, and the
// text as written fits the field the dialog reads it into. *bytes := its bytes, the codes
// decoded, where it can.
std::string break_string_refusal(const std::string& text, std::string* bytes) {
  // The length is that of the text before decoding, because the text itself is what the dialog is
  // given: \0d\0a takes six of the 80 characters though it stands for two bytes.
  if (text.size() > kBreakStringField) {
    return "the break string is " + std::to_string(text.size()) + " characters long as written; its field holds " +
           std::to_string(kBreakStringField);
  }
  bytes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *bytes += text[i];
      continue;
    }
    // A position past the end counts as a bad digit, so a backslash among the last two characters
    // is refused and not read beyond the text.
    const int high = i + 1 < text.size() ? hex_digit_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) return "invalid hex code " + text.substr(i, 3) + " (a code is \\ and two hex digits)";
    *bytes += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own step passes the backslash. \41 thus gives 4 * 16 + 1 =
    // 65 and uses up three characters.
    i += 2;
  }
  // Each pass of the loop adds a byte or refuses, so this is reached with nothing decoded just
  // when the text was empty, as in --at= with no value.
  if (bytes->empty()) return "the break string is empty";
  return "";
}

// The options that take a value: the short letter, the long name, and where the value goes.
enum class Valued { kBytes, kNumber, kAt, kKind, kEvery, kLines, kRecords, kDir, kPrefix, kDigits, kFilter, kLineBytes, kJobs,
                    kMatch, kHeader, kParity };
struct ValuedOption {
  Valued which;
  char letter;  // 0: long form only
  const char* name;
};
// Written sizes its arrays by this table and indexes them by the enumerator, so a new Valued needs
// a row here or its index lies outside the arrays. The order of the rows is free, since lookups go
// by name or letter.
constexpr ValuedOption kValued[] = {
    {Valued::kBytes, 'b', "bytes"},   {Valued::kNumber, 'n', "number"},   {Valued::kAt, 0, "at"},
    {Valued::kKind, 0, "kind"},       {Valued::kEvery, 0, "every"},       {Valued::kLines, 'l', "lines"},
    {Valued::kRecords, 'r', "records"}, {Valued::kDir, 0, "dir"},
    {Valued::kPrefix, 0, "prefix"},     {Valued::kDigits, 0, "digits"},     {Valued::kFilter, 0, "filter"},
    {Valued::kLineBytes, 'C', "line-bytes"}, {Valued::kJobs, 0, "jobs"}, {Valued::kMatch, 0, "match"},
    {Valued::kHeader, 0, "header"}, {Valued::kParity, 0, "parity"},
};
// The valued options whose value may be left out, and what they then take.
constexpr struct {
  Valued which;
  const char* value;
} kDefaultValues[] = {{Valued::kHeader, "1"}};
// As with the valued options, an enumerator's number is its index in Written::flags, whose size
// comes from kFlags; the two must have the same number of entries.
enum class Flag { kCrlf, kSevenBit, kPause, kSums, kSync, kResume, kVerbose, kQuiet, kProgress, kSkip, kCsv };
constexpr struct {
  Flag which;
  const char* name;
} kFlags[] = {{Flag::kCrlf, "crlf"}, {Flag::kSevenBit, "7bit"}, {Flag::kPause, "pause"}, {Flag::kSums, "sums"},
              {Flag::kSync, "sync"}, {Flag::kResume, "resume"},
              {Flag::kVerbose, "verbose"}, {Flag::kQuiet, "quiet"},
              {Flag::kProgress, "progress"}, {Flag::kSkip, "skip"}, {Flag::kCsv, "csv"}};
// The flags that have a short form too.
constexpr struct {
  // A short form sets the same entry as the long one, so -v together with --verbose counts as
  // given twice.
  char letter;
  Flag which;
} kShortFlags[] = {{'v', Flag::kVerbose}, {'q', Flag::kQuiet}};

// The options as written, before they are checked together.
struct Written {
  // An empty optional means the option was not given. An option given with an empty value, such as
  // --dir=, is held as an empty string, so that the checker can refuse it by name.
  std::optional<std::string> values[std::size(kValued)];
  // Kept so that a refusal names the option in the form the user typed.
  std::string spelled[std::size(kValued)];  // how the user named each ("-b", "--bytes")
  bool flags[std::size(kFlags)] = {};
};

// Goes over the arguments once, from left to right. Options land in `written` for the checker;
// inputs and the DOS switches go straight into the OptionsLine. What it refuses itself needs no
// knowledge of the other options: unknown names, values that are absent or not allowed,
// repetitions, and /ans=.
class Reader {
 public:
  explicit Reader(OptionsLine* line) : line_(line) {}

  // Takes the arguments; false once one is refused.
  bool read(const std::vector<std::string>& args) {
    // Set by the first "--", which is itself dropped. A second "--" is then an input name, and so
    // are later arguments such as -b or /d.
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (!options_ended && a == "--") {
        options_ended = true;
      } else if (a == "-" || options_ended) {
        // "-" is standard input, which can be read once.
        if (a == "-" && std::count(line_->inputs.begin(), line_->inputs.end(), a) > 0) {
          return refuse("- (standard input) is named twice");
        }
        // A "-" is standard input even after "--": it enters the list like the other names, and
        // the test for a second one covers it there too.
        line_->inputs.push_back(a);
      } else if (a.size() < 2 || a[0] != '-') {
        // Empty and one-character arguments come this way as well, which lets the tests below look
        // at a[1].
        if (!take_switch(a)) return false;
      } else if (a[1] == '-') {
        // The index goes by pointer because an option may take the next argument as its value.
        // That argument is taken whatever it looks like: in "-b --" the "--" is the value and does
        // not end the options.
        if (!take_long(args, &i)) return false;
      } else if (!take_short(args, &i)) {
        return false;
      }
    }
    return true;
  }

  // Complete once read() has returned true; parse_options does not look at it otherwise.
  Written written;

 private:
  // Returns false so that a caller can record the reason and give up in one statement.
  bool refuse(const std::string& why) {
    line_->refusal = "hewcut: " + why;
    return false;
  }

  // An argument that is not an option: a DOS switch, or an input name.
  bool take_switch(const std::string& a) {
    if (is_answers_switch(a)) return refuse("options and /ans= cannot be given together");
    // A switch is used up here even when none of the three tests below matches it, and does not
    // become an input.
    if (is_switch_not_name(a)) {
      if (is_replace_switch(a)) line_->replace_input = true;
      if (is_sums_switch(a)) line_->sums = true;
      // The directory is what follows the switch's first two characters. Where an option given
      // twice is refused, a later switch of this kind replaces the earlier one.
      if (is_output_dir_switch(a)) line_->output_dir = a.substr(2);
      return true;
    }
    line_->inputs.push_back(a);
    return true;
  }

  // Short and long forms both store their value here under the same index, which is how "-b 1M
  // --bytes=2M" is caught. An empty value counts as given.
  bool set(Valued which, const std::string& spelled, const std::string& value) {
    const int k = static_cast<int>(which);
    if (written.values[k]) return refuse(spelled + " is given twice");
    written.values[k] = value;
    written.spelled[k] = spelled;
    return true;
  }

  bool take_long(const std::vector<std::string>& args, size_t* i) {
    const std::string& a = args[*i];
    // The first equals sign ends the name, so the value may hold more of them: --at=a=b is the
    // option "at" with the value "a=b".
    const size_t equals = a.find('=');
    const std::string name = a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    for (const auto& f : kFlags) {
      // Names must match in full; a shortened one such as --verb is unknown.
      if (name != f.name) continue;
      if (equals != std::string::npos) return refuse("--" + name + " takes no value");
      bool& flag = written.flags[static_cast<int>(f.which)];
      if (flag) return refuse("--" + name + " is given twice");
      flag = true;
      return true;
    }
    for (const ValuedOption& o : kValued) {
      if (name != o.name) continue;
      if (equals != std::string::npos) return set(o.which, "--" + name, a.substr(equals + 1));
      // An option with a default does not look at the next argument. In "--header 3 FILE" the
      // header is 1 line and 3 is an input name; the count has to be written --header=3.
      for (const auto& d : kDefaultValues) {
        if (d.which == o.which) return set(o.which, "--" + name, d.value);
      }
      if (*i + 1 >= args.size()) return refuse("--" + name + " needs a value");
      return set(o.which, "--" + name, args[++*i]);
    }
    return refuse("unknown option " + a + " (hewcut --help lists the options)");
  }

  // Short options may go together in one argument (-vq, -vb 10M, -vb10M): letters of flags, then
  // at most one letter that takes a value, which is the rest of the argument or the next one.
  bool take_short(const std::vector<std::string>& args, size_t* i) {
    const std::string& a = args[*i];
    // For -vb10M the first turn sets the v flag and goes on, and the second finds that b takes a
    // value, hands over "10M" and returns. For -vb 10M nothing is left after b, so the next
    // argument is taken.
    for (size_t at = 1; at < a.size(); ++at) {
      const std::string spelled = "-" + a.substr(at, 1);
      // With several letters in one argument the message has to say which one is unknown: "-x in
      // -vx", but just "-x" when it stands alone.
      const std::string unknown = a.size() == 2 ? a : spelled + " in " + a;
      bool known = false;
      for (const auto& f : kShortFlags) {
        if (a[at] != f.letter) continue;
        bool& flag = written.flags[static_cast<int>(f.which)];
        if (flag) return refuse(spelled + " is given twice");
        flag = true;
        known = true;
      }
      if (known) continue;
      for (const ValuedOption& o : kValued) {
        if (o.letter == 0 || a[at] != o.letter) continue;
        // The rest is the value as it stands, an equals sign included: -b=10M yields "=10M", which
        // is later refused as a size.
        if (at + 1 < a.size()) return set(o.which, spelled, a.substr(at + 1));
        if (*i + 1 >= args.size()) return refuse(spelled + " needs a value");
        return set(o.which, spelled, args[++*i]);
      }
      return refuse("unknown option " + unknown + " (hewcut --help lists the options)");
    }
    return true;
  }

  OptionsLine* line_;
};

// Checks the options together and fills the plan; false once one is refused.
class Checker {
 public:
  // Holds a reference to the options and a pointer to the line, so both must outlive the checker.
  Checker(const Written& w, OptionsLine* line) : w_(w), line_(line) {}

  // The order of the steps matters. The way of splitting comes first because most later checks ask
  // for it, the flags come before the checks of --parity and --filter that read them, and --prefix
  // comes last because it looks at the inputs. A refusal leaves the plan partly filled.
  bool check() {
    AnswerPlan& plan = line_->plan;
    // This array and the next run in parallel, and `way` indexes both: 0 is -b, 1 is -n, 2 is -l,
    // 3 is -r and 4 is -C. The comparisons below use these numbers, so a new way belongs at the
    // end, with the loop's bound raised.
    const char* const kWays[] = {"-b", "-n", "-l", "-r", "-C"};
    const Valued kWayOptions[] = {Valued::kBytes, Valued::kNumber, Valued::kLines, Valued::kRecords,
                                  Valued::kLineBytes};
    int way = -1;
    for (int k = 0; k < 5; ++k) {
      if (!given(kWayOptions[k])) continue;
      if (way >= 0) return refuse(std::string(kWays[way]) + " and " + kWays[k] + " cannot be given together");
      way = k;
    }
    const bool at = given(Valued::kAt);
    const bool match = given(Valued::kMatch);
    if (way < 0 && !at && !match) {
      return refuse("say how to split: -b SIZE, -C SIZE, -n N, -l N, -r LEN, --at=STRING or --match=REGEX");
    }
    // What remains for --at is to stand alone or to go with -b, -C or a plain -n N.
    if (at && (way == 2 || way == 3)) return refuse(std::string("--at cannot be given with ") + kWays[way]);
    if (match && (way >= 0 || at)) {
      return refuse(std::string("--match cannot be given with ") + (way >= 0 ? kWays[way] : "--at") +
                    ": it makes a new piece at every line that matches");
    }

    if (way == 0) {
      plan.way = AnswerPlan::Way::kSize;
      // With --at the least size falls to 0: "-b 0 --at=X" is accepted, "-b 0" alone is refused.
      if (!size_value(Valued::kBytes, &plan.size, at ? 0 : 1)) return false;
    } else if (way == 1) {
      plan.way = AnswerPlan::Way::kNumber;
      std::string n = value(Valued::kNumber);
      // "l/4" becomes "4" with to_line_end set. A bare "l/" is too short for this form, keeps its
      // letter and is then refused as a count.
      if (n.size() > 2 && (n[0] == 'l' || n[0] == 'L') && n[1] == '/') {
        plan.to_line_end = true;
        n = n.substr(2);
        if (at) return refuse("--at cannot be given with -n l/N, which breaks at line ends");
      }
      int64_t pieces = 0;
      if (!count_value(Valued::kNumber, n, &pieces)) return false;
      plan.pieces = pieces;
    } else if (way == 2) {
      plan.way = AnswerPlan::Way::kLines;
      if (!count_text(Valued::kLines, &plan.lines)) return false;
    } else if (way == 3) {
      plan.way = AnswerPlan::Way::kRecords;
      if (!count_text(Valued::kRecords, &plan.record_length)) return false;
    } else if (way == 4) {
      plan.way = AnswerPlan::Way::kLineBytes;
      if (!size_value(Valued::kLineBytes, &plan.size, 1)) return false;
    } else if (match) {
      plan.way = AnswerPlan::Way::kPattern;
      plan.match = value(Valued::kMatch);
      // The default for --match, set before --kind is looked at so that --kind can replace it.
      plan.kind = '1';
      std::string why;
      // Compiled while the command line is checked, so a bad expression is refused before an input
      // is worked on. The plan shares ownership of the result, so copies of the plan use one
      // compiled pattern.
      std::shared_ptr<const LinePattern> pattern = LinePattern::compile(*plan.match, &why);
      if (!pattern) return refuse(shown(Valued::kMatch, *plan.match) + ": " + why);
      plan.pattern = std::move(pattern);
    } else {
      plan.way = AnswerPlan::Way::kMatch;
    }

    if (at) {
      plan.at = value(Valued::kAt);
      // The plan keeps the text as written, because that is what the script is given; the decoded
      // bytes serve the --csv check in records_value.
      const std::string why = break_string_refusal(plan.at, &at_bytes_);
      if (!why.empty()) return refuse(spelled(Valued::kAt) + ": " + why);
    }
    if (given(Valued::kKind)) {
      if (!at && !match) return refuse("--kind goes with --at or --match");
      if (plan.way == AnswerPlan::Way::kLineBytes) {
        return refuse("--kind cannot be given with -C, whose pieces end after their break");
      }
      const std::string kind = value(Valued::kKind);
      if (kind == "start") {
        // The digits are the answers to the dialog's question about the kind of break; answers_for
        // passes the character on as it is.
        plan.kind = '1';
      } else if (kind == "end") {
        plan.kind = '2';
      } else if (kind == "drop") {
        plan.kind = '3';
      } else {
        return refuse("--kind=" + kind + ": the kind of break is start, end or drop");
      }
    }
    if (given(Valued::kEvery)) {
      if (plan.way != AnswerPlan::Way::kMatch && plan.way != AnswerPlan::Way::kRecords &&
          plan.way != AnswerPlan::Way::kPattern) {
        return refuse(
            "--every goes with --at alone (occurrences per piece), --match (matching lines per piece) or with -r "
            "(records per piece)");
      }
      if (!count_text(Valued::kEvery, &plan.every)) return false;
    } else if (plan.way == AnswerPlan::Way::kRecords) {
      // Past this point a plan for -r has a valid count in `every`, which the size check further
      // down relies on.
      return refuse("-r needs --every=N, the records in each piece");
    }
    plan.crlf = w_.flags[static_cast<int>(Flag::kCrlf)];
    plan.seven_bit = w_.flags[static_cast<int>(Flag::kSevenBit)];
    plan.pause = w_.flags[static_cast<int>(Flag::kPause)];
    // Can only raise the setting, since the reader may have set it already for a switch.
    if (w_.flags[static_cast<int>(Flag::kSums)]) line_->sums = true;
    line_->sync = w_.flags[static_cast<int>(Flag::kSync)];
    line_->resume = w_.flags[static_cast<int>(Flag::kResume)];
    line_->verbose = w_.flags[static_cast<int>(Flag::kVerbose)];
    line_->quiet = w_.flags[static_cast<int>(Flag::kQuiet)];
    line_->progress = w_.flags[static_cast<int>(Flag::kProgress)];
    // Has to come before the test of --resume below, because --parity turns the checksum list on;
    // --parity refuses --resume itself.
    if (given(Valued::kParity) && !parity_value()) return false;
    if (line_->resume && !line_->sums) {
      return refuse("--resume goes with --sums: the checksum list tells which pieces are whole");
    }
    if (plan.crlf && plan.way != AnswerPlan::Way::kRecords) return refuse("--crlf goes with -r");
    // Needs the way, to_line_end and the decoded break string, all settled above.
    if (!records_value()) return false;
    if (plan.seven_bit && plan.way != AnswerPlan::Way::kLines && plan.way != AnswerPlan::Way::kRecords) {
      return refuse("--7bit goes with -l or -r");
    }
    if (plan.way == AnswerPlan::Way::kRecords) {
      bool too_large = false;
      // Both texts have passed count_text, so they can be read again without a test, and the
      // length is at least 1, so the division below is sound. With --crlf a record takes two bytes
      // more: -r 80 makes 82 bytes each. Dividing avoids the overflow that multiplying could
      // bring.
      const int64_t length = *read_count(plan.record_length, &too_large) + (plan.crlf ? 2 : 0);
      const int64_t records = *read_count(plan.every, &too_large);
      if (records > kLargest / length) {
        return refuse("-r " + plan.record_length + " --every=" + plan.every +
                      ": a file can be at most 9223372036854775807 characters large");
      }
    }
    if (given(Valued::kDir)) {
      const std::string dir = value(Valued::kDir);
      // An empty value is refused on its own account, before the file system is asked.
      if (dir.empty() || !platform::path_is_directory(dir)) return refuse("--dir=" + dir + ": no such directory");
      plan.dir = platform::directory_prefix(dir);
    }
    if (given(Valued::kDigits)) {
      int64_t digits = 0;
      if (!count_value(Valued::kDigits, value(Valued::kDigits), &digits)) return false;
      if (digits > platform::kWidestPieceNumber) {
        return refuse(shown(Valued::kDigits, value(Valued::kDigits)) + ": a piece's number has from 1 to " +
                      std::to_string(platform::kWidestPieceNumber) + " digits");
      }
      plan.digits = static_cast<int>(digits);
    }
    if (given(Valued::kJobs)) {
      const std::optional<int> jobs = jobs_count(value(Valued::kJobs));
      if (!jobs) return refuse(shown(Valued::kJobs, value(Valued::kJobs)) + ": " + kJobsRefusal);
      line_->jobs = *jobs;
    }
    // Reads resume and sync, set above, and replace_input, set by the reader.
    if (given(Valued::kFilter) && !filter_value()) return false;
    // Must precede the prefix check, which takes the first input without testing that there is
    // one.
    if (line_->inputs.empty()) return refuse("no input is named");
    if (given(Valued::kPrefix) && !prefix_value()) return false;
    return true;
  }

 private:
  bool given(Valued which) const { return w_.values[static_cast<int>(which)].has_value(); }
  // Valid just for an option that was given, as it reads the optional without a test.
  std::string value(Valued which) const { return *w_.values[static_cast<int>(which)]; }
  std::string spelled(Valued which) const { return w_.spelled[static_cast<int>(which)]; }

  bool refuse(const std::string& why) {
    line_->refusal = "hewcut: " + why;
    return false;
  }

  // A spelling of two characters is a short option and is shown as "-b 10X"; a long one is shown
  // as "--bytes=10X".
  std::string shown(Valued which, const std::string& text) const {
    const std::string name = spelled(which);
    return name + (name.size() == 2 ? " " : "=") + text;
  }

  // The count in `text`, which is the option's value or (for -n l/N) its end.
  bool count_value(Valued which, const std::string& text, int64_t* n) {
    // Both failures come back without a value, so too_large is asked first. The message shows the
    // option's full value: for -n l/0 the count read is "0", but the user sees "-n l/0".
    bool too_large = false;
    const std::optional<int64_t> v = read_count(text, &too_large);
    const std::string as_written = shown(which, value(which));
    if (too_large) return refuse(as_written + ": a number can be at most 9223372036854775807");
    if (!v) return refuse(as_written + ": a count is written in digits, with commas between thousands (10,000)");
    if (*v < 1) return refuse(as_written + ": the count must be at least 1");
    *n = *v;
    return true;
  }

  // Checks the number but hands on the text, so that "10,000" can reach the dialog as typed. *out
  // is untouched when the count is refused.
  bool count_text(Valued which, std::string* out) {
    const std::string text = value(which);
    int64_t n = 0;
    if (!count_value(which, text, &n)) return false;
    if (which == Valued::kRecords && n > kLargestRecordLength) {
      return refuse(shown(which, text) + ": the record length must be from 1 to " + std::to_string(kLargestRecordLength));
    }
    *out = text;
    return true;
  }

  // --skip, --header and --csv: the ways whose pieces end at a line or record end, with the
  // options that keep them so.
  bool records_value() {
    AnswerPlan& plan = line_->plan;
    using Way = AnswerPlan::Way;
    // Stored before driver_cuts() is asked at the end, so that the plan it judges is complete.
    plan.skip = w_.flags[static_cast<int>(Flag::kSkip)];
    plan.csv = w_.flags[static_cast<int>(Flag::kCsv)];
    if (plan.skip && plan.way != Way::kPattern) return refuse("--skip goes with --match");
    // -C with --at is left out because its pieces end at the given string and not at a line end,
    // and a plain -n N because its pieces end at a byte count.
    const bool lines_ways = plan.way == Way::kLines || (plan.way == Way::kLineBytes && plan.at.empty()) ||
                            (plan.way == Way::kNumber && plan.to_line_end);
    if (given(Valued::kHeader)) {
      if (!lines_ways && plan.way != Way::kPattern) {
        return refuse("--header goes with -l, -C, -n l/N or --match, whose pieces begin with a line");
      }
      if (!count_text(Valued::kHeader, &plan.header)) return false;
    }
    if (plan.csv) {
      // Compares decoded bytes, so a line feed typed as itself serves as well as the code \0a. A
      // --kind rules this form out, even --kind=end.
      const bool at_line_end = plan.way == Way::kSize && at_bytes_ == "\n" && !given(Valued::kKind);
      if (!lines_ways && !at_line_end) {
        return refuse("--csv goes with -l, -C, -n l/N or -b with --at='\\0a', whose pieces end at a record's end");
      }
    }
    // When the driver cuts the pieces, the answers made in answers_for have no place for the 7-bit
    // question, so the option would be lost without a word.
    if (plan.seven_bit && plan.driver_cuts()) {
      return refuse(std::string("--7bit cannot be given with ") +
                    (plan.match ? "--match" : plan.csv ? "--csv" : "--header"));
    }
    return true;
  }

  // --prefix: the pieces of one input, in a directory that is there, under a name that is a
  // file's (the directory part, if any, is followed by something).
  bool prefix_value() {
    const std::string prefix = value(Valued::kPrefix);
    const std::string as_written = shown(Valued::kPrefix, prefix);
    if (prefix.empty()) return refuse(as_written + ": the pieces need a name before their numbers");
    // Reckoned with the widest number whatever --digits says: with 18 digits and the dot, the
    // longest prefix is 4100 - 19 = 4081 characters.
    if (prefix.size() + 1 + platform::kWidestPieceNumber > kPieceNameField) {
      return refuse("--prefix: the prefix is " + std::to_string(prefix.size()) + " characters long; with a dot and " +
                    std::to_string(platform::kWidestPieceNumber) + " digits a piece's name may be " +
                    std::to_string(kPieceNameField));
    }
    if (platform::is_separator(prefix.back())) {
      return refuse(as_written + ": names a directory; the pieces are named PREFIX.001, PREFIX.002, ...");
    }
    if (given(Valued::kDir)) {
      return refuse("--prefix and --dir cannot be given together: a directory part of the prefix says where the pieces go");
    }
    if (line_->inputs.size() > 1) {
      return refuse(as_written + ": the prefix names the pieces of one input, and " +
                    std::to_string(line_->inputs.size()) + " inputs are named");
    }
    // One such name could stand for several inputs, which would all write to the same piece names,
    // so counting the inputs is not enough.
    if (!line_->inputs.front().empty() && line_->inputs.front()[0] == '@') {
      return refuse(as_written + ": the prefix names the pieces of one input, and " + line_->inputs.front() +
                    " is a listing file of a batch");
    }
    // Empty when the prefix has no directory part; there is then nothing to look up.
    const std::string directory = prefix.substr(0, platform::last_component_start(prefix));
    if (!directory.empty() && !platform::path_is_directory(directory)) {
      return refuse(as_written + ": there is no directory " + directory);
    }
    line_->plan.prefix = prefix;
    return true;
  }

  // --parity=K: K recovery pieces beside the pieces, named in the checksum list, which it
  // implies. They are made of the bytes hewcut writes into the pieces' files.
  bool parity_value() {
    const std::string text = value(Valued::kParity);
    int64_t made = 0;
    if (!count_value(Valued::kParity, text, &made)) return false;
    if (made > kMostRecoveryPieces) {
      return refuse(shown(Valued::kParity, text) + ": a split has from 1 to " + std::to_string(kMostRecoveryPieces) +
                    " recovery pieces");
    }
    const std::string host = platform::erasure_refusal();
    if (!host.empty()) return refuse("--parity: " + host);
    if (line_->resume) {
      return refuse("--resume cannot be given with --parity: the recovery pieces are made of every piece's bytes as "
                    "they are written");
    }
    // Asks whether the option was given, because filter_value runs later and line_->filter is not
    // set yet.
    if (given(Valued::kFilter)) {
      return refuse("--parity cannot be given with --filter: the filter makes the pieces' files, and the recovery "
                    "pieces could not rebuild them");
    }
    line_->parity = static_cast<int>(made);
    line_->sums = true;
    return true;
  }

  // --filter: a command for the pieces' bytes, on a host that starts one. What is asked of
  // the pieces' files cannot be done where hewcut makes none: the filter makes what it makes.
  bool filter_value() {
    const std::string command = value(Valued::kFilter);
    if (command.empty()) return refuse(shown(Valued::kFilter, command) + ": the command is empty");
    const std::string host = platform::filter_refusal();
    if (!host.empty()) return refuse("--filter: " + host);
    if (line_->resume) {
      return refuse("--resume cannot be given with --filter: the filter makes the pieces' files, and hewcut cannot "
                    "tell which of them are whole");
    }
    if (line_->sync) {
      return refuse("--sync cannot be given with --filter: the filter writes the pieces' files, not hewcut");
    }
    // Set by a switch and not by an option, hence the name /d in the message.
    if (line_->replace_input) {
      return refuse("/d cannot be given with --filter: the pieces go to the filter, and no file of the run takes the "
                    "input's place");
    }
    line_->filter = command;
    return true;
  }

  // Works as count_text does, with the least value passed in; the text goes into the plan, unit
  // and commas included.
  bool size_value(Valued which, std::string* out, int64_t least) {
    const std::string text = value(which);
    bool too_large = false;
    const std::optional<int64_t> v = read_size(text, &too_large);
    if (too_large) {
      return refuse(shown(which, text) + ": a piece holds at most 9223372036854775807 bytes (8 EiB less one byte)");
    }
    if (!v) {
      return refuse(shown(which, text) +
                    ": a size is written in digits, with commas between thousands (10,000), and may end in K, M or G "
                    "(1024, 1024^2, 1024^3 bytes; also KiB, MiB, GiB) or KB, MB or GB (1000, 1000^2, 1000^3 bytes)");
    }
    if (*v < least) return refuse(shown(which, text) + ": the piece size must be at least 1 byte");
    *out = text;
    return true;
  }

  // A reference to the reader's result, not a copy; see the constructor.
  const Written& w_;
  OptionsLine* line_;
  // Stays empty without --at, so the comparison with a line feed in records_value then fails as it
  // should.
  std::string at_bytes_;  // --at's bytes, decoded
};

}  // namespace

// No value with *too_large false means the text is malformed; with *too_large true it is a number
// out of range.
std::optional<int64_t> read_count(const std::string& text, bool* too_large) {
  return read_number(text, false, too_large);
}

std::optional<int64_t> read_size(const std::string& text, bool* too_large) {
  return read_number(text, true, too_large);
}

// Decides by the arguments before the first "--": "FILE -- -b" uses no options. A lone "-" does
// not count as one, being a name for standard input.
bool uses_options(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a.size() >= 2 && a[0] == '-') return true;
  }
  return false;
}

OptionsLine parse_options(const std::vector<std::string>& args) {
  OptionsLine line;
  Reader reader(&line);
  if (!reader.read(args)) return line;
  // The result is not needed here: a refusal is already in the line that is returned.
  Checker(reader.written, &line).check();
  return line;
}

namespace {

// A size or count as the dialog is handed it: as written while a counter holds it, in plain digits
// above that (the script takes those as they are in the options form).
std::string handed(const std::string& text, bool size) {
  bool too_large = false;
  const std::optional<int64_t> value = read_number(text, size, &too_large);
  // "10,000" goes out unchanged, while 2G is 2147483648, one above the counter, and goes out as
  // those digits. Text that is no number, such as the empty size of a plan for -n, comes back as
  // it is.
  return value && *value > kLargestCounter ? std::to_string(*value) : text;
}

// A count of lines, records or occurrences in a piece. A piece counts at most 4294967295 of them
// (its counter goes round once); a unit takes at least one byte, so a count beyond the input's
// size puts the whole input in one piece, as its size does. Nothing when neither holds.
std::optional<std::string> counted(const std::string& text, uint64_t input_size, bool size_known,
                                   const char* units, std::string* refusal) {
  bool too_large = false;
  const int64_t n = read_number(text, false, &too_large).value_or(0);
  if (n <= kLargestCounted) return handed(text, false);
  // An empty input still needs a count of at least 1.
  const uint64_t all = input_size == 0 ? 1 : input_size;
  // With 5000000000 lines asked for, an input of 1000 bytes gets the count 1000, which it cannot
  // exceed. An input whose size is unknown, or is itself above the limit, is refused.
  if (size_known && all <= static_cast<uint64_t>(kLargestCounted)) return std::to_string(all);
  *refusal = text + " " + units + " in a piece: no piece of this input counts more than 4294967295";
  return std::nullopt;
}

}  // namespace

// The answers stand in the order the prompts ask for them, so adding or dropping one shifts the
// meaning of those after it. An empty string is an answer too, and holds its place in the list.
std::optional<std::vector<std::string>> answers_for(const AnswerPlan& plan, uint64_t input_size,
                                                    std::string* refusal, bool size_known) {
  using Way = AnswerPlan::Way;
  // Indexed by a bool: false picks "n", true picks "y".
  const std::string yes_no[2] = {"n", "y"};
  std::vector<std::string> answers;
  // Comes before the switch because ways such as kLines also have answers of their own there,
  // which would let the script do the cutting.
  if (plan.driver_cuts()) {
    // Kind 5 of the size way: the driver cuts the pieces (the size and break string unused).
    answers = {"s", "1", "y", "\\0a", "5", plan.dir, yes_no[plan.pause]};
    return answers;
  }
  switch (plan.way) {
    case Way::kSize:
    case Way::kNumber:
    case Way::kLineBytes: {
      std::string size = handed(plan.size, true);
      if (plan.way == Way::kNumber) {
        const uint64_t n = static_cast<uint64_t>(plan.pieces);
        // Rounds up so that the pieces cover the whole input: 10 bytes in 3 pieces gives (10 + 2)
        // / 3 = 4, hence 4, 4 and 2. Rounding down to 3 would leave a byte over. An empty input
        // gets size 1, because 0 would be no piece size.
        const uint64_t each = input_size == 0 ? 1 : (input_size + n - 1) / n;
        if (each > static_cast<uint64_t>(kLargest)) {
          *refusal = std::to_string(plan.pieces) + " pieces of its " + std::to_string(input_size) +
                     " bytes would each be larger than 9223372036854775807 bytes, the largest a piece holds";
          return std::nullopt;
        }
        size = std::to_string(each);
      }
      answers = {"s", size};
      if (plan.way == Way::kLineBytes) {
        // Kind 4: the pieces end after the last break that fits in them.
        answers.insert(answers.end(), {"y", plan.at.empty() ? "\\0a" : plan.at, "4"});
      } else if (plan.to_line_end) {
        // The break string is a line feed in the dialog's written form, and 2 is the kind that
        // --kind=end selects: the piece runs on to the end of the line.
        answers.insert(answers.end(), {"y", "\\0a", "2"});
      } else if (!plan.at.empty()) {
        answers.insert(answers.end(), {"y", plan.at, std::string(1, plan.kind)});
      } else {
        // No break string, so the questions that go with one get no answers: -b 64K gives s, 64K,
        // n and then the two common answers.
        answers.push_back("n");
      }
      break;
    }
    case Way::kMatch: {
      std::string every = plan.every;
      // An --every that was not given stays an empty answer and is not put through counted().
      if (!every.empty()) {
        const std::optional<std::string> n = counted(every, input_size, size_known, "occurrences", refusal);
        if (!n) return std::nullopt;
        every = *n;
      }
      answers = {"m", plan.at, std::string(1, plan.kind), every};
      break;
    }
    case Way::kPattern:  // cut by the driver, above
      break;
    case Way::kLines: {
      const std::optional<std::string> n = counted(plan.lines, input_size, size_known, "lines", refusal);
      if (!n) return std::nullopt;
      answers = {"l", "v", *n, yes_no[plan.seven_bit]};
      break;
    }
    case Way::kRecords: {
      const std::optional<std::string> n = counted(plan.every, input_size, size_known, "records", refusal);
      if (!n) return std::nullopt;
      // The record length goes in as written, since count_text has already held it to its own
      // smaller limit.
      answers = {"l", "f", plan.record_length, yes_no[plan.seven_bit], *n, yes_no[plan.crlf], "y"};
      break;
    }
  }
  // The directory and the pause close the list for each way handled in the switch; the branch for
  // the driver's own cutting puts them in itself.
  answers.push_back(plan.dir);
  answers.push_back(yes_no[plan.pause]);
  return answers;
}

std::optional<int> jobs_count(std::string_view text) {
  // Three digits at most, so the sum below cannot overflow an int. Signs, blanks and commas are
  // refused, unlike in the other counts; leading zeros are allowed, so "007" is 7.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int jobs = 0;
  for (const char c : text) jobs = jobs * 10 + (c - '0');
  if (jobs < 1 || jobs > kMostJobs) return std::nullopt;
  return jobs;
}

// Begins with "-or-" because main prints it after the script's usage text. The limits named in it
// (18 digits, 99 recovery pieces, 8 threads) are plain text, so a change to the constants has to
// be made here as well.
const char* options_help() {
  return "-or-    hewcut [options] FILENAME ...\n"
         "where every name is an input (- is standard input; a FIFO or a pipe is read as it comes),\n"
         "and the options answer the prompts:\n"
         "  -b SIZE, --bytes=SIZE   pieces of SIZE bytes (10000, 10,000, 64K, 10M, 1GB, ...)\n"
         "  -n N, --number=N        N pieces of equal size; -n l/N: each carried on to the end of its line\n"
         "  -C SIZE, --line-bytes=SIZE\n"
         "                          pieces of at most SIZE bytes of whole lines, a longer line cut at SIZE;\n"
         "                          with --at: each ending after the last STRING that fits in it\n"
         "  --at=STRING             with -b: carry each piece on to STRING; alone: break at each (\\0d\\0a: CR LF)\n"
         "  --kind=start|end|drop   STRING starts the new piece, ends the old one (default) or is dropped\n"
         "  --every=N               N occurrences of STRING in a piece; with -r, N records in a piece\n"
         "  --match=REGEX           a new piece at every line that matches REGEX (with --kind: the line starts the\n"
         "                          piece, the default, ends it or is dropped; --every=N: N matching lines to a piece)\n"
         "  --skip                  with --match: the lines before the first that matches are dropped\n"
         "  --header[=N]            with -l, -C, -n l/N or --match: the first N lines (1) on top of every piece\n"
         "  --csv                   lines are CSV records: an LF inside a quoted field ends none (with -l, -C,\n"
         "                          -n l/N, -b --at='\\0a')\n"
         "  -l N, --lines=N         N lines in a piece\n"
         "  -r LEN, --records=LEN   fixed records of LEN bytes (with --every)\n"
         "  --crlf                  with -r: CR LF after each record\n"
         "  --7bit                  with -l or -r: 8-bit to 7-bit conversion\n"
         "  --dir=DIR               the pieces go into DIR\n"
         "  --prefix=PREFIX         the pieces are PREFIX.001, PREFIX.002, ... (one input; not with --dir)\n"
         "  --digits=N              N digits in each piece's number (1 to 18)\n"
         "  --pause                 wait for a key before each piece, the first included\n"
         "  --sums                  BASE.SHA256 beside the pieces, for sha256sum -c and --join (/s)\n"
         "  --sync                  each piece written out to the disk before the next one begins\n"
         "  --jobs=N                N threads copy the pieces (default: the CPUs hewcut may use, at most 8)\n"
         "  --parity=K              K recovery pieces BASE.P01 ... beside the pieces (1 to 99; implies --sums):\n"
         "                          --join rebuilds up to K pieces that are missing or damaged\n"
         "  --resume                with --sums: take up a split that did not finish, keeping its whole pieces\n"
         "  --progress              a status line on standard error while the pieces are written (a terminal only)\n"
         "  --filter=COMMAND        each piece's bytes to sh -c COMMAND, FILE its name, instead of a file\n"
         "                          ('gzip > $FILE.gz'); one at a time, each ended before the next begins\n"
         "  --join PIECE [OUTPUT]   the pieces back in one file, checked against BASE.SHA256 (--force: replace OUTPUT;\n"
         "                          -v: say what was joined)\n"
         "  --                      the options end: every argument after it is a name\n"
         "  -v, --verbose           each piece's name on standard output once the piece is complete\n"
         "  -q, --quiet             nothing but failures (over -v and --progress)\n"
         "  -h, --help              this text\n"
         "  -V, --version           the version\n"
         "A run with options prints nothing when it succeeds; each failure is one line\n"
         "\"hewcut: NAME: reason\" on standard error, and the status is then 1.\n";
}

}  // namespace hewcut
