#include "io/line_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <utility>

#include "platform/byte_scan.h"

namespace hewcut {

struct LinePattern::Code {
  pcre2_code* code = nullptr;
  bool jit = false;  // compiled to machine code too

  ~Code() { pcre2_code_free(code); }
};

namespace {

constexpr uint8_t kLf = '\n';

std::string library_words(int error) {
  PCRE2_UCHAR words[256];
  const int length = pcre2_get_error_message(error, words, sizeof words);
  if (length < 0) return "error " + std::to_string(error) + " of the regular-expression library";
  return std::string(reinterpret_cast<const char*>(words), static_cast<size_t>(length));
}

// A match's data, for one call of first_match: one pair of offsets (where the match starts is
// all that is read), so that a pattern's groups are not copied out.
class MatchData {
 public:
  MatchData() : data_(pcre2_match_data_create(1, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data_); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;

  pcre2_match_data* get() const { return data_; }
  size_t start() const { return pcre2_get_ovector_pointer(data_)[0]; }

 private:
  pcre2_match_data* data_;
};

// One search of subject[0, length) from `offset`: >= 0 where it matches, PCRE2_ERROR_NOMATCH,
// or the library's error where it gave up. Machine code runs on its default stack; a pattern
// that needs more stack than that is matched again by the interpreter, whose frames are on the
// heap.
int search(const pcre2_code* code, bool jit, const uint8_t* subject, size_t length, size_t offset,
           pcre2_match_data* data) {
  if (jit) {
    const int found = pcre2_jit_match(code, subject, length, offset, 0, data, nullptr);
    if (found != PCRE2_ERROR_JIT_STACKLIMIT) return found;
  }
  return pcre2_match(code, subject, length, offset, PCRE2_NO_JIT, data, nullptr);
}

bool is_option_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '^'; }

}  // namespace

bool sees_past_its_line(std::string_view regex) {
  bool after_quantifier = false;  // the byte before is a quantifier: a `+` now makes it possessive
  for (size_t i = 0; i < regex.size(); ++i) {
    const char c = regex[i];
    const bool quantified = after_quantifier;
    after_quantifier = false;
    if (c == '\\') {
      if (i + 1 == regex.size()) return false;  // does not compile
      const char escaped = regex[++i];
      if (escaped == 'Q') {
        // Quoted to \E (or the end): every byte in between stands for itself.
        const size_t end = regex.find("\\E", i + 1);
        if (end == std::string_view::npos) return false;
        i = end + 1;
      } else if (std::strchr("AzZGK", escaped) != nullptr) {
        // The subject's edges, the search's start, a match's start moved on.
        return true;
      }
      continue;
    }
    if (c == '+' && quantified) return true;  // possessive: takes past the LF and gives nothing back
    if (c == '*' || c == '+' || c == '?' || c == '}') {
      after_quantifier = !(c == '?' && i > 0 && regex[i - 1] == '(');
      continue;
    }
    if (c != '(' || i + 1 == regex.size()) continue;
    // A verb, a newline convention, an assertion by name: (*COMMIT), (*CR), (*nla:...).
    if (regex[i + 1] == '*') return true;
    if (regex[i + 1] != '?') continue;
    const std::string_view group = regex.substr(i + 2);
    // A negative look-around or an atomic group.
    if (group.starts_with("!") || group.starts_with("<!") || group.starts_with(">")) return true;
    // An option setting that turns off multiline: (?-m), (?i-sm:...), (?^), (?^i).
    size_t letters = 0;
    while (letters < group.size() && is_option_letter(group[letters])) ++letters;
    if (letters == 0 || letters == group.size() || (group[letters] != ')' && group[letters] != ':')) continue;
    const std::string_view options = group.substr(0, letters);
    const size_t minus = options.find('-');
    if (options.find('^') != std::string_view::npos ||
        (minus != std::string_view::npos && options.find('m', minus) != std::string_view::npos)) {
      return true;
    }
  }
  return false;
}

LinePattern::LinePattern(std::unique_ptr<Code> code, bool line_by_line)
    : code_(std::move(code)), line_by_line_(line_by_line) {}

LinePattern::~LinePattern() = default;

std::unique_ptr<LinePattern> LinePattern::compile(std::string_view regex, std::string* why) {
  // Multiline: over a buffer of lines `^` and `$` are at every LF, as they are at a line's
  // edges when it is matched alone. Never UTF: a pattern's (*UTF) would have the library
  // refuse lines that are no UTF-8.
  int error = 0;
  PCRE2_SIZE where = 0;
  auto code = std::make_unique<Code>();
  code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.data()), regex.size(),
                             PCRE2_MULTILINE | PCRE2_NEVER_UTF, &error, &where, nullptr);
  if (code->code == nullptr) {
    if (why != nullptr) *why = library_words(error) + " at offset " + std::to_string(where) + " of the pattern";
    return nullptr;
  }
  // Without machine code (a processor the library has none for) the interpreter matches.
  code->jit = pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE) == 0;
  return std::unique_ptr<LinePattern>(new LinePattern(std::move(code), sees_past_its_line(regex)));
}

size_t LinePattern::first_match(const uint8_t* bytes, size_t size) const { return first_match(bytes, size, nullptr); }

size_t LinePattern::first_match(const uint8_t* bytes, size_t size, std::string* why) const {
  if (size == 0) return npos;
  MatchData data;
  if (data.get() == nullptr) {
    if (why != nullptr) *why = "no memory for the regular-expression library's match";
    return npos;
  }
  const pcre2_code* code = code_->code;
  const bool jit = code_->jit;
  bool one_by_one = line_by_line_;
  size_t at = 0;  // a line's start: every line before it has been ruled out
  while (at < size) {
    size_t line = at;
    if (!one_by_one) {
      // The whole rest of the buffer at once; the line that the match starts in is the one to try.
      const int found = search(code, jit, bytes, size, at, data.get());
      if (found == PCRE2_ERROR_NOMATCH) return npos;
      if (found < 0) {
        // The library gave up over many lines (its limits count one call's work): the lines
        // from here one by one, where it gives up only on a line that makes it.
        one_by_one = true;
        continue;
      }
      const size_t start = data.start();
      const size_t lf = platform::last_of(bytes + at, start - at, kLf);
      line = lf == start - at ? at : at + lf + 1;
      if (line == size) return npos;  // an empty match after the final LF, where no line is
    }
    const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(bytes + line, kLf, size - line));
    const size_t end = lf == nullptr ? size : static_cast<size_t>(lf - bytes);
    const int alone = search(code, jit, bytes + line, end - line, 0, data.get());
    if (alone >= 0) return line;
    if (alone != PCRE2_ERROR_NOMATCH && why != nullptr) {
      *why = library_words(alone);
      return npos;
    }
    at = end + 1;
  }
  return npos;
}

}  // namespace hewcut
