// The grammar of the command list's forms against the code that reads statements: for every
// command, statements built from its form (the shortest, the longest, each optional part, each
// alternative) must be read to the same end by the grammar, the lister, the decoded statements
// and the command's handler, so that a change of a command's grammar in one of them and not in
// the others fails here.
#include "interp/shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fast/decoded.h"
#include "fast/fast_paths.h"
#include "driver/ending.h"
#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/opcodes.h"
#include "io/console.h"
#include "io/io_state.h"
#include "io/run_files.h"
#include "listing.h"
#include "notation.h"
#include "pcode/image.h"
#include "registers/fields.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

using Handler = void (*)(Machine&);

struct Command {
  uint8_t opcode;
  const char* name;
  Handler handler;
};

const std::vector<Command>& commands() {
  static const std::vector<Command> list = {
#define HEWCUT_COMMAND_ROW(op, name, fn, form, meaning) {op, #name, fn},
      HEWCUT_COMMANDS(HEWCUT_COMMAND_ROW)
#undef HEWCUT_COMMAND_ROW
  };
  return list;
}

constexpr uint8_t kTargetLabel = 'T';

// The code of one example: Stop, where a run starts and ends at once; the statement; two more
// Stops, the second of them at the label that actions and reading at the end of the input go to.
struct ExampleCode {
  std::vector<uint8_t> code;
  std::array<int32_t, 256> labels{};
  size_t begin = 0;    // the statement's opcode
  size_t bracket = 0;  // its ']', where its arguments end
  size_t end = 0;      // past its NUL
  size_t target = 0;   // the label's statement

  ExampleCode(uint8_t opcode, const std::string& arguments) {
    const std::string stop = std::string(1, static_cast<char>(Op::Stop)) + std::string("]\0", 2);
    std::string bytes = stop + static_cast<char>(opcode);
    begin = 3;
    bytes += arguments;
    bracket = bytes.size();
    bytes += std::string("]\0", 2);
    end = bytes.size();
    bytes += stop + stop;
    target = end + 3;
    code.assign(bytes.begin(), bytes.end());
    labels.fill(-1);
    labels[kTargetLabel] = static_cast<int32_t>(target);
    labels[kEndOfInputLabel] = static_cast<int32_t>(target);
  }
};

ExampleBytes example_bytes(uint8_t opcode) {
  ExampleBytes b;
  b.field = "1";
  b.counter = "2";
  b.number = "3";
  b.text = std::string("\"ab\0", 4);
  b.quoted_number = std::string("\"4\0", 3);
  b.rest = "-12";
  b.byte = "x";
  b.label = std::string(1, static_cast<char>(kTargetLabel));
  // An operator that each command takes: the calculations add, the comparisons test equality.
  const bool calculates = opcode == static_cast<uint8_t>(Op::Calculate) || opcode == static_cast<uint8_t>(Op::CalculateReal);
  b.op = calculates                                           ? "+"
         : opcode == static_cast<uint8_t>(Op::SplitDigits)    ? "/"
         : opcode == static_cast<uint8_t>(Op::MultiplyDigits) ? "*"
         : opcode == static_cast<uint8_t>(Op::SubtractDigits) ? "-"
                                                              : "=";
  b.actions = {"@" + b.label, std::string(1, static_cast<char>(Op::Increment)) + "5"};
  return b;
}

std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "{%02X}", c);
      out += hex;
    }
  }
  return out;
}

void load(Machine& m, const ExampleCode& example) {
  const std::vector<uint8_t> image = build_image(example.code, example.labels);
  ASSERT_EQ(parse_image(image, m), ImageStatus::kLoaded);
  testing::lay_out_fields(m, {20, 20, 20, 20, 20, 20, 20, 20, 20});
  for (int f = 1; f <= 9; ++f) testing::set_field(m, f, "ab");
  m.counters[1] = 1;  // counter 2
}

// The handler's run of the statement, in this process, up to the way out: where it leaves the
// position, or its message.
struct HandlerRun {
  testing::Outcome outcome;
  long position = -1;  // -1 when the handler did not come back
};

HandlerRun run_handler(const Command& c, const ExampleCode& example, const testing::TempDir& dir) {
  FullMachine m;
  load(m, example);
  // Enough bytes for every field of the longest reading statement.
  dir.write("in", std::string(400, 'x'));
  dir.write("ab", "a file\r\n");
  HandlerRun run;
  // The statements name their files as a run does, in the directory it stands in.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  run.outcome.output = testing::capture_stdout([&] {
    run.outcome.exit_status = run_to_end(m, [&] {
      open_run_input(m, "in");
      open_run_output(m, "out");
      m.io->answers = {"y", "y", "y"};
      // Return goes back into the statement itself, and so on past its NUL.
      m.call_stack[0] = static_cast<Position>(example.begin + 1);
      m.call_depth = 1;
      m.statement_start = static_cast<Position>(example.begin);
      m.position = static_cast<Position>(example.begin + 1);
      try {
        c.handler(m);
      } catch (const Ended& ended) {
        run.outcome.ended = ended;
        if (ended.scope == Ended::Scope::kProcess) throw;
        // A run that fails (Fail) ends here with its message, as the batch would go on.
        console_write(ended.message);
        return;
      }
      run.position = static_cast<long>(m.position);
    });
  });
  std::filesystem::current_path(was);
  return run;
}

// Commands whose handler's position after the statement says nothing of where its arguments end.
bool position_unused(uint8_t opcode) {
  return opcode == static_cast<uint8_t>(Op::Stop)   // ends the run where it stands
         || opcode == static_cast<uint8_t>(Op::Fail);  // ends the run with its message
}

TEST(Shape, EveryFormParses) {
  std::string error;
  EXPECT_TRUE(forms_parse(&error)) << error;
}

TEST(Shape, TheGrammarTheListerTheDecoderAndTheHandlerReadAStatementToTheSameEnd) {
  testing::TempDir dir;
  for (const Command& c : commands()) {
    const std::vector<std::string> examples = form_examples(c.opcode, example_bytes(c.opcode));
    ASSERT_FALSE(examples.empty()) << c.name;
    for (const std::string& arguments : examples) {
      SCOPED_TRACE(std::string(c.name) + " " + shown(arguments));
      const ExampleCode example(c.opcode, arguments);

      // The grammar, as the decoded statements read (to the end of the code) and as the lister
      // finds a statement's end (at ']' NUL).
      ShapeWalk walk;
      walk_statement(example.code, example.begin, example.code.size(), false, &walk);
      // A statement that ends with the text up to its NUL is read up to there.
      const bool to_nul = !walk.elements.empty() && walk.elements.back().kind == Element::kRest;
      EXPECT_TRUE(walk.complete);
      EXPECT_EQ(walk.end, to_nul ? example.bracket + 1 : example.bracket);
      ShapeWalk at_end;
      walk_statement(example.code, example.begin, example.code.size(), true, &at_end);
      EXPECT_TRUE(at_end.complete);
      EXPECT_EQ(at_end.end, example.bracket);

      // The lister: the statement as one, its embedded command where the grammar has it.
      std::vector<size_t> starts;
      std::string error;
      ASSERT_TRUE(split_statements(example.code, example.labels, &starts, &error)) << error;
      EXPECT_EQ(starts, (std::vector<size_t>{0, example.begin, example.end, example.target}));
      std::vector<size_t> commands_at;
      for (const ShapeElement& e : walk.elements) {
        if (e.kind == Element::kCommand) commands_at.push_back(e.begin);
      }
      EXPECT_EQ(embedded_command_offsets(example.code, example.begin, example.end), commands_at);

      // The handler: past the NUL, or where the statement goes (its label, its embedded command).
      const HandlerRun run = run_handler(c, example, dir);
      if (!position_unused(c.opcode)) {
        EXPECT_NE(run.position, -1) << "status " << run.outcome.exit_status << ": " << run.outcome.output;
        const bool jumps = static_cast<size_t>(run.position) == example.target;
        bool acts = false;
        for (size_t at : commands_at) acts = acts || static_cast<size_t>(run.position) == at;
        if (run.position != -1) {
          EXPECT_TRUE(static_cast<size_t>(run.position) == example.end || jumps || acts) << run.position;
        }
      }

      // The decoded form, where the command has one, goes where the handler went.
      if (kFastPaths && !position_unused(c.opcode)) {
        FullMachine m;
        load(m, example);
        m.fast_paths = true;
        reset_decoded(m);
        m.statement_start = static_cast<Position>(example.begin);
        m.position = m.statement_start + 1;
        if (run_decoded(m)) {
          EXPECT_EQ(m.position, run.position) << "decoded";
        }
      }

      // Every reference the grammar finds is one the handler reads: out of range, it is refused.
      for (const ShapeElement& e : walk.elements) {
        if (e.kind == Element::kCommand) break;  // the embedded command's own, read when it runs
        if (e.kind != Element::kField && e.kind != Element::kCounter && e.kind != Element::kNumber) continue;
        const std::string wrong = e.kind == Element::kField ? "999" : e.kind == Element::kCounter ? "9999" : "#9999";
        const size_t at = e.begin - example.begin - 1;
        std::string changed = arguments;
        changed.replace(at, e.end - e.begin, wrong);
        const HandlerRun refused = run_handler(c, ExampleCode(c.opcode, changed), dir);
        const char* message = e.kind == Element::kField ? "Field number too large" : "Counter number too large";
        EXPECT_EQ(refused.outcome.exit_status, 1) << shown(changed);
        EXPECT_NE(refused.outcome.output.find(message), std::string::npos) << shown(changed) << ": " << refused.outcome.output;
      }
    }
  }
}

// Lists the code and encodes the listing: the same code must come back.
void expect_listing_encodes_back(const std::vector<uint8_t>& code, const std::string& why) {
  std::array<int32_t, 256> labels{};
  labels.fill(-1);
  std::string listing;
  std::string error;
  ASSERT_TRUE(list_code(code, labels, &listing, &error)) << why << ": " << error;
  EncodedScript encoded;
  ASSERT_TRUE(encode_script(listing, EncodeOptions{}, &encoded, &error)) << why << ": " << error << "\n" << listing;
  EXPECT_EQ(encoded.code, code) << why << "\n" << listing;
}

std::vector<uint8_t> statement(Op op, std::string_view arguments) {
  const std::string bytes = static_cast<char>(op) + std::string(arguments) + std::string("]\0", 2);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Where the bytes are not what the form wants, the lister still writes what encodes to them.
TEST(Shape, ListedStatementsEncodeBackWhereTheBytesAreNotTheForms) {
  struct Row {
    const char* why;
    Op op;
    std::string arguments;
  } rows[] = {
      {"a byte other than '@' before Gosub's label byte", Op::Gosub, std::string("\x9E\0+", 3)},
      {"Goto's label byte that is the statement's ']'", Op::Goto, "@"},
      {"a counter without digits before Decrement's action", Op::Decrement, "@=\xAF"},
      {"a label where Print wants its items", Op::Print, "@\x05" "3"},
      {"a quote as SetPadChar's raw byte", Op::SetPadChar, "\""},
      {"a quoted text without its NUL", Op::SetText, "1,\"ab"},
      {"an action that is '@' with no label byte after it", Op::IfBlank, "1,@"},
      {"an embedded command that is no command", Op::IfCounter, std::string("1=2,\x41\"x\0", 8)},
  };
  for (const Row& r : rows) expect_listing_encodes_back(statement(r.op, r.arguments), r.why);

  // And statements of any bytes: commands with arguments drawn mostly from the bytes that
  // have a meaning in some form.
  const std::string meaningful = std::string("0123456789,\"@#^()=&|]\0 x-+<>$%*/\x9C\x99\x8D\x9E\xAF\x41", 36);
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> code;
    for (uint32_t s = 0, count = 1 + next(5); s < count; ++s) {
      code.push_back(static_cast<uint8_t>(next(20) == 0 ? next(256) : 0x80 + next(0x4B)));
      for (uint32_t i = 0, length = next(15); i < length; ++i) {
        code.push_back(static_cast<uint8_t>(next(7) == 0 ? next(256) : static_cast<uint8_t>(meaningful[next(36)])));
      }
      code.push_back(']');
      code.push_back(0);
    }
    expect_listing_encodes_back(code, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace hewcut
