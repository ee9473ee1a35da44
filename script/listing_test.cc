// The lister and the named form of embedded commands: a listing encodes back to the code and
// labels it was made from, writes an embedded command by name and a data byte in hex, and the
// converter names exactly the embedded commands of a script.
#include "script/listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "interp/opcodes.h"
#include "pcode/image.h"
#include "script/notation.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

// The expectation does not stop the test: when encoding fails, the error and the source are
// printed and the caller goes on with whatever was encoded up to the failing line.
EncodedScript encoded(std::string_view source, bool include_added = true) {
  EncodedScript out;
  std::string error;
  EXPECT_TRUE(encode_script(source, EncodeOptions{include_added}, &out, &error)) << error << "\n" << source;
  return out;
}

// Like encoded, it reports a failure and goes on, so a refused listing shows up once here and
// again in the comparisons of the caller.
std::string listed(const EncodedScript& s) {
  std::string listing;
  std::string error;
  EXPECT_TRUE(list_code(s.code, s.label_offsets, &listing, &error)) << error;
  return listing;
}

// Encodes, lists and encodes the listing again: the same code and the same labels.
void expect_round_trip(std::string_view source, bool include_added = true) {
  const EncodedScript first = encoded(source, include_added);
  const std::string listing = listed(first);
  // The listing is encoded with the default options whatever include_added was: it shows the code
  // of one image and carries no '+' marks, so nothing in it can be left out.
  const EncodedScript second = encoded(listing);
  EXPECT_EQ(second.code, first.code) << listing;
  EXPECT_EQ(second.label_offsets, first.label_offsets) << listing;
}

// The statement lines of a listing, without the header comment.
std::vector<std::string> statement_lines(const std::string& listing) {
  std::vector<std::string> lines;
  for (const std::string& line : testing::lines_of(listing)) {
    // The header starts with '#', and a statement line starts with its '[' offset column, so the
    // first character is enough to tell them apart.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

TEST(ListingTest, SplittingScriptListsBackToItsImage) {
  const std::string source = testing::source_file("script/split.hws");
  // Leaving out the added statements moves the offsets behind them and may lead a label elsewhere,
  // so the two images are listed separately.
  for (bool include_added : {true, false}) {
    expect_round_trip(source, include_added);
    const EncodedScript s = encoded(source, include_added);
    // The round trip alone would also hold for a listing that cuts the same bytes at other places;
    // the count shows that there are as many lines as encoded statements.
    EXPECT_EQ(statement_lines(listed(s)).size(), s.statement_offsets.size()) << include_added;
  }
}

// Each row is one line of a script; the listing must write it back as `listed` (after the
// offset and label columns) and encode to the same bytes.
TEST(ListingTest, ArgumentsAreWrittenSoThatTheyEncodeBack) {
  // The strings carry C++ escapes on top of the notation's own: \"0\\0 in a row is the notation
  // "0\0, a quoted text holding one digit and its NUL.
  struct Case {
    const char* reason;
    const char* line;
    const char* listed;
  };
  // The rows pair places where a byte is a command with places where the same value is data: 9C is
  // {Increment} as the action of IfCounter but stays {9C} after SetIgnored. Others keep a byte in
  // braces because the bare character would be read differently: a 3 written plainly after @5
  // would make it label 53.
  const Case cases[] = {
      {"an embedded command is written by name", "IfCounter 99>\"0\\0,{9C}99", "IfCounter        99>\"0\\0,{Increment}99"},
      {"embedded commands nest: the action of an action", "IfCounter 70=\"1\\0,{9D}1^=\"\\0,{BC}1,7",
       "IfCounter        70=\"1\\0,{IfString}1^=\"\\0,{WriteText}1,7"},
      {"a label action stays a label", "IfBlank ^2,@4", "IfBlank          ^2,@4"},
      {"Decrement's action is an embedded command", "Decrement 61,{B5}@17", "Decrement        61,{Gosub}@17"},
      {"IfFileExists acts like the conditions", "IfFileExists ^\"X\\0,{9B}", "IfFileExists     ^\"X\\0,{Stop}"},
      {"reading-mode bytes are data, in hex", "SetDelimiters {0D},{0A}", "SetDelimiters    {0D},{0A}"},
      {"a data byte with an opcode's value stays hex", "SetIgnored {9C}", "SetIgnored       {9C}"},
      {"a NUL data byte does not end the statement", "SetDelimiters {00}", "SetDelimiters    {00}"},
      {"SetText's middle byte is data", "SetText 7{9C}\"\\r\\n\\0", "SetText          7{9C}\"\\r\\n\\0"},
      {"choices and separators are data", "SetChoices {9C},B", "SetChoices       {9C},B"},
      {"a pad byte is data", "SetPadChar {AF}", "SetPadChar       {AF}"},
      {"a '|' operator is written as the character", "IfCounter 8<\"10\\0{7C}8>\"15\\0,@55",
       "IfCounter        8<\"10\\0|8>\"15\\0,@55"},
      {"texts escape control bytes and high bytes", "Print \"a\\\\b\\r\\n\\a\\x1B\\xFF\\0",
       "Print            \"a\\\\b\\r\\n\\a\\x1B\\xFF\\0"},
      {"a blank that starts the arguments would be skipped", "Print {20}x", "Print            {20}x"},
      {"a blank that ends the arguments would be trimmed", "Print x{20}", "Print            x{20}"},
      {"a digit after @N would join the label number", "Print @5{33}", "Print            @5{33}"},
      {"a raw quote or '{' is no text or brace", "Print {22}{7B}", "Print            {22}{7B}"},
      {"'@' with no byte after it is no label", "Print x{40}", "Print            x{40}"},
      {"an opcode without a command is written in hex", "E0 1", "E0               1"},
      {"a statement without arguments", "Stop", "Stop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    expect_round_trip(std::string(c.line) + "\n");
    const std::vector<std::string> lines = statement_lines(listed(encoded(std::string(c.line) + "\n")));
    // This must stop the test, since the next line reads lines[0], which an empty listing does not
    // have.
    ASSERT_EQ(lines.size(), 1u);
    // The prefix is the offset column, one blank and five blanks where labels would stand, so
    // `listed` starts in the command column.
    EXPECT_EQ(lines[0], std::string("[    0]      ") + c.listed);
  }
}

// Byte sequences whose statements the lister cannot tell apart as the encoder made them: the
// listing may cut them elsewhere, but every label stays at a statement start and the bytes
// stay the same.
TEST(ListingTest, AmbiguousBytesStillEncodeBack) {
  // There is no expected listing here, because the lister may choose other statement bounds than
  // the source has; the bytes and labels are what must survive.
  struct Case {
    const char* reason;
    const char* source;
  };
  // In the first row the raw 22 looks like the start of a quoted text, which runs to the next NUL,
  // the one that ends the statement. Label 3 stands right behind that NUL, at offset 5, so the
  // lister still has to start a statement there.
  const Case cases[] = {
      {"a raw quote swallows the statement's end as a text", "Print {22}x\n3: Stop\nPrint {22}\nStop\n"},
      {"']' NUL inside the arguments", "Print ]{00}x\n"},
      {"a raw '@' right before the end", "Print {40}\n7: Print \"a\\0\n"},
      {"a NUL inside the arguments", "Print {00}abc\n"},
      {"an embedded command without its arguments", "IfBlank 1,{9E}\n"},
      {"a condition without its action", "IfBlank 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    expect_round_trip(c.source);
  }
}

TEST(ListingTest, OffsetsAndLabelsStandOnTheirStatements) {
  const std::string listing = listed(encoded("     Print \"ab\\0\n5,6: Stop\n+9:  Goto @5\n"));
  // Print takes 7 bytes (opcode, quote, a, b, NUL, ']' and NUL), so Stop lands at 7; its 3 bytes
  // put Goto at 10, and the 5 bytes of Goto bring the code to 15. The '+' is gone from the
  // listing, and labels 5 and 6 share one column.
  EXPECT_EQ(statement_lines(listing), (std::vector<std::string>{
                                          "[    0]      Print            \"ab\\0",
                                          "[    7] 5,6: Stop",
                                          "[   10] 9:   Goto             @5",
                                      }));
  // Finding the text at position 0 means that the listing starts with it. The three labels are 5,
  // 6 and 9; the reference @5 does not count as a definition.
  EXPECT_EQ(listing.rfind("# 15 bytes of code, 3 labels defined\n", 0), 0u) << listing;
}

// The bytes are given directly, since encode_script ends each statement with ']' and NUL and could
// not produce the first two rows.
TEST(ListingTest, CodeThatIsNoRowOfStatementsIsRefused) {
  constexpr uint8_t kPrint = static_cast<uint8_t>(Op::Print);
  constexpr uint8_t kStop = static_cast<uint8_t>(Op::Stop);
  struct Case {
    const char* reason;
    std::vector<uint8_t> code;
    int label_offset;  // of label 1; -20 for none
    const char* message;
  };
  // The code of the second row does end with ']' and NUL, but the ']' is taken as the opcode,
  // which leaves nothing to end the statement. In the last row offset 3 is just past the three
  // bytes of Stop, so even a label right at the end of the code is refused.
  const Case cases[] = {
      {"the code ends inside a statement", {kPrint, 'x', ']'}, -20, "does not end"},
      {"a statement shorter than opcode, ']' and NUL", {']', 0}, -20, "does not end"},
      {"a label inside the only statement", {kPrint, 'x', ']', 0}, 1, "label stands inside"},
      {"a label past the code", {kStop, ']', 0}, 3, "outside the code"},
  };
  for (const Case& c : cases) {
    std::array<int32_t, 256> labels;
    // Each label starts out undefined, so that label 1 alone can cause a refusal.
    labels.fill(-20);
    labels[1] = c.label_offset;
    std::string listing;
    std::string error;
    EXPECT_FALSE(list_code(c.code, labels, &listing, &error)) << c.reason;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.reason << ": " << error;
  }
}

TEST(NamedEmbeddedCommandTest, NamesAndHexBytesEncodeAlike) {
  // Both spellings go through the same brace decoding and leave one byte, so the code cannot show
  // which one was used.
  EXPECT_EQ(encoded("IfCounter 99>\"0\\0,{Increment}99\n").code, encoded("IfCounter 99>\"0\\0,{9C}99\n").code);
  EXPECT_EQ(encoded("Print {Stop}\n").code, encoded("Print {9B}\n").code) << "a name stands for its byte anywhere";

  struct Case {
    const char* reason;
    const char* line;
    const char* message;
  };
  // Each row must fail on its own message. The hint about case appears when a known name differs
  // in nothing but case, so Frobnicate gets the plain message.
  const Case cases[] = {
      {"an unknown name", "IfBlank 1,{Frobnicate}", "unknown command {Frobnicate}"},
      {"names are case-sensitive", "IfBlank 1,{increment}9", "(names are case-sensitive: Increment)"},
      {"an empty brace", "Print {}", "bad {HH} byte"},
      {"a stated offset that is not where the statement lands", "[    4] Stop", "offset 3, not at the stated 4"},
  };
  for (const Case& c : cases) {
    EncodedScript out;
    std::string error;
    // A good Stop stands before the tested line: it makes the expected line number 2, and its
    // three bytes make 3 the true offset for the row that states 4.
    EXPECT_FALSE(encode_script(std::string("Stop\n") + c.line + "\n", EncodeOptions{}, &out, &error)) << c.reason;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << c.reason << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.reason << ": " << error;
  }
}

TEST(NamedEmbeddedCommandTest, ConverterNamesOnlyEmbeddedCommands) {
  // IfBlank's action is IfString, whose own action is B5, so the names must follow the nesting.
  // The {9C} inside the quoted text is four characters and no byte, E0 has no name to write, and
  // AF after Print is data. The '\r' and the missing last newline check that the rest is copied
  // exactly.
  const std::string source =
      "# a comment with {9C} stays\n"
      "+5:  IfCounter        99>\"0\\0,{9C}99\r\n"
      "     SetDelimiters    {9C},{0A}\n"
      "     IfBlank          1,{9D}1=\"{9C}\\0,{B5}@5\n"
      "     IfBlank          1,{E0}1\n"
      "     Print            {AF}\n"
      "     Decrement        61,{Gosub}@5";
  const std::string expected =
      "# a comment with {9C} stays\n"
      "+5:  IfCounter        99>\"0\\0,{Increment}99\r\n"
      "     SetDelimiters    {9C},{0A}\n"
      "     IfBlank          1,{IfString}1=\"{9C}\\0,{Gosub}@5\n"
      "     IfBlank          1,{E0}1\n"
      "     Print            {AF}\n"
      "     Decrement        61,{Gosub}@5";
  std::string converted;
  std::string error;
  ASSERT_TRUE(name_embedded_commands(source, &converted, &error)) << error;
  EXPECT_EQ(converted, expected);

  // 0G is not two hex digits and no command has that name, so the conversion fails, and the
  // message must name the second line.
  EXPECT_FALSE(name_embedded_commands("Stop\nPrint {0G}\n", &converted, &error));
  EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
}

// The splitting script is written with its embedded commands by name: the converter has
// nothing left to convert, and the script with every {Name} written back as its opcode in hex
// encodes to the same image, with and without the added statements.
TEST(NamedEmbeddedCommandTest, SplittingScriptNamesItsEmbeddedCommands) {
  const std::string source = testing::source_file("script/split.hws");
  std::string converted;
  std::string error;
  ASSERT_TRUE(name_embedded_commands(source, &converted, &error)) << error;
  EXPECT_EQ(converted, source) << "an embedded command of the script is written in hex";
  // A converter that copied its input would pass the comparison above too; this shows that the
  // script really holds a name in an embedded place.
  EXPECT_NE(source.find("IfCounter        99>\"0\\0,{Increment}99\n"), std::string::npos);

  std::string hex = source;
  size_t named = 0;
// Expanded for one command, this replaces each {Name} in `hex` with its opcode in braces. The
// buffer holds the brace, two digits, the brace and the NUL, five in all; the - 1 leaves the
// literal's NUL out of the replaced length. The search goes on from the same position, where the
// hex form now stands.
#define HEWCUT_NAME_TO_HEX(op, name, fn, form, meaning)                                  \
  for (size_t at = hex.find("{" #name "}"); at != std::string::npos; at = hex.find("{" #name "}", at)) { \
    char byte[5];                                                                      \
    std::snprintf(byte, sizeof byte, "{%02X}", op);                                   \
    hex.replace(at, sizeof("{" #name "}") - 1, byte);                                  \
    ++named;                                                                           \
  }
  // The command list applies the macro to its entries, so a command added to the list is covered
  // here without a change to the test.
  HEWCUT_COMMANDS(HEWCUT_NAME_TO_HEX)
#undef HEWCUT_NAME_TO_HEX
  EXPECT_GT(named, 100u);
  // Added statements may hold embedded commands as well, and the image without them has other
  // offsets, so both are compared.
  for (bool include_added : {true, false}) {
    const EncodedScript by_name = encoded(source, include_added);
    const EncodedScript by_hex = encoded(hex, include_added);
    EXPECT_EQ(by_name.code, by_hex.code) << include_added;
    EXPECT_EQ(by_name.label_offsets, by_hex.label_offsets) << include_added;
  }
}

// The tool: the listing of the built program encodes, with the engine, to the very program;
// an image file lists alike; an engine without an image is refused.
TEST(ListingToolTest, ListingOfTheProgramMakesTheSameProgram) {
  testing::TempDir dir;
  const testing::Outcome listing = testing::run_program(HEWCUT_ENCODER_PATH, {"--list", testing::program_path()}, dir.path());
  // The rest of the test builds on this listing, so a failed run ends it here.
  ASSERT_EQ(listing.exit_status, 0);
  dir.write("listed.hws", listing.output);
  const testing::Outcome made = testing::run_program(
      HEWCUT_ENCODER_PATH, {dir.file("listed.hws"), testing::engine_path(), dir.file("again")}, dir.path());
  ASSERT_EQ(made.exit_status, 0);
  // Comparing inside EXPECT_TRUE keeps a failure to the short message instead of printing the
  // bytes of two programs.
  EXPECT_TRUE(dir.read("again") == testing::file_bytes(testing::program_path())) << "the program differs";

  // The image is built from the script with its added statements, as the tool's listing of the
  // program must then be the same, header included.
  const EncodedScript s = encoded(testing::source_file("script/split.hws"));
  const std::vector<uint8_t> image = build_image(s.code, s.label_offsets);
  dir.write("image", std::string(image.begin(), image.end()));
  const testing::Outcome from_image = testing::run_program(HEWCUT_ENCODER_PATH, {"--list", dir.file("image")}, dir.path());
  EXPECT_EQ(from_image.exit_status, 0);
  EXPECT_EQ(from_image.output, listing.output);

  // The refusal must show in the exit status and must leave the output empty, so that no partial
  // listing can be taken for a real one.
  const testing::Outcome engine = testing::run_program(HEWCUT_ENCODER_PATH, {"--list", testing::engine_path()}, dir.path());
  EXPECT_EQ(engine.exit_status, 1);
  EXPECT_EQ(engine.output, "");

  const testing::Outcome named = testing::run_program(
      HEWCUT_ENCODER_PATH, {"--name-embedded", testing::source_path("script/split.hws")}, dir.path());
  EXPECT_EQ(named.exit_status, 0);
  EXPECT_NE(named.output.find(testing::on_console("{Increment}99\n")), std::string::npos);
}

}  // namespace
}  // namespace hewcut
