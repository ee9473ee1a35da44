// The table of number and break-string forms (forms_table.h) run through both readers: each row
// through the option reader, and the same text typed as the answer to the dialog's question, in
// one batch run of the program over an input for each row. What each takes shows in the value
// the options read and in the pieces the dialog makes; what each refuses, in its message.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "tests/forms_table.h"
#include "tests/harness.h"
#include "tests/program_runs.h"

namespace hewcut {
namespace {

using testing::FormKind;
using testing::FormResult;
using testing::FormRow;
using testing::form_rows;

constexpr char kBanner[] = "Hewmaster v3.1-B\n";

// The questions a row of a kind answers: a count answers each of the three.
std::vector<FormKind> questions(FormKind kind) {
  if (kind == FormKind::kCount) return {FormKind::kLines, FormKind::kOccurrences, FormKind::kRecords};
  return {kind};
}

const char* question_name(FormKind q) {
  switch (q) {
    case FormKind::kSize: return "size";
    case FormKind::kCount: return "count";
    case FormKind::kLines: return "lines";
    case FormKind::kOccurrences: return "occurrences";
    case FormKind::kRecords: return "records";
    case FormKind::kRecordLength: return "record length";
    case FormKind::kBreakString: return "break string";
  }
  return "?";
}

// A text with its control and 8-bit bytes as \xHH, for the messages of a failing row.
std::string visible(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string trace(const FormRow& row, FormKind q) {
  return std::string(row.why) + " [" + question_name(q) + ": \"" + visible(row.text) + "\"]" +
         (row.differs ? std::string(" (the forms differ: ") + row.differs + ")" : "");
}

// --- The options form ---------------------------------------------------------------------

// The command line that gives the text as the answer to the question, and how the refusal names
// the option.
struct OptionLine {
  std::vector<std::string> args;
  std::string shown;
};

OptionLine option_line(FormKind q, const std::string& text) {
  switch (q) {
    case FormKind::kSize: return {{"-b", text, "x"}, "-b " + text};
    case FormKind::kLines: return {{"-l", text, "x"}, "-l " + text};
    case FormKind::kOccurrences: return {{"--at=;", "--every=" + text, "x"}, "--every=" + text};
    case FormKind::kRecords: return {{"-r", "1", "--every=" + text, "x"}, "--every=" + text};
    case FormKind::kRecordLength: return {{"-r", text, "--every=1", "x"}, "-r " + text};
    case FormKind::kBreakString: return {{"--at=" + text, "x"}, "--at"};
    case FormKind::kCount: break;
  }
  return {};
}

// What the option reader makes of the text, in words: "takes N", "takes it as written" or
// "refused: MESSAGE".
std::string read_by_options(FormKind q, const std::string& text) {
  const OptionLine line = option_line(q, text);
  const OptionsLine read = parse_options(line.args);
  if (!read.refusal.empty()) return "refused: " + read.refusal;
  const AnswerPlan& plan = read.plan;
  // The options hand the text to the dialog as written.
  const std::string handed = q == FormKind::kSize           ? plan.size
                             : q == FormKind::kLines        ? plan.lines
                             : q == FormKind::kRecordLength ? plan.record_length
                             : q == FormKind::kBreakString  ? plan.at
                                                            : plan.every;
  if (handed != text) return "takes it, handed on as \"" + visible(handed) + "\"";
  if (q == FormKind::kBreakString) return "takes it as written";
  bool too_large = false;
  const std::optional<int64_t> value = q == FormKind::kSize ? read_size(text, &too_large) : read_count(text, &too_large);
  return value ? "takes " + std::to_string(*value) : "takes it, but reads no value";
}

std::string expected_of_options(FormKind q, const std::string& text, const FormResult& r) {
  if (r.refused) return "refused: hewcut: " + option_line(q, text).shown + ": " + r.refusal.options;
  if (q == FormKind::kBreakString) return "takes it as written";
  return "takes " + std::to_string(r.value);
}

TEST(Forms, OptionReaderReadsEachRowAsTheTableSays) {
  for (const FormRow& row : form_rows()) {
    for (const FormKind q : questions(row.kind)) {
      SCOPED_TRACE(trace(row, q));
      EXPECT_EQ(read_by_options(q, row.text), expected_of_options(q, row.text, row.options));
    }
  }
}

// --- The dialog ---------------------------------------------------------------------------

// One input of the batch: the row's text typed as the answer to its question, the other answers
// around it, and what the run must show for it: the refusals (each message after its bell) and
// the pieces. A refused text is followed by an answer that is taken, so that the question is
// seen asked again.
struct DialogCase {
  const FormRow* row;
  FormKind question;
  std::string input;
  std::string answers;
  std::vector<std::string> refusals;
  std::vector<std::string> pieces;
  std::string shows;  // a line the transcript must hold once (the record way's piece size)
};

// A count or size shows exactly in the pieces while it is at most this many units of input; a
// larger one takes an input of one unit more, which stays whole.
constexpr int64_t kSizeShown = 1048576;
constexpr int64_t kCountShown = 20000;

// Letters, none of them a line end or Ctrl-Z, so that the record way reads every byte.
std::string letters(int64_t n) {
  std::string s;
  for (int64_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

std::string repeated(const std::string& unit, int64_t n) {
  std::string s;
  for (int64_t i = 0; i < n; ++i) s += unit;
  return s;
}

// The units of input for a value taken (0 for a count: no limit) and the pieces they make; a unit
// of one byte stands for letters, so that a misplaced cut shows in the bytes.
void split_units(DialogCase* c, const std::string& unit, int64_t value, int64_t shown) {
  const bool whole = value == 0 || value > shown;
  const int64_t units = whole ? shown + 1 : value + 1;
  c->input = unit.size() == 1 ? letters(units) : repeated(unit, units);
  if (whole) {
    c->pieces = {c->input};
  } else {
    const size_t cut = static_cast<size_t>(value) * unit.size();
    c->pieces = {c->input.substr(0, cut), c->input.substr(cut)};
  }
}

DialogCase dialog_case(const FormRow& row, FormKind q) {
  const FormResult& r = row.dialog;
  DialogCase c{&row, q, {}, {}, {}, {}, {}};
  if (r.refused) c.refusals = {r.refusal.dialog};
  const std::string& t = row.text;
  // A refused answer is followed by one that is taken: 7 bytes, 3 units, or the break string "!".
  switch (q) {
    case FormKind::kSize:
      if (r.refused) {
        c.input = "0123456789";
        // The size 0 is refused after the break question.
        c.answers = "s\n" + t + "\n" + (r.refusal.dialog == testing::kNoPieceSize.dialog ? "n\n" : "") + "7\nn\n\nn\n";
        c.pieces = {"0123456", "789"};
      } else {
        split_units(&c, "s", r.value, kSizeShown);
        c.answers = "s\n" + t + "\nn\n\nn\n";
      }
      break;
    case FormKind::kLines:
      if (r.refused) {
        c.input = "a\nb\nc\nd\n";
        c.answers = "l\nv\n" + t + "\n3\nn\n\nn\n";
        c.pieces = {"a\nb\nc\n", "d\n"};
      } else {
        split_units(&c, "l\n", r.value, kCountShown);
        c.answers = "l\nv\n" + t + "\nn\n\nn\n";
      }
      break;
    case FormKind::kOccurrences:
      if (r.refused) {
        c.input = "a;b;c;d;";
        c.answers = "m\n;\n2\n" + t + "\n3\n\nn\n";
        c.pieces = {"a;b;c;", "d;"};
      } else {
        split_units(&c, "o;", r.value, kCountShown);
        c.answers = "m\n;\n2\n" + t + "\n\nn\n";
      }
      break;
    case FormKind::kRecords:
      if (r.refused) {
        c.input = "abcd";
        c.answers = "l\nf\n1\nn\n" + t + "\n3\nn\ny\n\nn\n";
        c.pieces = {"abc", "d"};
        c.shows = "Each file will be 3 characters large";
      } else {
        split_units(&c, "r", r.value, kCountShown);
        c.answers = "l\nf\n1\nn\n" + t + "\nn\ny\n\nn\n";
        c.shows = "Each file will be " + std::to_string(r.value) + " characters large";
      }
      break;
    case FormKind::kRecordLength:
      if (r.refused) {
        c.input = "abcd";
        c.answers = "l\nf\n" + t + "\n3\nn\n1\nn\ny\n\nn\n";
        c.pieces = {"abc", "d"};
        c.shows = "Each file will be 3 characters large";
      } else {
        split_units(&c, "r", r.value, kCountShown * 4);
        c.answers = "l\nf\n" + t + "\nn\n1\nn\ny\n\nn\n";
        c.shows = "Each file will be " + std::to_string(r.value) + " characters large";
      }
      break;
    case FormKind::kBreakString:
      // Thrown away where it stands between < and >: the pieces are those two alone only when the
      // string the dialog decoded is the row's bytes.
      if (r.refused) {
        c.input = "<!>";
        c.answers = "m\n" + t + "\n!\n3\n\n\nn\n";
      } else {
        c.input = "<" + r.bytes + ">";
        c.answers = "m\n" + t + "\n3\n\n\nn\n";
      }
      c.pieces = {"<", ">"};
      break;
    case FormKind::kCount:
      break;
  }
  return c;
}

// The messages after each bell in a transcript.
std::vector<std::string> refusals_in(const std::string& text) {
  std::vector<std::string> found;
  for (size_t at = text.find('\a'); at != std::string::npos; at = text.find('\a', at + 1)) {
    found.push_back(text.substr(at + 1, text.find('\n', at) - at - 1));
  }
  return found;
}

// Pieces for a message: the short ones as they are, the others by their size.
std::string described(const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& p : pieces) {
    out += (out.empty() ? "" : ", ") + (p.size() <= 40 ? "\"" + visible(p) + "\"" : std::to_string(p.size()) + " bytes");
  }
  return "{" + out + "}";
}

size_t times(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Forms, DialogReadsEachRowAsTheTableSays) {
  std::vector<DialogCase> cases;
  for (const FormRow& row : form_rows()) {
    for (const FormKind q : questions(row.kind)) cases.push_back(dialog_case(row, q));
  }
  ASSERT_LT(cases.size(), 1000u) << "the inputs are named C000 to C999";

  testing::TempDir dir;
  std::string typed;
  std::vector<std::string> names;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string name = std::to_string(i);
    name = "C" + std::string(3 - name.size(), '0') + name;
    dir.write(name + ".IN", cases[i].input);
    names.push_back(name);
    typed += cases[i].answers;
  }
  const testing::Outcome run = testing::run_program(testing::program_path(), {"*.IN"}, dir.path(), typed);
  EXPECT_EQ(run.exit_status, 0) << testing::ending(run.output);

  // The transcript of each input begins with the banner.
  std::vector<std::string> transcripts;
  for (size_t at = run.output.find(kBanner); at != std::string::npos;) {
    const size_t next = run.output.find(kBanner, at + 1);
    transcripts.push_back(run.output.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  EXPECT_EQ(transcripts.size(), cases.size()) << testing::ending(run.output);
  transcripts.resize(cases.size());

  std::map<std::string, std::vector<std::string>> pieces;  // by input, in the order of their numbers
  for (const std::string& entry : dir.list()) {
    if (!entry.ends_with(".IN") && entry.starts_with("C")) pieces[entry.substr(0, 4)].push_back(dir.read(entry));
  }
  // A case that goes another way than the table says leaves answers to the questions of the
  // inputs after it (or takes theirs), so the check stops at the first.
  for (size_t i = 0; i < cases.size(); ++i) {
    const DialogCase& c = cases[i];
    SCOPED_TRACE(trace(*c.row, c.question) + " in " + names[i]);
    const std::vector<std::string> refusals = refusals_in(transcripts[i]);
    const std::vector<std::string>& made = pieces[names[i]];
    EXPECT_EQ(refusals, c.refusals) << visible(transcripts[i]);
    EXPECT_EQ(described(made), described(c.pieces));
    EXPECT_TRUE(made == c.pieces) << "the pieces differ in their bytes";
    bool as_told = refusals == c.refusals && made == c.pieces;
    if (!c.shows.empty()) {
      EXPECT_EQ(times(transcripts[i], c.shows), 1u) << visible(transcripts[i]);
      EXPECT_EQ(times(transcripts[i], "Each file will be "), 1u) << visible(transcripts[i]);
      as_told = as_told && times(transcripts[i], c.shows) == 1 && times(transcripts[i], "Each file will be ") == 1;
    }
    if (!as_told) {
      ADD_FAILURE() << "the inputs after " << names[i] << " are not checked: their answers went astray";
      break;
    }
  }
}

}  // namespace
}  // namespace hewcut
