/*
 * Runs parse_command_line on tables of arguments and compares the CommandLine it returns, covering
 * the form with slash switches, the options form, help and version, and --join. Each table row is
 * one command line, and SCOPED_TRACE puts its title into a failure's message. The parser also
 * reads HEWCUT_JOBS from the environment before it tells the forms apart, so the split and join
 * rows count on that variable being unset or holding a count that jobs_count accepts.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hewcut {
namespace {

// One command line in the form with slash switches, and the fields expected from it. "NUL" stands
// in a row where the parser keeps its default because no input or no output argument was given.
struct CommandLineCase {
  const char* title;
  std::vector<std::string> args;
  std::string input_name;
  std::string output_argument;
  bool replace_input;
  // Kept apart from output_dir because a bare /o sets this to true and leaves the directory empty.
  bool output_dir_given;
  std::string output_dir;
  std::vector<std::optional<std::string>> user_args;  // user arguments 1, 2, ...; the rest empty
};

// A slot that was never filled, which is not the same as one holding an empty string: the row with
// two empty arguments expects "" in its first three slots. It is defined ahead of kCases, whose
// rows copy it.
const std::optional<std::string> kNone;

// The first two arguments are stored as typed, and the scan then fills slots from user argument 3
// on. Where it starts decides most rows. A lone /ans=s,100 is scanned from the first argument, so
// it lands in slots 1 and 3 and leaves 2 empty. With BIG.TXT before it the scan starts at the
// second argument, giving slots 2 and 3. After an ordinary second argument such as OUT it starts
// at the third. In the last row a3 to a10 use up the slots, a11 and a12 are dropped, and /d is
// still seen.
const CommandLineCase kCases[] = {
    {"no arguments", {}, "NUL", "NUL", false, false, "", {}},
    {"a lone switch stays out of the input name and is user argument 3",
     {"/ans=s,100"}, "NUL", "NUL", false, false, "", {"/ans=s,100", kNone, "/ans=s,100"}},
    {"input and a special second argument: argument 2 as typed and again as user argument 3",
     {"BIG.TXT", "/ans=s,100"}, "BIG.TXT", "NUL", false, false, "",
     {"BIG.TXT", "/ans=s,100", "/ans=s,100"}},
    {"input, output argument and the switch third",
     {"BIG.TXT", "OUT", "/ans=s,100"}, "BIG.TXT", "OUT", false, false, "",
     {"BIG.TXT", "OUT", "/ans=s,100"}},
    {"another argument before the switch takes user argument 3",
     {"BIG.TXT", "OUT", "/x", "/ans=s"}, "BIG.TXT", "OUT", false, false, "",
     {"BIG.TXT", "OUT", "/x", "/ans=s"}},
    {"switches in upper case, /o with its directory",
     {"BIG.TXT", "OUT", "/D", "/OD:\\TMP", "x"}, "BIG.TXT", "OUT", true, true, "D:\\TMP",
     {"BIG.TXT", "OUT", "x"}},
    {"lower-case switches; /o with nothing after it",
     {"BIG.TXT", "OUT", "/o", "/d"}, "BIG.TXT", "OUT", true, true, "", {"BIG.TXT", "OUT"}},
    {"a /d that is only the start of an argument is a user argument",
     {"BIG.TXT", "OUT", "/dx"}, "BIG.TXT", "OUT", false, false, "", {"BIG.TXT", "OUT", "/dx"}},
    {"a switch second is scanned too", {"BIG.TXT", "/d"}, "BIG.TXT", "NUL", true, false, "", {"BIG.TXT", "/d"}},
    {"a special first argument is not scanned when a second follows",
     {"/d", "/ans=s"}, "NUL", "NUL", false, false, "", {"/d", "/ans=s", "/ans=s"}},
    {"a special first argument alone is scanned", {"/d"}, "NUL", "NUL", true, false, "", {"/d"}},
    {"a first argument that begins with a special character is a name here",
     {"+X", "OUT", "y"}, "+X", "OUT", false, false, "", {"+X", "OUT", "y"}},
    {"an absolute path is a name, also under /data or /opt, never /d or /o",
     {"/data/big.log", "/ans=s"}, "/data/big.log", "NUL", false, false, "", {"/data/big.log", "/ans=s", "/ans=s"}},
    {"... /opt/x with a /d after it", {"/opt/x.log", "/d"}, "/opt/x.log", "NUL", true, false, "", {"/opt/x.log", "/d"}},
    {"a parent-directory path, a hidden name and a bracket are names",
     {"../big.txt", "OUT"}, "../big.txt", "OUT", false, false, "", {"../big.txt", "OUT"}},
    {"... a hidden name", {".hidden"}, ".hidden", "NUL", false, false, "", {".hidden"}},
    {"... a bracket", {"[2024] x.log"}, "[2024] x.log", "NUL", false, false, "", {"[2024] x.log"}},
    {"switches in any case are still switches first", {"/ANS=s,1"}, "NUL", "NUL", false, false, "",
     {"/ANS=s,1", kNone, "/ANS=s,1"}},
    {"/o with a directory name and no path after it is a switch first", {"/otmp"}, "NUL", "NUL", false, true, "tmp",
     {"/otmp"}},
    {"wildcards are names in the first position", {"*.TXT"}, "*.TXT", "NUL", false, false, "", {"*.TXT"}},
    {"wildcards are special in the second position",
     {"BIG.TXT", "?X"}, "BIG.TXT", "NUL", false, false, "", {"BIG.TXT", "?X", "?X"}},
    {"a list file", {"@LIST.TXT"}, "@LIST.TXT", "NUL", false, false, "", {"@LIST.TXT"}},
    {"/s is the driver's, not a user argument: /ans= after it is still user argument 3",
     {"BIG.TXT", "/S", "/ans=s,1"}, "BIG.TXT", "NUL", false, false, "", {"BIG.TXT", "/S", "/ans=s,1"}},
    {"a leading ./ is dropped from the input name", {"./big.txt"}, "big.txt", "NUL", false, false, "",
     {"./big.txt"}},
    {"a leading .\\ is dropped too, also before a pattern",
     {".\\data\\*.log", "OUT"}, "data\\*.log", "OUT", false, false, "", {".\\data\\*.log", "OUT"}},
    {"empty arguments name nothing", {"", ""}, "NUL", "NUL", false, false, "", {"", "", ""}},
    {"user argument 10 is the last; switches after the extra arguments still count",
     {"BIG", "OUT", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12", "/d"}, "BIG", "OUT", true,
     false, "", {"BIG", "OUT", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}},
};

TEST(CommandLineTest, SplitsArgumentsIntoInputOutputSwitchesAndUserArguments) {
  for (const CommandLineCase& c : kCases) {
    SCOPED_TRACE(c.title);
    CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.input_name, c.input_name);
    EXPECT_EQ(line.context.output_argument, c.output_argument);
    EXPECT_EQ(line.context.replace_input, c.replace_input);
    EXPECT_EQ(line.context.output_dir_given, c.output_dir_given);
    EXPECT_EQ(line.context.output_dir, c.output_dir);
    // Goes through all the slots, not just those the row lists, so an argument that strays into a
    // later slot fails the row too.
    for (size_t i = 0; i < line.user_args.size(); ++i) {
      std::optional<std::string> expected = i < c.user_args.size() ? c.user_args[i] : kNone;
      EXPECT_EQ(line.user_args[i], expected) << "user argument " << i + 1;
    }
  }
}

TEST(CommandLineTest, SpecialCharactersOfTheSecondPosition) {
  // The X after the character shows that the first character alone decides, whatever follows it.
  for (char c : std::string("/\\+|><,.:;[]\"*?")) EXPECT_TRUE(is_special_second(std::string(1, c) + "X")) << c;
  // "a/b" holds a special character, but not in front, so it can still be an output argument.
  for (const char* name : {"BIG", "0X", "@L", "-x", "_a", "~b", "#1", "=", "a/b"}) {
    EXPECT_FALSE(is_special_second(name)) << name;
  }
}

// --help and --version before a "--" ask for nothing else; the "--" itself is no argument.
TEST(CommandLineTest, HelpAndVersionBeforeTheEndOfOptions) {
  // The parser stops looking for these two once one is found, which is why --version before --help
  // gives the version. "./--help" is not equal to "--help", so it passes as a name and then loses
  // its prefix, ending as the same input that "--" gives.
  const struct {
    const char* why;
    std::vector<std::string> args;
    Request request;
    std::string input_name;
  } kRequests[] = {
      {"--help alone", {"--help"}, Request::kHelp, ""},
      {"--version after a file", {"BIG.TXT", "--version"}, Request::kVersion, ""},
      {"the first of the two counts", {"--version", "--help"}, Request::kVersion, ""},
      {"--help after other switches", {"/ans=s", "/d", "--help"}, Request::kHelp, ""},
      {"after -- a file named --help", {"--", "--help"}, Request::kSplit, "--help"},
      {"./--help names the file too", {"./--help"}, Request::kSplit, "--help"},
      {"an ordinary split", {"BIG.TXT", "/ans=s"}, Request::kSplit, "BIG.TXT"},
  };
  for (const auto& c : kRequests) {
    SCOPED_TRACE(c.why);
    const CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.request, c.request);
    // For help and version the parser returns before it looks at names, so input_name still has
    // its default and the empty string in those rows is not compared.
    if (c.request == Request::kSplit) {
      EXPECT_EQ(line.input_name, c.input_name);
    }
  }
}

// An option anywhere before "--" makes every name an input, with no output argument and no
// user arguments for the script; "-" is standard input there, and refused in the DOS form.
TEST(CommandLineTest, OptionsMakeEveryNameAnInput) {
  // The inputs are empty in two kinds of row: a refused line, and the slash form, which puts its
  // one name in input_name instead. The value after -b or -l belongs to the option and must not
  // turn up among the inputs.
  const struct {
    const char* why;
    std::vector<std::string> args;
    Request request;
    std::vector<std::string> inputs;
  } kLines[] = {
      {"an option after the name", {"BIG.TXT", "-l", "2"}, Request::kSplit, {"BIG.TXT"}},
      {"a second name is an input, not the output argument", {"BIG.TXT", "OUT", "-b", "1"}, Request::kSplit,
       {"BIG.TXT", "OUT"}},
      {"a leading ./ is dropped from each input", {"-b", "1", "./a", "./b"}, Request::kSplit, {"a", "b"}},
      {"after --, a name that begins with - is the DOS form's input", {"--", "-x.txt", "/ans=s"}, Request::kSplit, {}},
      {"- as the DOS form's input", {"-"}, Request::kRefused, {}},
      {"- with options is standard input", {"-b", "1", "-"}, Request::kSplit, {"-"}},
      {"standard input among files", {"-b", "1", "a", "-"}, Request::kSplit, {"a", "-"}},
      {"standard input named twice", {"-b", "1", "-", "-"}, Request::kRefused, {}},
      {"a refused option", {"BIG.TXT", "-b", "8589934592G"}, Request::kRefused, {}},
  };
  for (const auto& c : kLines) {
    SCOPED_TRACE(c.why);
    const CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.inputs, c.inputs);
    // The plan is copied only from an options line that was accepted, together with its inputs, so
    // in these rows the two are present or absent together.
    EXPECT_EQ(line.context.plan.has_value(), !c.inputs.empty());
    EXPECT_EQ(line.refusal.empty(), c.request != Request::kRefused) << line.refusal;
    // Holds for the row with OUT as well: with an option on the line, OUT is the second input and
    // the output argument keeps its default.
    EXPECT_EQ(line.context.output_argument, "NUL");
    // The row that begins with "--" is left out here, since the slash form does fill user
    // arguments, with -x.txt and /ans=s.
    if (!c.inputs.empty()) {
      for (const std::optional<std::string>& argument : line.user_args) EXPECT_FALSE(argument.has_value());
    }
  }
  // The same line as in the table, where it only showed that inputs stays empty; here its name is
  // found in input_name.
  EXPECT_EQ(parse_command_line({"--", "-x.txt", "/ans=s"}).input_name, "-x.txt");
  // Both forms must lead to the same field: /s through the scan of the arguments, --sums through
  // the options. The last line shows that it stays false when not asked for.
  EXPECT_TRUE(parse_command_line({"BIG.TXT", "/s", "/ans=s,1,n,,n"}).context.sums);
  EXPECT_TRUE(parse_command_line({"-b", "1", "--sums", "BIG.TXT"}).context.sums);
  EXPECT_FALSE(parse_command_line({"-b", "1", "BIG.TXT"}).context.sums);
}

// --join takes a piece's name, an optional output and --force, in any order, and nothing else.
TEST(CommandLineTest, JoinTakesAPieceAndAnOutput) {
  // Names are collected in the order they come, the first as the piece and the second as the
  // output, so --join may stand between them, as in the second row. It has to come before any
  // "--", because the parser searches for it only up to there. In the last row -b is refused as
  // soon as it is met, before the names are counted.
  const struct {
    const char* why;
    std::vector<std::string> args;
    Request request;
    std::string piece;
    std::optional<std::string> output;
    bool force;
  } kLines[] = {
      {"a piece alone", {"--join", "BIG.001"}, Request::kJoin, "BIG.001", std::nullopt, false},
      {"a piece and its output, forced", {"--force", "BIG.001", "--join", "/tmp/BIG.TXT"}, Request::kJoin, "BIG.001",
       "/tmp/BIG.TXT", true},
      {"after --, a name that begins with -", {"--join", "--", "-x.001"}, Request::kJoin, "-x.001", std::nullopt, false},
      {"no piece", {"--join"}, Request::kRefused, "", std::nullopt, false},
      {"three names", {"--join", "a.001", "b", "c"}, Request::kRefused, "", std::nullopt, false},
      {"a splitting option with it", {"--join", "a.001", "-b", "1"}, Request::kRefused, "", std::nullopt, false},
  };
  for (const auto& c : kLines) {
    SCOPED_TRACE(c.why);
    const CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.request, c.request) << line.refusal;
    // A refused line never gets as far as storing its names, so the remaining columns of such a
    // row are fillers and are skipped.
    if (c.request != Request::kJoin) continue;
    EXPECT_EQ(line.join.piece, c.piece);
    EXPECT_EQ(line.join.output, c.output);
    EXPECT_EQ(line.join.force, c.force);
  }
}

}  // namespace
}  // namespace hewcut
