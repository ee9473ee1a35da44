#include "driver/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace hewcut {
namespace {

struct OutputNameCase {
  const char* input_name;
  const char* output_argument;
  const char* output_dir;  // nullptr: no /o
  const char* output_name;
};

TEST(OutputNameTest, BuildsTheNameTheRunOpensItsOutputUnder) {
  const OutputNameCase kCases[] = {
      {"BIG.TXT", "NUL", nullptr, "NUL"},
      {"BIG.TXT", "OUT", nullptr, "BIG.OUT"},
      {"C:\\DATA\\BIG", "001", nullptr, "C:\\DATA\\BIG.001"},
      {"C:\\DATA\\BIG.TXT", "OUT", "A:", "A:BIG.OUT"},
      {"C:\\DATA\\BIG.TXT", "OUT", "D:\\TMP", "D:\\TMP\\BIG.OUT"},
      {"BIG.TXT", "CONFIG", nullptr, "CONFIG"},
      // Device names in any case, also as the start of a longer argument; /o does not apply.
      {"BIG.TXT", "nul", "D:\\TMP", "nul"},
      {"BIG.TXT", "NUL.TXT", nullptr, "NUL.TXT"},
      {"BIG.TXT", "Prn", nullptr, "Prn"},
      {"BIG.TXT", "coN", nullptr, "coN"},
      {"BIG.TXT", "AUXILIARY", nullptr, "AUXILIARY"},
      {"BIG.TXT", "NU", nullptr, "BIG.NU"},
      // Only the dot of the last name component starts an extension.
      {"C:\\V1.0\\BIG", "OUT", nullptr, "C:\\V1.0\\BIG.OUT"},
      {"data/v1.0/big", "OUT", nullptr, "data/v1.0/big.OUT"},
      {"archive.tar.gz", "OUT", nullptr, "archive.tar.OUT"},
      {"BIG.", "OUT", nullptr, "BIG.OUT"},
      // /o: the base name loses drive, directory and extension; the separator is added only
      // when the directory does not end in one.
      {"C:\\V1.0\\BIG", "OUT", "D:\\TMP\\", "D:\\TMP\\BIG.OUT"},
      {"A:BIG.TXT", "OUT", "out/", "out/BIG.OUT"},
      {"data/big.txt", "OUT", "/tmp/pieces", "/tmp/pieces/big.OUT"},
      {"data/big.txt", "OUT", "", "big.OUT"},
      // Names of any length are built whole.
      {"a_rather_long_directory_name/and_a_long_file_name.text", "OUT", "another_long_output_directory",
       "another_long_output_directory/and_a_long_file_name.OUT"},
  };
  for (const OutputNameCase& c : kCases) {
    SCOPED_TRACE(std::string(c.input_name) + " " + c.output_argument);
    RunContext context;
    context.output_argument = c.output_argument;
    if (c.output_dir) {
      context.output_dir_given = true;
      context.output_dir = c.output_dir;
    }
    EXPECT_EQ(build_output_name(c.input_name, context), c.output_name);
  }
}

TEST(FileNamesTest, DirectoryPartAndCurrentDirectoryPrefix) {
  const std::pair<const char*, const char*> kDirectories[] = {
      {"*.TXT", ""}, {"C:\\DATA\\*.TXT", "C:\\DATA\\"}, {"A:*.*", "A:"}, {"logs/2024/*.log", "logs/2024/"},
      {"a\\b/c?", "a\\b/"}, {"1:2.log", ""}, {"logs/1:*", "logs/"}, {"q:1:*", "q:"},
  };
  for (const auto& [pattern, directory] : kDirectories) EXPECT_EQ(directory_part(pattern), directory) << pattern;

  const std::pair<const char*, const char*> kPrefixes[] = {
      {"./big.txt", "big.txt"}, {".\\big.txt", "big.txt"}, {"././big", "big"}, {"../big", "../big"},
      {"./", "./"}, {".big", ".big"}, {"big", "big"},
  };
  for (const auto& [name, stripped] : kPrefixes) EXPECT_EQ(without_current_dir_prefix(name), stripped) << name;
}

}  // namespace
}  // namespace hewcut
