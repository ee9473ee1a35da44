// The manual pages: both render with man without a warning, and hewcut(1) holds every question
// that the splitting script asks, byte for byte as the script prints it, and what a user must
// find there (the command line, the environment, the exit status, joining the pieces). The
// command that joins the pieces is the same in the README and works past piece 99.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace hewcut {
namespace {

using testing::Outcome;
using testing::run_program;
using testing::source_path;

bool have_man() { return run_program("/bin/sh", {"-c", "command -v man >/dev/null"}, "").exit_status == 0; }

struct Rendered {
  int exit_status = -1;
  std::string page;      // standard output
  std::string warnings;  // standard error
};

// The page as man shows it in plain text, lines `width` columns wide.
Rendered render(const std::string& page, int width) {
  const std::string command = "man -l --warnings " + source_path(page) + " 2>&1 >/dev/null";
  const std::vector<std::string> env = {"MANWIDTH=" + std::to_string(width), "LC_ALL=C", "MANPAGER=cat", "PAGER=cat"};
  Rendered r;
  const Outcome warnings = run_program("/bin/sh", {"-c", command}, "", {}, env);
  r.warnings = warnings.output;
  const Outcome page_text = run_program("/bin/sh", {"-c", "man -l " + source_path(page)}, "", {}, env);
  r.exit_status = page_text.exit_status;
  r.page = page_text.output;
  return r;
}

// Runs of blanks and line ends become one blank, so that texts compare across line breaks.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty() && out.front() == ' ') out.erase(0, 1);
  return out;
}

// The quoted texts of one statement in the notation, decoded (\\ and \n are all the prompts use).
std::vector<std::string> quoted_texts(const std::string& statement) {
  std::vector<std::string> texts;
  for (size_t at = statement.find('"'); at != std::string::npos; at = statement.find('"', at)) {
    std::string text;
    size_t i = at + 1;
    for (; i + 1 < statement.size() && !(statement[i] == '\\' && statement[i + 1] == '0'); ++i) {
      if (statement[i] == '\\' && statement[i + 1] == '\\') {
        text += '\\';
        ++i;
      } else if (statement[i] == '\\' && statement[i + 1] == 'n') {
        text += '\n';
        ++i;
      } else {
        text += statement[i];
      }
    }
    texts.push_back(text);
    at = i + 2;
  }
  return texts;
}

// The prompts of the script's questions: every Print that is followed by the statement that
// reads the answer from the keyboard (a key or a line) when no answer was given in advance
// (after the test for answers of /ans= used up).
std::vector<std::string> question_prompts() {
  std::ifstream in(source_path("script/split.hws"));
  EXPECT_TRUE(in);
  std::vector<std::string> statements;
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(" \t+");
    if (first == std::string::npos || line[first] == '#') continue;
    statements.push_back(line);
  }
  std::vector<std::string> prompts;
  for (size_t i = 0; i + 1 < statements.size(); ++i) {
    const bool used_up = statements[i + 1].find("IfCounter        99>84,") != std::string::npos;
    if (used_up && i + 2 == statements.size()) continue;
    const std::string& next = statements[i + (used_up ? 2 : 1)];
    const bool asks = next.find("IfCounter") != std::string::npos && next.find("99=\"0\\0,") != std::string::npos &&
                      (next.find("{GetKey}") != std::string::npos || next.find("{GetLine}") != std::string::npos);
    if (!asks || statements[i].find("Print") == std::string::npos) continue;
    for (const std::string& text : quoted_texts(statements[i])) prompts.push_back(squeezed(text));
  }
  return prompts;
}

TEST(ManualPages, RenderWithoutWarnings) {
  if (!have_man()) GTEST_SKIP() << "man is not installed (tools/install-deps installs it)";
  for (const char* page : {"man/hewcut.1", "man/hewcut-encode.1"}) {
    for (int width : {80, 60}) {
      SCOPED_TRACE(std::string(page) + " at width " + std::to_string(width));
      const Rendered r = render(page, width);
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.warnings, "");
      EXPECT_NE(r.page.find("SYNOPSIS"), std::string::npos);
    }
  }
}

TEST(ManualPages, HewcutPageHoldsEveryQuestionOfTheDialog) {
  if (!have_man()) GTEST_SKIP() << "man is not installed (tools/install-deps installs it)";
  const std::string page = squeezed(render("man/hewcut.1", 1000).page);
  const std::vector<std::string> prompts = question_prompts();
  // Sixteen questions; the kind-of-break question prints four texts.
  EXPECT_GE(prompts.size(), 19u);
  for (const std::string& prompt : prompts) {
    EXPECT_NE(page.find(prompt), std::string::npos) << "missing question: " << prompt;
  }
}

// Every example command of hewcut(1) is run as a user would type it, on an input named as in
// the example, and the pieces, joined in the order of their numbers, give what the page says
// (a checksum list is no piece).
TEST(ManualPages, HewcutExamplesWorkAsDescribed) {
  if (!have_man()) GTEST_SKIP() << "man is not installed (tools/install-deps installs it)";
  std::string lines;  // 2500 lines ended by CR LF
  for (int i = 0; i < 2500; ++i) lines += "line " + std::to_string(i) + " of the log\r\n";
  std::string pages;
  for (int i = 0; i < 5; ++i) pages += "page " + std::to_string(i) + "\n" + std::string(3000, 'p') + "\f";
  std::string records;
  // 250 records of 80 bytes and a last one of 10.
  for (int i = 0; i < 250 * 80 + 10; ++i) records += static_cast<char>('a' + i % 26);
  struct Input {
    const char* name;
    std::string bytes;
    std::string joined;  // the pieces, joined
  };
  std::string without_form_feeds;
  for (char c : pages) {
    if (c != '\f') without_form_feeds += c;
  }
  std::string records_with_line_ends;
  for (size_t at = 0; at < records.size(); at += 80) records_with_line_ends += records.substr(at, 80) + "\r\n";
  std::string big;
  for (int i = 0; i < 2500; ++i) big += "line " + std::to_string(1000 + i) + "\r\n";
  const Input inputs[] = {
      {"BIG.TXT", big, big},
      {"PAGES.TXT", pages, without_form_feeds},
      {"LOG.TXT", lines, lines},
      {"DATA.DAT", records, records_with_line_ends},
  };

  std::istringstream page(render("man/hewcut.1", 1000).page);
  const std::string program_dir = testing::program_path().substr(0, testing::program_path().rfind('/'));
  int examples = 0;
  for (std::string line; std::getline(page, line);) {
    const std::string command = squeezed(line);
    if (command.rfind("hewcut ", 0) != 0 && command.rfind("printf ", 0) != 0) continue;
    const Input* input = nullptr;
    for (const Input& candidate : inputs) {
      if (command.find(candidate.name) != std::string::npos) input = &candidate;
    }
    if (input == nullptr) continue;  // a command that names no sample input
    if (command.find("--join") != std::string::npos) continue;  // joins pieces of an earlier split
    SCOPED_TRACE(command);
    ++examples;
    testing::TempDir work;
    work.write(input->name, input->bytes);
    const Outcome run =
        run_program("/bin/sh", {"-c", command}, work.path(), {}, {"PATH=" + program_dir + ":/usr/bin:/bin"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::string base = std::string(input->name).substr(0, std::string(input->name).find('.') + 1);
    std::string joined;
    int pieces = 0;
    for (const std::string& name : work.list()) {
      // The list and the recovery pieces (BIG.P01, ...) are no pieces.
      const bool recovery = name.size() == base.size() + 3 && name[base.size()] == 'P';
      if (name.rfind(base, 0) == 0 && name != input->name && !name.ends_with(".SHA256") && !recovery) {
        joined += work.read(name);
        ++pieces;
      }
    }
    EXPECT_GE(pieces, 2) << run.output;
    // Compared whole, reported by size: the inputs are too long to print.
    EXPECT_TRUE(joined == input->joined) << "joined " << joined.size() << " bytes, expected " << input->joined.size();
  }
  EXPECT_GE(examples, 6);
}

// The command in backquotes after the README's "Systems without hewcut join the pieces".
std::string readme_join_command() {
  const std::string readme = testing::source_file("README.md");
  const size_t sentence = readme.find("Systems without hewcut join the pieces");
  const size_t open = readme.find('`', sentence);
  const size_t close = readme.find('`', open + 1);
  if (sentence == std::string::npos || open == std::string::npos || close == std::string::npos) {
    return "(no command for putting pieces back)";
  }
  return readme.substr(open + 1, close - open - 1);
}

// The first line that starts with "cat " in the manual's section on putting the pieces back.
std::string manual_join_command() {
  bool in_section = false;
  for (const std::string& line : testing::lines_of(render("man/hewcut.1", 1000).page)) {
    in_section = in_section || line.rfind("CHECKING AND JOINING THE PIECES", 0) == 0;
    const std::string command = squeezed(line);
    if (in_section && command.rfind("cat ", 0) == 0) return command;
  }
  return "(no cat command in the section on putting pieces back)";
}

// 150 pieces: a pattern that takes only the pieces numbered below 100 loses the rest.
TEST(ManualPages, JoinCommandGivesBackTheInputPastPieceNinetyNine) {
  if (!have_man()) GTEST_SKIP() << "man is not installed (tools/install-deps installs it)";
  const std::string command = readme_join_command();
  EXPECT_EQ(manual_join_command(), command);
  testing::TempDir dir;
  const std::string input = testing::pattern_bytes(149 * 1000 + 321);
  dir.write("BIG.TXT", input);
  const Outcome split = run_program(testing::program_path(), {"BIG.TXT", "/ans=s,1000,n,,n"}, dir.path());
  ASSERT_EQ(split.exit_status, 0) << split.output;
  ASSERT_TRUE(dir.exists("BIG.150"));
  ASSERT_FALSE(dir.exists("BIG.151"));
  // The input goes, so that all there is to compare is what the command writes; a file of the
  // same base name that is no piece must stay out of it.
  ASSERT_EQ(std::remove(dir.file("BIG.TXT").c_str()), 0);
  dir.write("BIG.BAK", "not a piece");

  const Outcome joined = run_program("/bin/sh", {"-c", command}, dir.path());
  ASSERT_EQ(joined.exit_status, 0) << command << "\n" << joined.output;
  const std::string back = dir.read("BIG.TXT");
  // Compared whole, reported by size: the input is too long to print.
  EXPECT_TRUE(back == input) << command << " gave " << back.size() << " bytes of " << input.size();
}

}  // namespace
}  // namespace hewcut
