/*
 * Checks how a command line becomes the list of answers that the splitting dialog would have been
 * given, and which command lines are turned down. Two stages are exercised in a fixed order:
 * parse_options sees only the arguments and yields a plan, the inputs, the switches and a refusal;
 * answers_for then needs the input's size to finish that plan. A helper runs both stages and
 * flattens whatever comes out into one string, so a table row can expect answers or a refusal in
 * the same field. Expectations about names, switches and refusals read the parsed line directly.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

// The answers the options give for an input of `size` bytes, one string ("s|10000|n||n").
std::string answers(const std::vector<std::string>& args, uint64_t size = 1000) {
  const OptionsLine line = parse_options(args);
  // A refused line ends here, before its plan is used. The two prefixes keep the stages apart:
  // "refused: " comes from the arguments alone, "not for this input: " from the arguments together
  // with the size.
  if (!line.refusal.empty()) return "refused: " + line.refusal;
  std::string refusal;
  const std::optional<std::vector<std::string>> given = answers_for(line.plan, size, &refusal);
  if (!given) return "not for this input: " + refusal;
  std::string joined;
  // Empty answers stay visible as two bars in a row: s, 1000, n, an empty one and n give
  // "s|1000|n||n". The bar depends on the text gathered so far, not on the position, so the form
  // relies on the first answer not being empty; in these tables it is s, m or l.
  for (const std::string& a : *given) joined += (joined.empty() ? "" : "|") + a;
  return joined;
}

// Each way of splitting, written as users write it, stands for the dialog's answers in the
// order the questions come (the last two: the drive, or the directory, and the pause).
TEST(Options, StandForTheDialogsAnswers) {
  struct Case {
    const char* why;
    // Ends up with an input name (x) in each row, since a line without one is refused before any
    // answers are made.
    std::vector<std::string> args;
    // The input's size in bytes. It decides the rows with -n and those whose count passes
    // 4294967295; in rows such as -l 100 the answers don't depend on it.
    uint64_t size;
    std::string answers;
  };
  // The rows pin both sides of each limit. A size of 2,147,483,647 keeps its commas, while 4G
  // becomes 4 * 1024^3 = 4294967296 and 3GB becomes 3000000000. A count that passes 32 bits is
  // replaced by the input's size, which no piece can exceed: 5000000000 occurrences in 10 bytes
  // become 10, and 4294967296 lines in 1000 bytes become 1000. An empty input gives 1 there, not
  // 0. The kind of break is answered as 1 for start, 3 for drop, and 2 when none is named.
  const Case cases[] = {
      {"-b, the size as written", {"-b", "10M", "x"}, 1000, "s|10M|n||n"},
      {"--bytes= and a value joined to -b", {"--bytes=64K", "x"}, 1000, "s|64K|n||n"},
      {"... -b10000", {"-b10000", "x"}, 1000, "s|10000|n||n"},
      {"-b carried on to a break string, the kind by name", {"x", "-b", "1000", "--at=\\0d\\0a", "--kind=start"}, 5,
       "s|1000|y|\\0d\\0a|1||n"},
      {"with a break string -b may be 0", {"-b", "0", "--at=x", "x"}, 5, "s|0|y|x|2||n"},
      {"--at alone is the match way; a comma is an ordinary byte", {"--at=a,b", "x"}, 5, "m|a,b|2|||n"},
      {"... with --every and drop", {"--at=x", "--every=3", "--kind=drop", "x"}, 5, "m|x|3|3||n"},
      {"lines, 7-bit", {"-l", "100", "--7bit", "x"}, 5, "l|v|100|y||n"},
      {"records with CR LF: the size is confirmed", {"-r", "80", "--every=10", "--crlf", "x"}, 5,
       "l|f|80|n|10|y|y||n"},
      {"-n: the size divided, rounded up (9 in 4: pieces of 3)", {"-n", "4", "x"}, 9, "s|3|n||n"},
      {"-n that divides evenly", {"--number=4", "x"}, 1000, "s|250|n||n"},
      {"-n on an empty input: its one empty piece", {"-n", "4", "x"}, 0, "s|1|n||n"},
      {"-n larger than the input: one byte each", {"-n", "10", "x"}, 3, "s|1|n||n"},
      {"-n l/N: carried on to the end of a line", {"-n", "l/2", "x"}, 9, "s|5|y|\\0a|2||n"},
      {"a size past the counters' range, handed over in plain digits", {"-b", "4G", "x"}, 5, "s|4294967296|n||n"},
      {"... the largest, with commas", {"-b", "9,223,372,036,854,775,807", "x"}, 5, "s|9223372036854775807|n||n"},
      {"... carried on to a break string", {"-b", "3GB", "--at=x", "x"}, 5, "s|3000000000|y|x|2||n"},
      {"a size up to 2147483647 stays as written", {"-b", "2,147,483,647", "x"}, 5, "s|2,147,483,647|n||n"},
      {"-n 1 of 5 GiB", {"-n", "1", "x"}, 5368709120, "s|5368709120|n||n"},
      {"-n 2 of 5 GB", {"-n", "2", "x"}, 5000000000, "s|2500000000|n||n"},
      {"-n 1 of the largest file", {"-n", "1", "x"}, 9223372036854775807u, "s|9223372036854775807|n||n"},
      {"lines past 2^31, below 2^32: counted in plain digits", {"-l", "3,000,000,000", "x"}, 5, "l|v|3000000000|n||n"},
      {"the most lines a piece counts", {"-l", "4294967295", "x"}, 5368709120, "l|v|4294967295|n||n"},
      {"lines past 2^32 in a smaller input: its size, the same one piece", {"-l", "4294967296", "x"}, 1000,
       "l|v|1000|n||n"},
      {"... of an empty input", {"-l", "9223372036854775807", "x"}, 0, "l|v|1|n||n"},
      {"... of an input of 4 GiB or more", {"-l", "4294967296", "x"}, 4294967296,
       "not for this input: 4294967296 lines in a piece: no piece of this input counts more than 4294967295"},
      {"occurrences past 2^32", {"--at=x", "--every=5000000000", "x"}, 10, "m|x|2|10||n"},
      {"records past 2^31 a piece", {"-r", "1", "--every=2,147,483,648", "x"}, 5, "l|f|1|n|2147483648|n|y||n"},
      {"records past 2^32 a piece", {"-r", "2", "--every=4294967296", "x"}, 5, "l|f|2|n|5|n|y||n"},
      {"pieces of records past 2^31 bytes", {"-r", "1000", "--every=3000000", "x"}, 5, "l|f|1000|n|3000000|n|y||n"},
      {"--pause", {"-l", "1", "--pause", "x"}, 5, "l|v|1|n||y"},
  };
  for (const Case& c : cases) {
    // The rows share one expectation line, so a failure is told apart only by this trace.
    // EXPECT_EQ doesn't stop the test, and the later rows still run.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(answers(c.args, c.size), c.answers);
  }
}

// An input that is no file tells no size: a count past 32 bits cannot be taken for it.
TEST(Options, CountsPast32BitsNeedTheInputsSize) {
  std::string refusal;
  const OptionsLine line = parse_options({"-l", "4294967296", "x"});
  // The last argument says that the size is not known, so the 0 is no measurement. With a known
  // size of 0, a count this large is answered with 1 instead, as the table above shows.
  EXPECT_FALSE(answers_for(line.plan, 0, &refusal, false));
  EXPECT_EQ(refusal, "4294967296 lines in a piece: no piece of this input counts more than 4294967295");
  // One less than the refused count fits in 32 bits and needs no size. Only the result is checked,
  // because refusal still holds the text of the call before.
  EXPECT_TRUE(answers_for(parse_options({"-l", "4294967295", "x"}).plan, 0, &refusal, false));
}

// --dir names an existing directory; the answer ends in a separator, which is how the script
// tells it from a drive letter.
TEST(Options, DirectoryAnswerEndsInASeparator) {
  testing::TempDir dir;
  // A plain file, so that a path which exists but is no directory can be tried below.
  dir.write("file", "");
  EXPECT_EQ(answers({"-b", "1", "--dir=" + dir.path(), "x"}), "s|1|n|" + dir.path() + "/|n");
  // A separator already written is not doubled: both spellings give the same answer.
  EXPECT_EQ(answers({"-b", "1", "--dir=" + dir.path() + "/", "x"}), "s|1|n|" + dir.path() + "/|n");
  EXPECT_EQ(answers({"-b", "1", "--dir=" + dir.file("file"), "x"}),
            "refused: hewcut: --dir=" + dir.file("file") + ": no such directory");
  // An empty value is refused, not taken as if --dir had been left out.
  EXPECT_EQ(answers({"-b", "1", "--dir=", "x"}), "refused: hewcut: --dir=: no such directory");
}

// Names, switches and the end of the options.
TEST(Options, NamesInAnyOrder) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::vector<std::string> inputs;
    bool replace;
    // Empty when no /o was given; otherwise the text joined to the switch, so /otmp gives "tmp".
    std::optional<std::string> output_dir;
  };
  // The switch is matched in capitals too (/D), but not by its first letters alone: /data/big.log
  // also begins with /d and must remain an input.
  const Case cases[] = {
      {"names before, between and after options", {"a", "-b", "1", "b", "--pause", "c"}, {"a", "b", "c"}, false, {}},
      {"after --, an option is a name", {"-b", "1", "--", "-l", "--at=x"}, {"-l", "--at=x"}, false, {}},
      {"/d and /o are the driver's switches", {"-b", "1", "a", "/D", "/otmp"}, {"a"}, true, "tmp"},
      {"an absolute path is a name", {"-b", "1", "/data/big.log"}, {"/data/big.log"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const OptionsLine line = parse_options(c.args);
    EXPECT_EQ(line.refusal, "");
    EXPECT_EQ(line.inputs, c.inputs);
    EXPECT_EQ(line.replace_input, c.replace);
    EXPECT_EQ(line.output_dir, c.output_dir);
  }
  // An option counts even when a name stands before it, while /ans= in the next check does not
  // make the line one with options.
  EXPECT_TRUE(uses_options({"BIG.TXT", "-l", "2"}));
  EXPECT_FALSE(uses_options({"BIG.TXT", "/ans=s,1,n,,n"}));
  EXPECT_FALSE(uses_options({"--", "-x.txt", "/ans=s,1,n,,n"})) << "after --, -x.txt is a name";
}

// --filter takes its command as written, in either spelling, and gives no answer of its own;
// the Windows program, which has no shell to start it in, refuses it.
TEST(Options, FilterTakesItsCommandWhereTheHostStartsOne) {
  // The two spellings are the value joined by = and the value as the next argument. Either way the
  // command is a single argument whose spaces, > and $FILE must come through unchanged.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-b", "10", "--filter=gzip > $FILE.gz", "x"},
                                               std::vector<std::string>{"--filter", "gzip > $FILE.gz", "-b", "10", "x"}}) {
    const OptionsLine line = parse_options(args);
#ifdef _WIN32
    EXPECT_EQ(line.refusal, "hewcut: --filter: the Windows program starts no command for the pieces");
#else
    EXPECT_EQ(line.refusal, "");
    EXPECT_EQ(line.filter, std::optional<std::string>("gzip > $FILE.gz"));
    // The same line without --filter must give the same answers, so the command has to travel
    // beside the plan.
    EXPECT_EQ(answers(args), answers({"-b", "10", "x"}));
#endif
  }
}

// --parity=K gives no answer of its own and implies the checksum list, which names the
// recovery pieces; the Windows program, built without an erasure-code library, refuses it.
TEST(Options, ParityImpliesTheListWhereTheHostHasTheCode) {
  const std::vector<std::string> args{"-b", "10", "--parity=3", "x"};
  const OptionsLine line = parse_options(args);
#ifdef _WIN32
  EXPECT_EQ(line.refusal,
            "hewcut: --parity: the Windows program makes no recovery pieces: it is built without an erasure-code library");
#else
  EXPECT_EQ(line.refusal, "");
  EXPECT_EQ(line.parity, 3);
  EXPECT_TRUE(line.sums);
  EXPECT_EQ(answers(args), answers({"-b", "10", "x"}));
  // 0 stands for no recovery pieces. It can't be mistaken for a request, since --parity=0 is
  // itself refused.
  EXPECT_EQ(parse_options({"-b", "10", "x"}).parity, 0);
#endif
}

// Every refusal says why in one line, before anything is opened. The refusals of a value's form
// are in the forms table (tests/forms_table.h), beside the dialog's.
TEST(Options, RefusedWithOneLineSayingWhy) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    // The text after "hewcut: ", which the loop below puts in front of each message.
    std::string message;
  };
  // The row of records beyond the largest file sits just past the limit: 1000 * 9223372036854776
  // is 9223372036854776000, 193 more than 9223372036854775807, so the product has to be checked
  // without wrapping. In the row of an option given twice, -b and --bytes count as one option, and
  // the message quotes the later spelling.
  const Case cases[] = {
      {"a size of another form", {"--bytes=1.5e6", "x"},
       "--bytes=1.5e6: a size is written in digits, with commas between thousands (10,000), and may end in K, M or G "
       "(1024, 1024^2, 1024^3 bytes; also KiB, MiB, GiB) or KB, MB or GB (1000, 1000^2, 1000^3 bytes)"},
      {"no pieces", {"-n", "0", "x"}, "-n 0: the count must be at least 1"},
      {"... nor to the end of a line, shown as written", {"-n", "l/0", "x"}, "-n l/0: the count must be at least 1"},
      {"pieces of records beyond the largest file", {"-r", "1000", "--every=9223372036854776", "x"},
       "-r 1000 --every=9223372036854776: a file can be at most 9223372036854775807 characters large"},
      {"two ways", {"-b", "10", "-l", "3", "x"}, "-b and -l cannot be given together"},
      {"a break string with lines", {"-l", "3", "--at=x", "x"}, "--at cannot be given with -l"},
      {"a break string with l/N", {"-n", "l/3", "--at=x", "x"}, "--at cannot be given with -n l/N, which breaks at line ends"},
      {"no way at all", {"--pause", "x"}, "say how to split: -b SIZE, -C SIZE, -n N, -l N, -r LEN, --at=STRING or --match=REGEX"},
      {"a kind without a break string", {"-b", "1", "--kind=end", "x"}, "--kind goes with --at or --match"},
      {"a kind of another name", {"--at=x", "--kind=middle", "x"}, "--kind=middle: the kind of break is start, end or drop"},
      {"--every in the size way", {"-b", "1", "--at=x", "--every=2", "x"},
       "--every goes with --at alone (occurrences per piece), --match (matching lines per piece) or with -r (records per piece)"},
      {"records without their count", {"-r", "80", "x"}, "-r needs --every=N, the records in each piece"},
      {"CR LF outside records", {"-l", "1", "--crlf", "x"}, "--crlf goes with -r"},
      {"7-bit outside lines and records", {"-b", "1", "--7bit", "x"}, "--7bit goes with -l or -r"},
      {"/ans= with options", {"x", "-b", "1", "/ans=s,1,n,,n"}, "options and /ans= cannot be given together"},
      {"standard input twice", {"-b", "1", "-", "-"}, "- (standard input) is named twice"},
      {"no input", {"-b", "1"}, "no input is named"},
      {"an unknown option", {"-z", "x"}, "unknown option -z (hewcut --help lists the options)"},
      {"an unknown long option", {"--size=1", "x"}, "unknown option --size=1 (hewcut --help lists the options)"},
      {"a value missing at the end", {"x", "-b"}, "-b needs a value"},
      {"a flag with a value", {"-l", "1", "--pause=yes", "x"}, "--pause takes no value"},
      {"an option twice", {"-b", "1", "--bytes=2", "x"}, "--bytes is given twice"},
      {"no recovery piece", {"-b", "1", "--parity=0", "x"}, "--parity=0: the count must be at least 1"},
      {"more recovery pieces than two digits name", {"-b", "1", "--parity=100", "x"},
       "--parity=100: a split has from 1 to 99 recovery pieces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The whole text is compared, so a reworded message, or a different rule answering first,
    // fails the row.
    EXPECT_EQ(parse_options(c.args).refusal, "hewcut: " + c.message);
  }
}

}  // namespace
}  // namespace hewcut
