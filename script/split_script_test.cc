// The splitting script as the program carries it: the encoding of script/split.hws is checked
// against the reference layout of the original script (the offset and opcode of each of its 350
// statements, and the statement at which each of its 56 labels stands), the image built from it
// byte by byte, and the program that the build makes from the engine and the script.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pcode/image.h"
#include "pcode/stamp.h"
#include "script/notation.h"

namespace hewcut {
namespace {

// Statement No. n (from 1) of the original script: the offset of its opcode byte and the opcode.
struct StatementRef {
  uint32_t offset;
  uint8_t opcode;
};
constexpr StatementRef kStatements[] = {
    {0, 0xAF}, {63, 0xA4}, {67, 0x94}, {158, 0x8B}, {165, 0x8B}, {172, 0xAB},
    {176, 0xBA}, {182, 0xBB}, {186, 0x83}, {211, 0xAF}, {465, 0x9B}, {468, 0xBA},
    {474, 0x83}, {494, 0xA0}, {505, 0x9E}, {517, 0x80}, {525, 0x99}, {530, 0x85},
    {543, 0xAF}, {594, 0x9E}, {606, 0x9E}, {627, 0x9E}, {640, 0xAF}, {649, 0xBB},
    {653, 0x9D}, {679, 0x9D}, {690, 0x9D}, {701, 0xAF}, {749, 0x9E}, {761, 0x9E},
    {777, 0x9E}, {793, 0x9E}, {806, 0xAF}, {860, 0x9E}, {873, 0x9E}, {895, 0x9E},
    {908, 0xAF}, {917, 0xBB}, {922, 0x9D}, {943, 0x9D}, {956, 0x8B}, {963, 0xB5},
    {968, 0xB5}, {973, 0x97}, {979, 0x84}, {993, 0xA5}, {997, 0xB4}, {1001, 0x9C},
    {1006, 0xA7}, {1018, 0x8D}, {1023, 0x9E}, {1034, 0xBD}, {1043, 0x8D}, {1047, 0x99},
    {1052, 0x9E}, {1063, 0xBD}, {1071, 0x84}, {1079, 0xB2}, {1083, 0x9D}, {1095, 0xB4},
    {1099, 0x9C}, {1104, 0xA7}, {1116, 0x8D}, {1121, 0xA0}, {1130, 0x9E}, {1142, 0x9D},
    {1153, 0x9D}, {1164, 0x8D}, {1169, 0xBD}, {1178, 0x8D}, {1187, 0xBD}, {1196, 0x84},
    {1205, 0x84}, {1214, 0xB2}, {1218, 0x99}, {1223, 0x84}, {1234, 0x8D}, {1239, 0xBD},
    {1248, 0x8D}, {1257, 0x84}, {1266, 0xB2}, {1270, 0x99}, {1275, 0x8D}, {1280, 0xBD},
    {1289, 0x8D}, {1298, 0x84}, {1309, 0x84}, {1318, 0xB2}, {1322, 0x99}, {1327, 0xBD},
    {1336, 0xA5}, {1340, 0xB4}, {1344, 0x99}, {1349, 0xB5}, {1354, 0xB5}, {1359, 0xB5},
    {1364, 0xB5}, {1369, 0x9D}, {1390, 0xA5}, {1394, 0xB4}, {1398, 0x9C}, {1403, 0xA7},
    {1415, 0x8D}, {1420, 0xA0}, {1429, 0x9E}, {1441, 0x9E}, {1457, 0xBD}, {1468, 0xA5},
    {1472, 0x84}, {1483, 0xB2}, {1487, 0x99}, {1492, 0x9D}, {1503, 0x9D}, {1514, 0x8D},
    {1519, 0xBD}, {1528, 0x8D}, {1537, 0xBD}, {1546, 0x84}, {1555, 0x84}, {1564, 0xB2},
    {1568, 0x99}, {1573, 0x84}, {1584, 0x8D}, {1589, 0xBD}, {1598, 0x8D}, {1607, 0x84},
    {1616, 0xB2}, {1620, 0x99}, {1625, 0x8D}, {1630, 0xBD}, {1639, 0x8D}, {1648, 0x84},
    {1659, 0x84}, {1668, 0xB2}, {1672, 0x99}, {1677, 0x8B}, {1686, 0xB9}, {1693, 0xAC},
    {1697, 0x85}, {1703, 0x80}, {1709, 0x9E}, {1721, 0xA8}, {1729, 0x83}, {1768, 0xAF},
    {1801, 0x98}, {1806, 0xAF}, {1812, 0xA8}, {1816, 0xAF}, {1832, 0x9C}, {1837, 0xB3},
    {1840, 0xBD}, {1849, 0x9B}, {1852, 0x90}, {1856, 0x9F}, {1860, 0xAF}, {1908, 0x9E},
    {1920, 0x9E}, {1941, 0x9E}, {1954, 0xAF}, {1962, 0xBB}, {1966, 0x9D}, {1985, 0x9D},
    {1996, 0xAF}, {2026, 0x9E}, {2038, 0x9E}, {2054, 0x9E}, {2070, 0x9E}, {2083, 0xAF},
    {2131, 0x9E}, {2143, 0x9E}, {2164, 0x9E}, {2177, 0xAF}, {2185, 0xBB}, {2189, 0x9D},
    {2208, 0x9D}, {2219, 0xA4}, {2223, 0xB5}, {2228, 0xB5}, {2233, 0x97}, {2239, 0xB0},
    {2243, 0xBC}, {2252, 0x8D}, {2260, 0x99}, {2265, 0xAF}, {2328, 0x9E}, {2340, 0x9E},
    {2356, 0x9E}, {2372, 0x9E}, {2385, 0x99}, {2390, 0xB8}, {2397, 0xAF}, {2582, 0x9E},
    {2594, 0x9E}, {2615, 0x9E}, {2628, 0xAF}, {2636, 0xBB}, {2640, 0x9D}, {2666, 0xB3},
    {2669, 0xAF}, {2733, 0x9E}, {2745, 0x9E}, {2761, 0x9E}, {2777, 0x9E}, {2790, 0x96},
    {2797, 0x83}, {2807, 0xB3}, {2810, 0x8B}, {2817, 0xAF}, {2890, 0x9E}, {2903, 0x9E},
    {2925, 0x9E}, {2938, 0xAF}, {2947, 0xBB}, {2952, 0x9D}, {2965, 0x80}, {2977, 0xA7},
    {2988, 0x85}, {2996, 0x80}, {3003, 0x85}, {3010, 0xAF}, {3071, 0x9E}, {3084, 0x9E},
    {3106, 0x9E}, {3119, 0xAF}, {3128, 0xBB}, {3133, 0x83}, {3146, 0x9D}, {3163, 0x9D},
    {3184, 0x9D}, {3197, 0xB3}, {3200, 0x8B}, {3206, 0x86}, {3210, 0xA0}, {3221, 0x9E},
    {3233, 0x84}, {3242, 0x9E}, {3253, 0x80}, {3266, 0x8B}, {3272, 0x9C}, {3277, 0x85},
    {3290, 0xB5}, {3295, 0x9E}, {3307, 0xAF}, {3351, 0x99}, {3356, 0x9C}, {3361, 0x85},
    {3374, 0xB5}, {3379, 0x9E}, {3391, 0xAF}, {3435, 0x99}, {3440, 0xA7}, {3447, 0x8B},
    {3453, 0xA7}, {3463, 0x80}, {3470, 0x9C}, {3475, 0x85}, {3489, 0x99}, {3494, 0x80},
    {3500, 0x85}, {3506, 0x99}, {3511, 0x8B}, {3518, 0xBB}, {3522, 0x81}, {3528, 0x9E},
    {3540, 0x84}, {3551, 0x9E}, {3570, 0x84}, {3581, 0x84}, {3589, 0xB3}, {3592, 0x84},
    {3603, 0x9E}, {3620, 0x99}, {3625, 0x8B}, {3632, 0xB3}, {3635, 0xAF}, {3667, 0x9E},
    {3679, 0x9E}, {3695, 0x9E}, {3711, 0x9E}, {3724, 0xA8}, {3732, 0xBC}, {3752, 0xA8},
    {3760, 0x97}, {3766, 0x94}, {3807, 0xAA}, {3815, 0xBE}, {3818, 0x90}, {3822, 0xB0},
    {3830, 0xB6}, {3833, 0x90}, {3837, 0xA1}, {3845, 0xAF}, {3893, 0x9E}, {3905, 0x9E},
    {3926, 0x9E}, {3939, 0xAF}, {3947, 0xBB}, {3951, 0x9D}, {3970, 0x9D}, {3981, 0xA4},
    {3985, 0x8B}, {3993, 0xAF}, {4025, 0x9E}, {4037, 0x9E}, {4053, 0x9E}, {4069, 0x9E},
    {4082, 0xAF}, {4133, 0x9E}, {4145, 0x9E}, {4166, 0x9E}, {4179, 0xAF}, {4187, 0xBB},
    {4191, 0x9D}, {4210, 0x9D}, {4221, 0xB7}, {4230, 0x84}, {4241, 0x99}, {4246, 0x86},
    {4250, 0x97}, {4256, 0x84}, {4265, 0xB9}, {4271, 0xAF}, {4337, 0x9E}, {4349, 0x9E},
    {4370, 0x9E}, {4383, 0xAF}, {4391, 0xBB}, {4395, 0x9D}, {4414, 0x9D}, {4425, 0xB5},
    {4430, 0xB5}, {4435, 0x97}, {4441, 0xB0}, {4445, 0xBC}, {4451, 0x8D}, {4459, 0x99},
    {4464, 0x86}, {4496, 0x8B}, {4504, 0x8B}, {4510, 0xA0}, {4524, 0x9E}, {4535, 0x84},
    {4543, 0x85}, {4558, 0x9C}, {4563, 0x8B}, {4570, 0x9C}, {4574, 0x99}, {4579, 0x85},
    {4594, 0x8B}, {4602, 0xB3},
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

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

const std::string& script_source() {
  static const std::string source = read_text(std::string(HEWCUT_SOURCE_DIR) + "/script/split.hws");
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

// Reads the code as the interpreter does, one statement at a time: the opcode, then the
// arguments up to the statement's final NUL, where a quoted text runs to its own NUL and a
// label reference is '@' and one raw byte. The reading-mode commands SetDelimiters,
// SetTerminators and SetIgnored take one raw byte, or two separated by ',', which may be a NUL
// (the record branch sets a NUL delimiter). Returns the offset of each statement's opcode.
std::vector<size_t> decode_statements(const std::vector<uint8_t>& code) {
  std::vector<size_t> starts;
  size_t i = 0;
  while (i < code.size()) {
    starts.push_back(i);
    const uint8_t opcode = code[i++];
    if (opcode == 0x90 || opcode == 0x92 || opcode == 0x9F) {
      ++i;
      if (i + 1 < code.size() && code[i] == ',') i += 2;
    }
    while (i < code.size() && code[i] != 0) {
      if (code[i] == '"') {
        ++i;
        while (i < code.size() && code[i] != 0) ++i;
        ++i;  // the text's own NUL
      } else if (code[i] == '@') {
        i += 2;
      } else {
        ++i;
      }
    }
    if (i >= code.size()) {
      ADD_FAILURE() << "statement at offset " << starts.back() << " runs past the end of the code";
      break;
    }
    EXPECT_EQ(code[i - 1], ']') << "statement at offset " << starts.back();
    ++i;  // the statement's final NUL
  }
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
    EXPECT_EQ(s.code[kStatements[k].offset], kStatements[k].opcode) << "statement No. " << k + 1;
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
  const std::vector<size_t> starts = decode_statements(s.code);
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
  EXPECT_EQ(decode_statements(with_added.code).size(), with_added.statement_offsets.size());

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
  const std::vector<uint8_t> engine = read_bytes(HEWCUT_ENGINE_PATH);
  ASSERT_FALSE(engine.empty());
  std::vector<uint8_t> expected;
  std::string error;
  ASSERT_TRUE(make_program(engine, image, &expected, &error)) << error;

  const std::vector<uint8_t> program = read_bytes(HEWCUT_PROGRAM_PATH);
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

// The record-length check of the script names the largest record the field pool can hold
// next to the other fields of the record layout (13773 bytes with their NULs: three path fields
// of 4100, and the answers of /ans= kept through the relayout), and that depends on the length
// of the code with its added statements.
TEST_F(SplitScriptTest, RecordLengthLimitMatchesTheFieldPool) {
  const EncodedScript with_added = encode(true);
  const size_t pool = 64000 - (with_added.code.size() + 1);
  const std::string largest = std::to_string(pool - 13773 - 1);
  const std::string source = script_source();
  EXPECT_NE(source.find("4>\"" + largest + "\\0,{AF}\"\\n\\aThe record length must be from 1 to " + largest +
                        "\\n\\0"),
            std::string::npos)
      << "expected the limit " << largest;
  EXPECT_NE(source.find("4>\"" + largest + "\\0,@39"), std::string::npos) << "expected the limit " << largest;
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
