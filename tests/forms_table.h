// The forms of numbers, sizes and break strings, one table for both readers of them: the option
// reader of the options form (-b 10M, -l 1,000, --at='\0d\0a') and the dialog's own questions
// (the same texts typed, or given by /ans=). Every row says what each form makes of the text as
// a user writes it: the value or the decoded bytes it takes, or the message it refuses it with.
// The two forms take and refuse the same texts, except on the rows that say why they differ.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hewcut::testing {

// The question a text answers, and the option that gives the same answer.
enum class FormKind {
  kSize,          // How large should each file be?      -b SIZE
  kCount,         // each of the three counts below, every one of them the same
  kLines,         // How many lines per file?            -l N
  kOccurrences,   // How many occurrences ... break?     --at=STRING --every=N
  kRecords,       // How many records per file?          -r LEN --every=N
  kRecordLength,  // What is the record length?          -r LEN
  kBreakString,   // Break string (use \xx for hex code)  --at=STRING
};

// A refusal's message in each form: the options form's words after "hewcut: -b TEXT: ", the
// dialog's on the line after its bell. The forms word some refusals differently.
struct Refusal {
  std::string options;
  std::string dialog;
};

inline const Refusal kNotASize{
    "a size is written in digits, with commas between thousands (10,000), and may end in K, M or G (1024, 1024^2, "
    "1024^3 bytes; also KiB, MiB, GiB) or KB, MB or GB (1000, 1000^2, 1000^3 bytes)",
    "A size is written in digits, with commas between thousands (10,000), and may end in K, M or G (1024, 1024^2, "
    "1024^3 bytes; also KiB, MiB, GiB) or KB, MB or GB (1000, 1000^2, 1000^3 bytes)"};
// The options take sizes and counts up to 2^63 - 1; the dialog keeps the counters' 2147483647.
inline const Refusal kPieceTooLarge{"a piece holds at most 9223372036854775807 bytes (8 EiB less one byte)",
                                        "A piece holds at most 2147483647 bytes (2 GiB less one byte)"};
inline const Refusal kNoPieceSize{"the piece size must be at least 1 byte", "The piece size must be at least 1 byte"};
// A blank size: the options say what a size is written as; the dialog takes the blank for 0.
inline const Refusal kBlankSize{kNotASize.options, kNoPieceSize.dialog};
inline const Refusal kNotACount{"a count is written in digits, with commas between thousands (10,000)",
                                    "A count is written in digits, with commas between thousands (10,000)"};
inline const Refusal kNumberTooLarge{"a number can be at most 9223372036854775807", "A number can be at most 2147483647"};
// The options refuse a count of 0; the dialog takes it (see the rows).
inline const Refusal kNoCount{"the count must be at least 1", ""};
inline const Refusal kNoRecordLength{"the count must be at least 1", "The record length must be from 1 to 39693"};
inline const Refusal kRecordTooLong{"the record length must be from 1 to 39693",
                                        "The record length must be from 1 to 39693"};
inline const Refusal kBlankRecordLength{kNotACount.options, kRecordTooLong.dialog};
// More digits than the answer's field holds: the dialog refuses the line before reading it.
inline const Refusal kSizeTooLong{kPieceTooLarge.options, "The answer can be at most 80 characters long"};
inline const Refusal kCountTooLong{kNumberTooLarge.options, "The answer can be at most 80 characters long"};
inline const Refusal kEmptyBreak{"the break string is empty", "The break string is empty"};
inline const Refusal kBreakTooLong{"the break string is 81 characters long as written; its field holds 80",
                                       "The answer can be at most 80 characters long"};
// The options name the code as written (after "invalid hex code "); the dialog says the same
// words for every bad code.
inline constexpr char kBadHexDialog[] = "Invalid hex code in match definition";

// What one form makes of a text: the number or the bytes it takes, or its refusal.
struct FormResult {
  bool refused = false;
  int64_t value = 0;      // a size or count (0 for a count: no limit, every unit in one piece)
  std::string bytes;      // a break string, decoded
  Refusal refusal = {};   // its words in both forms, of which each form's own is checked
};

inline FormResult takes(int64_t value) { return {false, value, {}, {}}; }
inline FormResult decodes(std::string bytes) { return {false, 0, std::move(bytes), {}}; }
inline FormResult refuses(Refusal why) { return {true, 0, {}, why}; }

struct FormRow {
  const char* why;
  FormKind kind;
  std::string text;         // as the user writes it, after the option or as the answer
  FormResult options;
  FormResult dialog;
  const char* differs;      // why the forms do not agree on this row; nullptr where they do
};

// A row on which both forms agree.
inline FormRow same(const char* why, FormKind kind, std::string text, const FormResult& both) {
  return {why, kind, std::move(text), both, both, nullptr};
}

// A row on which the forms differ, and why that is left so.
inline FormRow apart(const char* why, FormKind kind, std::string text, const FormResult& options,
                     const FormResult& dialog, const char* differs) {
  return {why, kind, std::move(text), options, dialog, differs};
}

// A bad hex code, which the options show as written (`code`: the backslash and what follows it,
// up to two characters).
inline FormRow bad_hex(const char* why, std::string text, const std::string& code) {
  const Refusal refusal{"invalid hex code " + code + " (a code is \\ and two hex digits)", kBadHexDialog};
  return same(why, FormKind::kBreakString, std::move(text), refuses(refusal));
}

inline const std::vector<FormRow>& form_rows() {
  using K = FormKind;
  static const std::vector<FormRow> rows = [] {
    const std::string eighty_ones(80, '1');
    std::string eighty_escaped = "ab";  // 80 characters as written, 28 bytes decoded
    for (int i = 0; i < 26; ++i) eighty_escaped += "\\0a";
    return std::vector<FormRow>{
        // Sizes: digits, commas between thousands, units of 1024 and of 1000 in either case.
        same("digits", K::kSize, "10000", takes(10000)),
        same("one byte", K::kSize, "1", takes(1)),
        same("commas between thousands", K::kSize, "1,000,000", takes(1000000)),
        same("a first group of any length before a comma", K::kSize, "12345,678", takes(12345678)),
        same("leading zeros", K::kSize, "010", takes(10)),
        same("leading zeros filling the answer's field", K::kSize, std::string(79, '0') + "7", takes(7)),
        same("K", K::kSize, "64K", takes(65536)),
        same("k, lower case", K::kSize, "64k", takes(65536)),
        same("KiB", K::kSize, "3KiB", takes(3072)),
        same("kib, lower case", K::kSize, "3kib", takes(3072)),
        same("KB, a thousand", K::kSize, "3KB", takes(3000)),
        same("kB, mixed case", K::kSize, "3kB", takes(3000)),
        same("blanks between the number and its unit", K::kSize, "2  K", takes(2048)),
        same("blanks around", K::kSize, "  1500 ", takes(1500)),
        same("commas and a unit", K::kSize, "1,000KB", takes(1000000)),
        same("M", K::kSize, "1M", takes(1048576)),
        same("mib", K::kSize, "1mib", takes(1048576)),
        same("a blank and mib", K::kSize, "3 mib", takes(3145728)),
        same("MB", K::kSize, "1MB", takes(1000000)),
        same("G", K::kSize, "1G", takes(1073741824)),
        same("g and GiB", K::kSize, "1gib", takes(1073741824)),
        same("GB", K::kSize, "2GB", takes(2000000000)),
        same("the largest piece", K::kSize, "2147483647", takes(2147483647)),
        same("... with commas", K::kSize, "2,147,483,647", takes(2147483647)),
        same("... with leading zeros", K::kSize, "0002147483647", takes(2147483647)),
        same("the most K below it", K::kSize, "2097151K", takes(2147482624)),
        same("the most M below it", K::kSize, "2047M", takes(2146435072)),
        apart("one byte past the dialog's largest piece", K::kSize, "2147483648", takes(2147483648),
              refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("a K past it", K::kSize, "2097152K", takes(2147483648), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("an M past it", K::kSize, "2048M", takes(2147483648), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("2G is one byte past it", K::kSize, "2G", takes(2147483648), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("G past it", K::kSize, "3G", takes(3221225472), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("GB past it", K::kSize, "3GB", takes(3000000000), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("4G, past 32 bits", K::kSize, "4G", takes(4294967296), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("2^32 in digits", K::kSize, "4294967296", takes(4294967296), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("ten digits", K::kSize, "9999999999", takes(9999999999), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("4000M", K::kSize, "4000M", takes(4194304000), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("the options' largest piece, 2^63 - 1", K::kSize, "9223372036854775807", takes(INT64_MAX),
              refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("... with commas", K::kSize, "9,223,372,036,854,775,807", takes(INT64_MAX), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("the most G below it", K::kSize, "8589934591G", takes(9223372035781033984), refuses(kPieceTooLarge), "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("the most GB below it", K::kSize, "9223372036GB", takes(9223372036000000000), refuses(kPieceTooLarge),
              "the options take sizes up to 2^63 - 1; the dialog keeps the counters' limit"),
        same("2^63, one byte past the options' largest piece", K::kSize, "9223372036854775808", refuses(kPieceTooLarge)),
        same("... as 2^33 G", K::kSize, "8589934592G", refuses(kPieceTooLarge)),
        same("... past it in GB", K::kSize, "9223372037GB", refuses(kPieceTooLarge)),
        same("2^64, which 64 bits would wrap to 0", K::kSize, "18446744073709551616", refuses(kPieceTooLarge)),
        apart("a number past the dialog's largest, then a bad form", K::kSize, "99999999999x", refuses(kNotASize),
              refuses(kPieceTooLarge), "the options read the number whole and then the bad form; the dialog stops at the number"),
        same("a number past the options' largest, then a bad form", K::kSize, "99999999999999999999x", refuses(kPieceTooLarge)),
        same("80 digits, all the field holds", K::kSize, eighty_ones, refuses(kPieceTooLarge)),
        apart("81 digits", K::kSize, eighty_ones + "1", refuses(kSizeTooLong), refuses(kSizeTooLong),
              "both refuse; the dialog reads no answer longer than its field, the options read the number"),
        same("0 without a break string", K::kSize, "0", refuses(kNoPieceSize)),
        same("0 with leading zeros and a unit", K::kSize, "00K", refuses(kNoPieceSize)),
        apart("empty", K::kSize, "", refuses(kBlankSize), refuses(kBlankSize),
              "both refuse; the dialog takes a blank size for 0"),
        apart("blanks alone", K::kSize, "   ", refuses(kBlankSize), refuses(kBlankSize),
              "both refuse; the dialog takes a blank size for 0"),
        same("a tab before the number is white space", K::kSize, "\t10", takes(10)),
        same("a tab after it is not a blank", K::kSize, "10\t", refuses(kNotASize)),
        same("a tab before the unit is not a blank", K::kSize, "10\tK", refuses(kNotASize)),
        same("a blank inside the digits", K::kSize, "1 000", refuses(kNotASize)),
        same("a group after a comma of two digits", K::kSize, "1,00", refuses(kNotASize)),
        same("... of four digits", K::kSize, "1,0000", refuses(kNotASize)),
        same("a comma first", K::kSize, ",100", refuses(kNotASize)),
        same("a comma last", K::kSize, "100,", refuses(kNotASize)),
        same("two commas", K::kSize, "1,,000", refuses(kNotASize)),
        same("a comma before the unit", K::kSize, "1,K", refuses(kNotASize)),
        same("a plus sign", K::kSize, "+5", refuses(kNotASize)),
        same("a minus sign", K::kSize, "-5", refuses(kNotASize)),
        same("a fraction", K::kSize, "1.5", refuses(kNotASize)),
        same("a fraction with a unit", K::kSize, "1.5M", refuses(kNotASize)),
        same("an exponent", K::kSize, "1.5e6", refuses(kNotASize)),
        same("an exponent without a point", K::kSize, "1E3", refuses(kNotASize)),
        same("hex", K::kSize, "0x10", refuses(kNotASize)),
        same("a unit alone", K::kSize, "M", refuses(kNotASize)),
        same("an unknown unit", K::kSize, "10X", refuses(kNotASize)),
        same("a word for a unit", K::kSize, "10 lines", refuses(kNotASize)),
        same("a unit and more", K::kSize, "10MBs", refuses(kNotASize)),
        same("a unit split by a blank", K::kSize, "10K B", refuses(kNotASize)),
        same("Ki without its B", K::kSize, "10Ki", refuses(kNotASize)),
        same("a unit before the number", K::kSize, "K10", refuses(kNotASize)),
        same("a word", K::kSize, "ten", refuses(kNotASize)),

        // Counts: digits and commas, no unit; each count question reads them alike.
        same("digits", K::kCount, "10000", takes(10000)),
        same("one", K::kCount, "1", takes(1)),
        same("commas between thousands", K::kCount, "10,000", takes(10000)),
        same("... in two groups", K::kCount, "10,000,000", takes(10000000)),
        same("a first group of any length before a comma", K::kCount, "12345,678", takes(12345678)),
        same("leading zeros", K::kCount, "007", takes(7)),
        same("blanks around", K::kCount, "  42 ", takes(42)),
        same("a tab before it", K::kCount, "\t2", takes(2)),
        same("the largest counter", K::kCount, "2147483647", takes(2147483647)),
        same("... with commas", K::kCount, "2,147,483,647", takes(2147483647)),
        apart("one past it", K::kCount, "2147483648", takes(2147483648), refuses(kNumberTooLarge), "the options take counts up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("... with commas", K::kCount, "2,147,483,648", takes(2147483648), refuses(kNumberTooLarge), "the options take counts up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("2^32", K::kCount, "4294967296", takes(4294967296), refuses(kNumberTooLarge), "the options take counts up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("far past it", K::kCount, "99999999999", takes(99999999999), refuses(kNumberTooLarge), "the options take counts up to 2^63 - 1; the dialog keeps the counters' limit"),
        apart("the options' largest, 2^63 - 1", K::kCount, "9223372036854775807", takes(INT64_MAX),
              refuses(kNumberTooLarge), "the options take counts up to 2^63 - 1; the dialog keeps the counters' limit"),
        same("2^63", K::kCount, "9223372036854775808", refuses(kNumberTooLarge)),
        same("... with commas", K::kCount, "9,223,372,036,854,775,808", refuses(kNumberTooLarge)),
        apart("81 digits", K::kCount, std::string(81, '9'), refuses(kCountTooLong), refuses(kCountTooLong),
              "both refuse; the dialog reads no answer longer than its field, the options read the number"),
        apart("0", K::kCount, "0", refuses(kNoCount), takes(0),
              "the dialog takes 0 as no limit, every unit in one piece; the options refuse it"),
        apart("0 with leading zeros", K::kCount, "000", refuses(kNoCount), takes(0),
              "the dialog takes 0 as no limit, as for 0"),
        same("a unit", K::kCount, "10K", refuses(kNotACount)),
        same("a unit after one digit", K::kCount, "1K", refuses(kNotACount)),
        same("a unit of 1000", K::kCount, "1KB", refuses(kNotACount)),
        same("a group after a comma of one digit", K::kCount, "1,0", refuses(kNotACount)),
        same("... of two digits", K::kCount, "10,00", refuses(kNotACount)),
        same("a comma first", K::kCount, ",100", refuses(kNotACount)),
        same("a minus sign", K::kCount, "-2", refuses(kNotACount)),
        same("a plus sign", K::kCount, "+2", refuses(kNotACount)),
        same("a fraction", K::kCount, "1.5", refuses(kNotACount)),
        same("an exponent", K::kCount, "2e3", refuses(kNotACount)),
        same("a blank inside", K::kCount, "1 0", refuses(kNotACount)),
        same("a word", K::kCount, "two", refuses(kNotACount)),
        // A blank count: the occurrences have a default, the other two do not.
        apart("empty", K::kLines, "", refuses(kNotACount), takes(0),
              "the dialog takes a blank line count for 0, no limit; the options refuse it"),
        apart("empty", K::kRecords, "", refuses(kNotACount), takes(0),
              "the dialog takes a blank record count for 0, no limit; the options refuse it"),
        apart("empty: the default, 1", K::kOccurrences, "", refuses(kNotACount), takes(1),
              "the dialog's default for a blank answer; the options are refused a blank --every"),

        // The record length: a count from 1 to what the field pool holds.
        same("one byte", K::kRecordLength, "1", takes(1)),
        same("commas", K::kRecordLength, "1,024", takes(1024)),
        same("the longest", K::kRecordLength, "39693", takes(39693)),
        same("one byte longer", K::kRecordLength, "39694", refuses(kRecordTooLong)),
        same("the largest counter", K::kRecordLength, "2147483647", refuses(kRecordTooLong)),
        same("0", K::kRecordLength, "0", refuses(kNoRecordLength)),
        same("a unit", K::kRecordLength, "1K", refuses(kNotACount)),
        apart("one past the largest counter", K::kRecordLength, "2147483648", refuses(kRecordTooLong),
              refuses(kNumberTooLarge), "both refuse; the options read the number, past the longest record"),
        same("past 2^63 - 1", K::kRecordLength, "9223372036854775808", refuses(kNumberTooLarge)),
        apart("empty", K::kRecordLength, "", refuses(kBlankRecordLength), refuses(kBlankRecordLength),
              "both refuse; the dialog takes a blank length for 0"),

        // Break strings: plain bytes, and \xx for the byte of hex code xx.
        same("plain text", K::kBreakString, "abc", decodes("abc")),
        same("a blank is a byte", K::kBreakString, " ", decodes(" ")),
        same("blanks around it are bytes of it", K::kBreakString, "  a ", decodes("  a ")),
        same("a tab before it is a byte of it", K::kBreakString, "\ta", decodes("\ta")),
        same("a comma is a byte", K::kBreakString, "a,b", decodes("a,b")),
        same("CR LF", K::kBreakString, "\\0d\\0a", decodes("\r\n")),
        same("hex digits in upper case", K::kBreakString, "\\0D\\0A", decodes("\r\n")),
        same("hex digits in mixed case", K::kBreakString, "\\fF\\Ab", decodes("\xff\xab")),
        same("codes between plain text", K::kBreakString, "x\\41y\\42z", decodes("xAyBz")),
        same("a code at the end", K::kBreakString, "ab\\21", decodes("ab!")),
        same("a backslash", K::kBreakString, "\\5c", decodes("\\")),
        same("a backslash code followed by hex digits", K::kBreakString, "\\5c41", decodes("\\41")),
        same("a comma", K::kBreakString, "\\2c", decodes(",")),
        same("NUL alone", K::kBreakString, "\\00", decodes(std::string(1, '\0'))),
        same("NUL between bytes", K::kBreakString, "a\\00b", decodes(std::string("a\0b", 3))),
        same("the start of a gzip member", K::kBreakString, "\\1f\\8b\\08\\00", decodes(std::string("\x1f\x8b\x08\0", 4))),
        same("a byte above 127 as written", K::kBreakString, "\xb5x", decodes("\xb5x")),
        same("80 characters as written, all the field holds", K::kBreakString, eighty_escaped,
             decodes("ab" + std::string(26, '\n'))),
        same("81 characters as written", K::kBreakString, eighty_escaped + "c", refuses(kBreakTooLong)),
        same("81 plain characters", K::kBreakString, std::string(81, 'x'), refuses(kBreakTooLong)),
        same("empty", K::kBreakString, "", refuses(kEmptyBreak)),
        bad_hex("a second digit that is no hex digit", "\\0g", "\\0g"),
        bad_hex("a first digit that is no hex digit", "\\g0", "\\g0"),
        bad_hex("the character after 9", "\\:0", "\\:0"),
        bad_hex("the character before A", "\\@1", "\\@1"),
        bad_hex("x is no hex digit", "\\x41", "\\x4"),
        bad_hex("a blank after the backslash", "a\\ 1b", "\\ 1"),
        bad_hex("two backslashes", "\\\\", "\\\\"),
        bad_hex("a backslash at the end", "ab\\", "\\"),
        bad_hex("one digit at the end", "ab\\0", "\\0"),
        bad_hex("a bad code after a good one", "\\0d\\0", "\\0"),
    };
  }();
  return rows;
}

}  // namespace hewcut::testing
