// The splitting script as the program carries it: the encoding of script/split.hws is checked
// against the reference layout of the original script (the offset and opcode of each of its 350
// statements, and the statement at which each of its 56 labels stands), the image built from it
// byte by byte, and the program that the build makes from the engine and the script.
#include <gtest/gtest.h>

#include "driver/options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fast/fast_paths.h"
#include "pcode/image.h"
#include "pcode/stamp.h"
#include "fast/fused_loops.h"
#include "interp/machine.h"
#include "interp/opcodes.h"
#include "script/listing.h"
#include "script/notation.h"
#include "tests/harness.h"

namespace hewcut {
namespace {

// Statement No. n (from 1) of the original script: the offset of its opcode byte and the opcode.
struct StatementRef {
  uint32_t offset;
  Op opcode;
};
constexpr StatementRef kStatements[] = {
    {0, Op::Print}, {63, Op::SetLevel}, {67, Op::DefineFields}, {158, Op::SetCounter}, {165, Op::SetCounter},
    {172, Op::SetPadChar}, {176, Op::GetUserArgument}, {182, Op::Uppercase}, {186, Op::IfBlank},
    {211, Op::Print}, {465, Op::Stop}, {468, Op::GetUserArgument}, {474, Op::IfBlank}, {494, Op::Find},
    {505, Op::IfCounter}, {517, Op::Append}, {525, Op::Goto}, {530, Op::Copy}, {543, Op::Print},
    {594, Op::IfCounter}, {606, Op::IfCounter}, {627, Op::IfCounter}, {640, Op::Print}, {649, Op::Uppercase},
    {653, Op::IfString}, {679, Op::IfString}, {690, Op::IfString}, {701, Op::Print}, {749, Op::IfCounter},
    {761, Op::IfCounter}, {777, Op::IfCounter}, {793, Op::IfCounter}, {806, Op::Print}, {860, Op::IfCounter},
    {873, Op::IfCounter}, {895, Op::IfCounter}, {908, Op::Print}, {917, Op::Uppercase}, {922, Op::IfString},
    {943, Op::IfString}, {956, Op::SetCounter}, {963, Op::Gosub}, {968, Op::Gosub}, {973, Op::DigitsToNumber},
    {979, Op::Calculate}, {993, Op::GetPosition}, {997, Op::ReadBlock}, {1001, Op::Increment},
    {1006, Op::PutCharCode}, {1018, Op::Decrement}, {1023, Op::IfCounter}, {1034, Op::WriteBlock},
    {1043, Op::Decrement}, {1047, Op::Goto}, {1052, Op::IfCounter}, {1063, Op::WriteBlock},
    {1071, Op::Calculate}, {1079, Op::SetPosition}, {1083, Op::IfString}, {1095, Op::ReadBlock},
    {1099, Op::Increment}, {1104, Op::PutCharCode}, {1116, Op::Decrement}, {1121, Op::Find},
    {1130, Op::IfCounter}, {1142, Op::IfString}, {1153, Op::IfString}, {1164, Op::Decrement},
    {1169, Op::WriteBlock}, {1178, Op::Decrement}, {1187, Op::WriteBlock}, {1196, Op::Calculate},
    {1205, Op::Calculate}, {1214, Op::SetPosition}, {1218, Op::Goto}, {1223, Op::Calculate},
    {1234, Op::Decrement}, {1239, Op::WriteBlock}, {1248, Op::Decrement}, {1257, Op::Calculate},
    {1266, Op::SetPosition}, {1270, Op::Goto}, {1275, Op::Decrement}, {1280, Op::WriteBlock},
    {1289, Op::Decrement}, {1298, Op::Calculate}, {1309, Op::Calculate}, {1318, Op::SetPosition},
    {1322, Op::Goto}, {1327, Op::WriteBlock}, {1336, Op::GetPosition}, {1340, Op::ReadBlock},
    {1344, Op::Goto}, {1349, Op::Gosub}, {1354, Op::Gosub}, {1359, Op::Gosub}, {1364, Op::Gosub},
    {1369, Op::IfString}, {1390, Op::GetPosition}, {1394, Op::ReadBlock}, {1398, Op::Increment},
    {1403, Op::PutCharCode}, {1415, Op::Decrement}, {1420, Op::Find}, {1429, Op::IfCounter},
    {1441, Op::IfCounter}, {1457, Op::WriteBlock}, {1468, Op::GetPosition}, {1472, Op::Calculate},
    {1483, Op::SetPosition}, {1487, Op::Goto}, {1492, Op::IfString}, {1503, Op::IfString},
    {1514, Op::Decrement}, {1519, Op::WriteBlock}, {1528, Op::Decrement}, {1537, Op::WriteBlock},
    {1546, Op::Calculate}, {1555, Op::Calculate}, {1564, Op::SetPosition}, {1568, Op::Goto},
    {1573, Op::Calculate}, {1584, Op::Decrement}, {1589, Op::WriteBlock}, {1598, Op::Decrement},
    {1607, Op::Calculate}, {1616, Op::SetPosition}, {1620, Op::Goto}, {1625, Op::Decrement},
    {1630, Op::WriteBlock}, {1639, Op::Decrement}, {1648, Op::Calculate}, {1659, Op::Calculate},
    {1668, Op::SetPosition}, {1672, Op::Goto}, {1677, Op::SetCounter}, {1686, Op::NumberToText},
    {1693, Op::PadLeft}, {1697, Op::Copy}, {1703, Op::Append}, {1709, Op::IfCounter}, {1721, Op::OpenOutput},
    {1729, Op::IfBlank}, {1768, Op::Print}, {1801, Op::GetKey}, {1806, Op::Print}, {1812, Op::OpenOutput},
    {1816, Op::Print}, {1832, Op::Increment}, {1837, Op::Return}, {1840, Op::WriteBlock}, {1849, Op::Stop},
    {1852, Op::SetDelimiters}, {1856, Op::SetIgnored}, {1860, Op::Print}, {1908, Op::IfCounter},
    {1920, Op::IfCounter}, {1941, Op::IfCounter}, {1954, Op::Print}, {1962, Op::Uppercase},
    {1966, Op::IfString}, {1985, Op::IfString}, {1996, Op::Print}, {2026, Op::IfCounter},
    {2038, Op::IfCounter}, {2054, Op::IfCounter}, {2070, Op::IfCounter}, {2083, Op::Print},
    {2131, Op::IfCounter}, {2143, Op::IfCounter}, {2164, Op::IfCounter}, {2177, Op::Print},
    {2185, Op::Uppercase}, {2189, Op::IfString}, {2208, Op::IfString}, {2219, Op::SetLevel},
    {2223, Op::Gosub}, {2228, Op::Gosub}, {2233, Op::DigitsToNumber}, {2239, Op::ReadText},
    {2243, Op::WriteText}, {2252, Op::Decrement}, {2260, Op::Goto}, {2265, Op::Print}, {2328, Op::IfCounter},
    {2340, Op::IfCounter}, {2356, Op::IfCounter}, {2372, Op::IfCounter}, {2385, Op::Goto},
    {2390, Op::GetLength}, {2397, Op::Print}, {2582, Op::IfCounter}, {2594, Op::IfCounter},
    {2615, Op::IfCounter}, {2628, Op::Print}, {2636, Op::Uppercase}, {2640, Op::IfString}, {2666, Op::Return},
    {2669, Op::Print}, {2733, Op::IfCounter}, {2745, Op::IfCounter}, {2761, Op::IfCounter},
    {2777, Op::IfCounter}, {2790, Op::TextToNumber}, {2797, Op::IfBlank}, {2807, Op::Return},
    {2810, Op::SetCounter}, {2817, Op::Print}, {2890, Op::IfCounter}, {2903, Op::IfCounter},
    {2925, Op::IfCounter}, {2938, Op::Print}, {2947, Op::Uppercase}, {2952, Op::IfString}, {2965, Op::Append},
    {2977, Op::PutCharCode}, {2988, Op::Copy}, {2996, Op::Append}, {3003, Op::Copy}, {3010, Op::Print},
    {3071, Op::IfCounter}, {3084, Op::IfCounter}, {3106, Op::IfCounter}, {3119, Op::Print},
    {3128, Op::Uppercase}, {3133, Op::IfBlank}, {3146, Op::IfString}, {3163, Op::IfString},
    {3184, Op::IfString}, {3197, Op::Return}, {3200, Op::SetCounter}, {3206, Op::Clear}, {3210, Op::Find},
    {3221, Op::IfCounter}, {3233, Op::Calculate}, {3242, Op::IfCounter}, {3253, Op::Append},
    {3266, Op::SetCounter}, {3272, Op::Increment}, {3277, Op::Copy}, {3290, Op::Gosub}, {3295, Op::IfCounter},
    {3307, Op::Print}, {3351, Op::Goto}, {3356, Op::Increment}, {3361, Op::Copy}, {3374, Op::Gosub},
    {3379, Op::IfCounter}, {3391, Op::Print}, {3435, Op::Goto}, {3440, Op::PutCharCode},
    {3447, Op::SetCounter}, {3453, Op::PutCharCode}, {3463, Op::Append}, {3470, Op::Increment},
    {3475, Op::Copy}, {3489, Op::Goto}, {3494, Op::Append}, {3500, Op::Copy}, {3506, Op::Goto},
    {3511, Op::SetCounter}, {3518, Op::Uppercase}, {3522, Op::GetCharCode}, {3528, Op::IfCounter},
    {3540, Op::Calculate}, {3551, Op::IfCounter}, {3570, Op::Calculate}, {3581, Op::Calculate},
    {3589, Op::Return}, {3592, Op::Calculate}, {3603, Op::IfCounter}, {3620, Op::Goto},
    {3625, Op::SetCounter}, {3632, Op::Return}, {3635, Op::Print}, {3667, Op::IfCounter},
    {3679, Op::IfCounter}, {3695, Op::IfCounter}, {3711, Op::IfCounter}, {3724, Op::OpenOutput},
    {3732, Op::WriteText}, {3752, Op::OpenOutput}, {3760, Op::DigitsToNumber}, {3766, Op::DefineFields},
    {3807, Op::OpenSecond}, {3815, Op::SelectSecond}, {3818, Op::SetDelimiters}, {3822, Op::ReadText},
    {3830, Op::SelectInput}, {3833, Op::SetDelimiters}, {3837, Op::DeleteFile}, {3845, Op::Print},
    {3893, Op::IfCounter}, {3905, Op::IfCounter}, {3926, Op::IfCounter}, {3939, Op::Print},
    {3947, Op::Uppercase}, {3951, Op::IfString}, {3970, Op::IfString}, {3981, Op::SetLevel},
    {3985, Op::SetCounter}, {3993, Op::Print}, {4025, Op::IfCounter}, {4037, Op::IfCounter},
    {4053, Op::IfCounter}, {4069, Op::IfCounter}, {4082, Op::Print}, {4133, Op::IfCounter},
    {4145, Op::IfCounter}, {4166, Op::IfCounter}, {4179, Op::Print}, {4187, Op::Uppercase},
    {4191, Op::IfString}, {4210, Op::IfString}, {4221, Op::SetText}, {4230, Op::Calculate}, {4241, Op::Goto},
    {4246, Op::Clear}, {4250, Op::DigitsToNumber}, {4256, Op::Calculate}, {4265, Op::NumberToText},
    {4271, Op::Print}, {4337, Op::IfCounter}, {4349, Op::IfCounter}, {4370, Op::IfCounter}, {4383, Op::Print},
    {4391, Op::Uppercase}, {4395, Op::IfString}, {4414, Op::IfString}, {4425, Op::Gosub}, {4430, Op::Gosub},
    {4435, Op::DigitsToNumber}, {4441, Op::ReadText}, {4445, Op::WriteText}, {4451, Op::Decrement},
    {4459, Op::Goto}, {4464, Op::Clear}, {4496, Op::SetCounter}, {4504, Op::SetCounter}, {4510, Op::Find},
    {4524, Op::IfCounter}, {4535, Op::Calculate}, {4543, Op::Copy}, {4558, Op::Increment},
    {4563, Op::SetCounter}, {4570, Op::Increment}, {4574, Op::Goto}, {4579, Op::Copy}, {4594, Op::SetCounter},
    {4602, Op::Return},
};
constexpr size_t kStatementCount = std::size(kStatements);
static_assert(kStatementCount == 350);
constexpr size_t kCodeLength = 4605;

// Every label the original script defines, with the No. of the statement it stands at.
constexpr std::pair<int, int> kLabels[] = {
    {1, 7}, {2, 12}, {3, 337}, {4, 18}, {5, 19}, {6, 94}, {11, 153}, {12, 33},
    {14, 184}, {15, 207}, {16, 43}, {17, 136}, {18, 44}, {19, 46}, {20, 55}, {21, 151},
    {22, 61}, {23, 90}, {24, 66}, {25, 76}, {27, 83}, {28, 199}, {29, 99}, {30, 112},
    {31, 122}, {33, 129}, {36, 147}, {38, 168}, {39, 275}, {40, 177}, {41, 178}, {42, 180},
    {44, 231}, {45, 190}, {46, 191}, {47, 220}, {48, 233}, {49, 258}, {50, 238}, {51, 261},
    {52, 245}, {53, 251}, {54, 270}, {55, 273}, {56, 267}, {57, 292}, {58, 301}, {59, 307},
    {60, 318}, {61, 319}, {62, 322}, {63, 331}, {64, 152}, {65, 333}, {66, 340}, {67, 348},
};
static_assert(std::size(kLabels) == 56);

const std::string& script_source() {
  static const std::string source = testing::source_file("script/split.hws");
  return source;
}

EncodedScript encode(bool include_added) {
  EncodedScript encoded{};
  std::string error;
  EncodeOptions options;
  options.include_added = include_added;
  EXPECT_TRUE(encode_script(script_source(), options, &encoded, &error)) << error;
  return encoded;
}

// The label table the original script must produce: each label at its statement's offset.
std::array<int32_t, 256> reference_label_table() {
  std::array<int32_t, 256> table;
  table.fill(-20);
  for (const auto& [label, number] : kLabels) {
    table[static_cast<size_t>(label)] = static_cast<int32_t>(kStatements[number - 1].offset);
  }
  return table;
}

std::vector<uint8_t> as_bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The statements as the lister reads them back from the code: where each begins.
std::vector<size_t> decode_statements(const EncodedScript& s) {
  std::vector<size_t> starts;
  std::string error;
  EXPECT_TRUE(split_statements(s.code, s.label_offsets, &starts, &error)) << error;
  return starts;
}

class SplitScriptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { original_ = new EncodedScript(encode(false)); }
  static void TearDownTestSuite() {
    delete original_;
    original_ = nullptr;
  }
  static const EncodedScript& original() { return *original_; }

 private:
  static EncodedScript* original_;
};
EncodedScript* SplitScriptTest::original_ = nullptr;

TEST_F(SplitScriptTest, StatementsLieAtTheirReferenceOffsets) {
  const EncodedScript& s = original();
  ASSERT_EQ(s.code.size(), kCodeLength);
  ASSERT_EQ(s.statement_offsets.size(), kStatementCount);
  for (size_t k = 0; k < kStatementCount; ++k) {
    EXPECT_EQ(s.statement_offsets[k], kStatements[k].offset) << "statement No. " << k + 1;
    EXPECT_EQ(s.code[kStatements[k].offset], static_cast<uint8_t>(kStatements[k].opcode)) << "statement No. " << k + 1;
  }
  // Statement 350 (a Return) ends the code with its ']' and the NUL at offset 4604.
  EXPECT_EQ(s.code[4603], ']');
  EXPECT_EQ(s.code[4604], 0);
}

TEST_F(SplitScriptTest, LabelTableHoldsExactlyTheScriptsLabels) {
  const EncodedScript& s = original();
  const std::array<int32_t, 256> expected = reference_label_table();
  int defined = 0;
  for (size_t label = 0; label < 256; ++label) {
    EXPECT_EQ(s.label_offsets[label], expected[label]) << "label " << label;
    if (s.label_offsets[label] >= 0) ++defined;
  }
  EXPECT_EQ(defined, 56);
  // Cross-check of the reference tables against the offsets that the script's own description
  // states for a few labels (the first question, the size loop, the end of the input, ...).
  const std::pair<int, int32_t> stated[] = {{5, 543},  {19, 993},  {21, 1840},
                                            {64, 1849}, {3, 4464}, {67, 4579}};
  for (const auto& [label, offset] : stated) {
    EXPECT_EQ(s.label_offsets[static_cast<size_t>(label)], offset) << "label " << label;
  }
  EXPECT_EQ(s.label_offsets[35], -20) << "the end of the second file must stop the run";
}

TEST_F(SplitScriptTest, DecodingFindsEveryStatementEndingInBracketAndNul) {
  const EncodedScript& s = original();
  const std::vector<size_t> starts = decode_statements(s);
  ASSERT_EQ(starts.size(), kStatementCount);
  for (size_t k = 0; k < kStatementCount; ++k) {
    EXPECT_EQ(starts[k], kStatements[k].offset) << "statement No. " << k + 1;
  }
}

TEST_F(SplitScriptTest, ImageIsMarkerLengthCodeAndLabelTable) {
  const EncodedScript& s = original();
  const std::vector<uint8_t> image = build_image(s.code, s.label_offsets);
  const std::string header = "4605:";
  ASSERT_GT(image.size(), 1 + header.size() + kCodeLength);
  EXPECT_EQ(image[0], 0xFF);
  EXPECT_EQ(std::string(image.begin() + 1, image.begin() + 1 + static_cast<long>(header.size())),
            header);
  const auto code_begin = image.begin() + 1 + static_cast<long>(header.size());
  EXPECT_TRUE(std::equal(s.code.begin(), s.code.end(), code_begin));

  // 256 entries, each an optional minus sign and decimal digits, then ':'; nothing after them.
  const std::array<int32_t, 256> expected = reference_label_table();
  size_t i = 1 + header.size() + kCodeLength;
  for (size_t label = 0; label < 256; ++label) {
    const size_t begin = i;
    if (i < image.size() && image[i] == '-') ++i;
    while (i < image.size() && image[i] >= '0' && image[i] <= '9') ++i;
    ASSERT_LT(i, image.size()) << "label table ends inside entry " << label;
    ASSERT_EQ(image[i], ':') << "entry " << label;
    EXPECT_EQ(std::string(image.begin() + static_cast<long>(begin),
                          image.begin() + static_cast<long>(i)),
              std::to_string(expected[label]))
        << "entry " << label;
    ++i;
  }
  EXPECT_EQ(i, image.size()) << "bytes after the label table";
}

// Every text the script shows on the console or uses as a name, stored byte for byte as a quoted
// text ('"', the text, NUL). The offsets above cannot see a wrong character in a text.
TEST_F(SplitScriptTest, ShownTextsAreStoredByteForByte) {
  struct Text {
    std::string_view text;
    int times;
  };
  const Text texts[] = {
      {"Hewmaster v3.1-B\n", 1},
      {"Like the program? Please contribute.\n\n", 1},
      {"usage:\n", 1},
      {"    HEWCUT [@]FILENAME [/ans=x,x,x,x...]\n\n", 1},
      {"where FILENAME is a large file to be broken\n", 1},
      {"-or- @FILENAME is an optional directory list file\n", 1},
      {"/ans=x,x,... is an optional auto-answer for prompts\n", 1},
      {"   example: /ans=s,10000,y,\\0d\\0a,2,,n\n", 1},
      {"Break to Size, Match, or Line count (S/M/L) ? ", 1},
      {"How large should each file be (in bytes) ? ", 1},
      {"Do you need to break at a line or string (Y/N) ? ", 1},
      {"Break string (use \\xx for hex code, e.g. CRLF is \\0d\\0a):\n", 1},
      {"       (1)  New files START with matching occurrence\n", 1},
      {"       (2)  Old files END with matching occurrence\n", 1},
      {"       (3)  Break files and THROW AWAY matching occurrence\n", 1},
      {"Choose: ", 1},
      {"How many occurrences of string before break (default = 1): ", 1},
      {"File breaks are output to which drive (default=ONE YOU ARE ON NOW): ", 1},
      {"Do you wish to pause after each file break (default=N)? ", 1},
      {"Are line lengths Fixed or Variable (F/V) ? ", 1},
      {"How many lines per file? ", 1},
      {"Convert 8-bit ASCII to 7-bit ASCII (Y/N) ? ", 2},
      {"What is the record length? ", 1},
      {"How many records per file? ", 1},
      {"Do you want a CR/LF after each record (Y/N) ? ", 1},
      {"Each file will be ", 1},
      {" characters large. Is this OK (Y/N) ? ", 1},
      {"\n\aInvalid hex code in match definition\n", 2},
      {"\nInsert new disk in drive ", 1},
      {"\nPress any key to continue. ", 1},
      {" --> ", 1},
      {"/ans=", 1},
      {"NUL", 1},
      {"-.-", 3},
  };
  const std::string code(original().code.begin(), original().code.end());
  for (const Text& t : texts) {
    const std::string stored = "\"" + std::string(t.text) + std::string(1, '\0');
    int found = 0;
    for (size_t at = code.find(stored); at != std::string::npos; at = code.find(stored, at + 1)) {
      ++found;
    }
    EXPECT_EQ(found, t.times) << "text \"" << t.text << "\"";
  }
}

// Mends added later are marked with '+'; the script with them must still encode, keep every
// original statement, and define its labels only at statement starts.
TEST_F(SplitScriptTest, ScriptWithItsAddedStatementsEncodes) {
  std::vector<int> added_lines;
  {
    std::istringstream lines(script_source());
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      if (!line.empty() && line[0] == '+') added_lines.push_back(number);
    }
  }
  const EncodedScript with_added = encode(true);
  ASSERT_EQ(with_added.statement_offsets.size(), kStatementCount + added_lines.size());
  ASSERT_EQ(with_added.statement_lines.size(), with_added.statement_offsets.size());
  ASSERT_GE(with_added.code.size(), 2u);
  EXPECT_EQ(with_added.code[with_added.code.size() - 2], ']');
  EXPECT_EQ(with_added.code.back(), 0);
  EXPECT_EQ(decode_statements(with_added),
            std::vector<size_t>(with_added.statement_offsets.begin(), with_added.statement_offsets.end()));

  // The original encoding uses exactly the lines that are not marked.
  for (int line : original().statement_lines) {
    EXPECT_FALSE(std::binary_search(added_lines.begin(), added_lines.end(), line)) << line;
  }
  size_t marked = 0;
  for (int line : with_added.statement_lines) {
    if (std::binary_search(added_lines.begin(), added_lines.end(), line)) ++marked;
  }
  EXPECT_EQ(marked, added_lines.size());

  for (size_t label = 0; label < 256; ++label) {
    const int32_t offset = with_added.label_offsets[label];
    if (offset < 0) continue;
    EXPECT_TRUE(std::binary_search(with_added.statement_offsets.begin(),
                                   with_added.statement_offsets.end(),
                                   static_cast<uint32_t>(offset)))
        << "label " << label << " at offset " << offset << " is no statement start";
  }
}

// The program the build made: the engine, stamped by make_program, followed by the image of the
// script with its added statements, written executable by hewcut-encode.
TEST_F(SplitScriptTest, BuiltProgramIsEngineFollowedByTheScriptsImage) {
  const EncodedScript with_added = encode(true);
  const std::vector<uint8_t> image = build_image(with_added.code, with_added.label_offsets);
  const std::vector<uint8_t> engine = as_bytes(testing::file_bytes(HEWCUT_ENGINE_PATH));
  ASSERT_FALSE(engine.empty());
  std::vector<uint8_t> expected;
  std::string error;
  ASSERT_TRUE(make_program(engine, image, &expected, &error)) << error;

  const std::vector<uint8_t> program = as_bytes(testing::file_bytes(HEWCUT_PROGRAM_PATH));
  ASSERT_EQ(program.size(), engine.size() + image.size());
  EXPECT_TRUE(program == expected);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), program.end() - static_cast<long>(image.size())));

  namespace fs = std::filesystem;
  const fs::perms perms = fs::status(HEWCUT_PROGRAM_PATH).permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
}

// An added statement may take over a label of the original script: the full image sends the
// label to the added statement, the original image keeps it where it was. Two added statements
// with one label are still refused.
TEST(ScriptNotationLabelTest, AddedStatementTakesOverAnOriginalLabel) {
  const std::string source =
      "64:  Stop\n"
      "+64: Print          \"mend\\0\n"
      "+    Stop\n";
  EncodedScript full;
  EncodedScript original;
  std::string error;
  ASSERT_TRUE(encode_script(source, EncodeOptions{true}, &full, &error)) << error;
  ASSERT_TRUE(encode_script(source, EncodeOptions{false}, &original, &error)) << error;
  EXPECT_EQ(original.label_offsets[64], 0);
  ASSERT_EQ(full.statement_offsets.size(), 3u);
  EXPECT_EQ(full.label_offsets[64], static_cast<int32_t>(full.statement_offsets[1]));

  EncodedScript twice;
  EXPECT_FALSE(encode_script("+64: Stop\n+64: Stop\n", EncodeOptions{}, &twice, &error));
  EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
}

// The engine runs the script's three copy loops (lines, records, the match way) fused, by their
// byte templates: an edit of the script that changes one of them must change its template too,
// or the loop silently runs statement by statement.
TEST_F(SplitScriptTest, EveryCopyLoopOfTheScriptIsFused) {
  if (!kFastPaths) GTEST_SKIP() << "a build without fast paths fuses nothing";
  const EncodedScript with_added = encode(true);
  FullMachine m;
  ASSERT_EQ(parse_image(build_image(with_added.code, with_added.label_offsets), m), ImageStatus::kLoaded);
  find_fused_loops(m);
  const struct {
    int label;
    LoopShape shape;
  } kLoops[] = {{42, LoopShape::kLines}, {65, LoopShape::kRecords}, {29, LoopShape::kMatch}, {19, LoopShape::kSize}};
  for (const auto& loop : kLoops) {
    EXPECT_EQ(m.fast->fused.at(m.labels[static_cast<size_t>(loop.label)]), loop.shape) << "the loop at label " << loop.label;
  }
}

// The record-length check of the script names the largest record the field pool can hold
// next to the other fields of the record layout (13773 bytes with their NULs: three path fields
// of 4100, and the answers of /ans= kept through the relayout), and that depends on the length
// of the code with its added statements.
TEST_F(SplitScriptTest, RecordLengthLimitMatchesTheFieldPool) {
  const EncodedScript with_added = encode(true);
  const size_t pool = 64000 - (with_added.code.size() + 1);
  const std::string largest = std::to_string(pool - 13773 - 1);
  const std::string source = script_source();
  EXPECT_NE(source.find("4>\"" + largest + "\\0,{Print}\"\\n\\aThe record length must be from 1 to " + largest +
                        "\\n\\0"),
            std::string::npos)
      << "expected the limit " << largest;
  EXPECT_NE(source.find("4>\"" + largest + "\\0,@39"), std::string::npos) << "expected the limit " << largest;
  EXPECT_EQ(std::to_string(kLargestRecordLength), largest) << "the option -r checks another limit";
}

// Malformed notation is refused with a message that names the offending line. Line 1 is a
// comment and line 2 blank, so the count must include the lines that hold no statement.
TEST(ScriptNotationRejectionTest, MessagesNameTheLine) {
  struct Case {
    const char* what;
    const char* line;
  };
  const Case cases[] = {
      {"hex byte with a non-hex digit", "     SetDelimiters  {0G}"},
      {"hex byte without its closing brace", "     SetDelimiters  {0D"},
      {"label definition above 255", "256: Stop"},
      {"label reference above 255", "     Goto           @256"},
      {"quoted text without its \\0", "     Print          \"no end"},
      {"label defined twice", "5:   Stop"},
      {"unknown command", "     Frobnicate     1"},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("# fixture\n\n5:   Print          \"ok\\0\n") + c.line + "\n";
    EncodedScript encoded;
    std::string error;
    EXPECT_FALSE(encode_script(source, EncodeOptions{}, &encoded, &error)) << c.what;
    EXPECT_EQ(error.rfind("line 4:", 0), 0u) << c.what << ": " << error;
    EXPECT_GT(error.size(), std::string_view("line 4:").size()) << c.what;
  }
}

}  // namespace
}  // namespace hewcut
