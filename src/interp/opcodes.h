// The command list of the language, its map: one line per opcode byte with the command's name,
// its handler, the form of its arguments and what it does. Everything that needs the list (the
// Op enum, the dispatch table, the encoder's command names, the grammar that the lister and
// the decoded statements read statements by) is generated from it; every byte without a line
// is Skip. The handler of each command repeats its form in a grammar comment.
//
// The forms are the grammar of the arguments (interp/shape.h gives the notation): f, g, t name
// fields and k, j, r counters (a number, or '#' and a counter); n, p, s are number operands;
// "text is a quoted text (up to its NUL), "number a quoted decimal number, number the text up
// to the statement's NUL; b is one raw byte; L a label byte; action is '@' and a label byte or
// an embedded command; item (WriteText's) is "text or a field with an (n) or (s,n) window.
// [x] is optional, {x} repeats, x|y is either. Every statement ends with ']' and NUL.
//
// Pairs of commands that share a handler tell themselves apart by the opcode at statement_start
// (Machine::opcode_is).
#pragma once

#define HEWCUT_COMMANDS(X)                                                                                                      \
  X(0x40, Jump, cmd_jump,                           "L",                                "as Goto: the opcode is itself the '@'")    \
  X(0x80, Append, cmd_append,                       "[(s,n)]f|\"text,[(p)]g",           "g += n bytes of the source from s")        \
  X(0x81, GetCharCode, cmd_get_char_code,           "[(p)]f,k",                         "k := the byte at position p of f")         \
  X(0x82, SetCursor, cmd_set_cursor,                "\"row|k,\"column|k",               "moves the terminal's cursor")              \
  X(0x83, IfBlank, cmd_if_blank,                    "[^]f{&|[^]f},action",              "acts when f holds only blanks")            \
  X(0x84, Calculate, cmd_calculate,                 "k op j|\"number=r",                "r := k op j; / leaves r + 1 := remainder") \
  X(0x85, Copy, cmd_copy,                           "[(s,n)]f,g",                       "g := n bytes of f from s")                 \
  X(0x86, Clear, cmd_clear,                         "f{,f}",                            "empties each field")                       \
  X(0x87, TrimLeft, cmd_trim_left,                  "f{,f}",                            "removes leading white space")              \
  X(0x88, TrimRight, cmd_trim_right,                "f{,f}",                            "removes trailing blanks")                  \
  X(0x89, Squeeze, cmd_squeeze,                     "f{,f}",                            "trims, one blank for each inner run")      \
  X(0x8A, ClearScreen, cmd_clear_screen,            "",                                 "clears the screen")                        \
  X(0x8B, SetCounter, cmd_set_counter,              "k=number|#j",                      "k := a signed decimal number, or j")       \
  X(0x8C, SetChoices, cmd_set_choices,              "b{,b}",                            "the choices of BranchOnChoice")            \
  X(0x8D, Decrement, cmd_decrement,                 "[^]k[,action]",                    "k -= 1; acts when k is 0 (^: is not)")     \
  X(0x8E, AddDroppedSeparators, cmd_add_separators, "b{,b}",                            "TitleCase drops these, starts a word")     \
  X(0x8F, GetDateTime, cmd_get_date_time,           "k,k,k,k,k,k",                      "year, month, day, hour, minute, second")   \
  X(0x90, SetDelimiters, cmd_set_delimiters,        "b[,b]",                            "bytes that end one field of ReadText")     \
  X(0x91, EndAtCtrlZ, cmd_ctrl_z_mode,              "",                                 "Ctrl-Z ends the text path's input")        \
  X(0x92, SetTerminators, cmd_set_terminators,      "b[,b]",                            "bytes that end a ReadText")                \
  X(0x93, IfFileExists, cmd_if_file_exists,         "[^]\"name|f,action",               "acts when a file matches the name")        \
  X(0x94, DefineFields, cmd_define_fields,          "n{,n}",                            "lays out fields with these capacities")    \
  X(0x95, CalculateReal, cmd_calculate_real,        "f op g|\"number=t",                "t := f op g in double precision")          \
  X(0x96, TextToNumber, cmd_text_to_number,         "f,k",                              "k := the signed number f begins with")     \
  X(0x97, DigitsToNumber, cmd_digits_to_number,     "f,k",                              "k := the number all digits of f form")     \
  X(0x98, GetKey, cmd_get_key,                      "f",                                "f := one key from standard input")         \
  X(0x99, Goto, cmd_goto,                           "@L",                               "continues at label L")                     \
  X(0x9A, GetLine, cmd_get_line,                    "f",                                "f := one line from standard input")        \
  X(0x9B, Stop, cmd_stop,                           "",                                 "ends the run")                             \
  X(0x9C, Increment, cmd_increment,                 "k",                                "k += 1")                                   \
  X(0x9D, IfString, cmd_if_string,                  "[(p)]f[^]op\"text|g{&|..},action", "compares texts: = < > $ %")                \
  X(0x9E, IfCounter, cmd_if_counter,                "k[^]op\"number|j{&|..},action",    "compares counters: < > =")                 \
  X(0x9F, SetIgnored, cmd_set_ignored,              "b[,b]",                            "bytes that ReadText drops")                \
  X(0xA0, Find, cmd_find,                           "[(s)]f,g|\"text,k",                "k := where f holds the pattern, or 0")     \
  X(0xA1, DeleteFile, cmd_delete_file,              "\"name|f",                         "deletes a file")                           \
  X(0xA2, AddKeptSeparators, cmd_add_separators,    "b{,b}",                            "TitleCase keeps these, starts a word")     \
  X(0xA3, TitleCase, cmd_title_case,                "f{,f}",                            "lower-cases words but their first byte")   \
  X(0xA4, SetLevel, cmd_set_level,                  "7|8",                              "7: ReadText masks bit 7")                  \
  X(0xA5, GetPosition, cmd_get_position,            "k",                                "k := the input's position")                \
  X(0xA6, BranchOnChoice, cmd_branch_on_choice,     "f{@L}",                            "jumps by f's first byte's choice")         \
  X(0xA7, PutCharCode, cmd_put_char_code,           "k,[(p)]f",                         "the byte at position p of f := k")         \
  X(0xA8, OpenOutput, cmd_open_output,              "[\"name|f]",                       "opens the output file or the next piece")  \
  X(0xA9, FindNonBlank, cmd_find_non_blank,         "[(s)]f,k",                         "k := f's first non-blank from s, or 0")    \
  X(0xAA, OpenSecond, cmd_open_second,              "\"name|f",                         "opens the second file")                    \
  X(0xAB, SetPadChar, cmd_set_pad_char,             "b",                                "the fill byte of the padding commands")    \
  X(0xAC, PadLeft, cmd_pad_left,                    "f{,f}",                            "right-justifies each text")                \
  X(0xAD, PadRight, cmd_pad_right,                  "f{,f}",                            "fills each field on the right")            \
  X(0xAE, Center, cmd_center,                       "f{,f}",                            "centres each text")                        \
  X(0xAF, Print, cmd_print,                         "\"text|f{,\"text|f}",              "writes texts and fields to the console")   \
  X(0xB0, ReadText, cmd_read_text,                  "f{,f}",                            "reads fields under the reading modes")     \
  X(0xB1, RenameFile, cmd_rename_file,              "\"old|f,\"new|g",                  "renames a file")                           \
  X(0xB2, SetPosition, cmd_set_position,            "k",                                "moves the input to position k")            \
  X(0xB3, Return, cmd_return,                       "",                                 "returns after the last Gosub")             \
  X(0xB4, ReadBlock, cmd_read_block,                "f{,f}",                            "fills fields; counter 50 := the count")    \
  X(0xB5, Gosub, cmd_gosub,                         "@L",                               "calls the subroutine at label L")          \
  X(0xB6, SelectInput, cmd_select_input,            "",                                 "reading commands read the input")          \
  X(0xB7, SetText, cmd_set_text,                    "f,\"text",                         "f := the text")                            \
  X(0xB8, GetLength, cmd_get_length,                "f,k",                              "k := the length of f")                     \
  X(0xB9, NumberToText, cmd_number_to_text,         "k,f",                              "f := k in decimal")                        \
  X(0xBA, GetUserArgument, cmd_get_user_argument,   "n,f",                              "f := user argument n (1 to 10)")           \
  X(0xBB, Uppercase, cmd_uppercase,                 "f{,f}",                            "upper-cases a to z")                       \
  X(0xBC, WriteText, cmd_write_text,                "item{,item}",                      "writes texts and fields to the output")    \
  X(0xBD, WriteBlock, cmd_write_block,              "[(n)]f{,[(n)]f}",                  "writes n bytes of each field's storage")   \
  X(0xBE, SelectSecond, cmd_select_input,           "",                                 "reading commands read the second file")    \
  X(0xBF, KeepCtrlZ, cmd_ctrl_z_mode,               "",                                 "Ctrl-Z is an ordinary byte")               \
  X(0xC0, WriteTextToInput, cmd_write_text,         "item{,item}",                      "as WriteText, into the selected input")    \
  X(0xC1, WriteBlockToInput, cmd_write_block,       "[(n)]f{,[(n)]f}",                  "as WriteBlock, into the selected input")   \
  X(0xC2, Fail, cmd_fail,                           "[\"text|f{,\"text|f}]",            "ends the run with the items as message")   \
  X(0xC3, GetEndByte, cmd_get_end_byte,             "k",                                "k := what ended ReadText's last field")    \
  X(0xC4, GetPositionText, cmd_get_position_text,   "f",                                "f := the selected file's offset, in full") \
  X(0xC5, PeekAnswer, cmd_peek_answer,              "f",                                "f := the next answer given in advance")    \
  X(0xC6, FindBlock, cmd_find_block,                "(n)f,(n)g,k",                      "as Find over n bytes, NUL bytes included") \
  X(0xC7, CopyBlock, cmd_copy_block,                "(n)f,g",                           "g := n bytes of f's storage, and a NUL")   \
  X(0xC8, StoreNulAs, cmd_store_nul_as,             "b",                                "the byte ReadText stores for a NUL")       \
  X(0xC9, TakeText, cmd_take_text,                  "f,k",                              "writes ReadText's bytes of f; k := count") \
  X(0xCA, PeekByte, cmd_peek_byte,                  "k",                                "k := the byte ReadText takes next, or -1") \
  X(0xCB, NamePiece, cmd_name_piece,                "k,f,g,@L",                         "g := piece k's name, if the driver names") \
  X(0xCC, SplitDigits, cmd_split_digits,            "f op j|\"number=r,k",              "r, r + 1, k := f's digits / j in 64 bits") \
  X(0xCD, MultiplyDigits, cmd_digits_arithmetic,    "f op j=t",                         "t := f's digits times j, in full")        \
  X(0xCE, IfWideNumbers, cmd_if_wide_numbers,       "action",                           "acts when answers may pass 2147483647")    \
  X(0xCF, IfUnixText, cmd_if_unix_text,             "action",                           "acts when the text is as Unix has it")     \
  X(0xD0, ClearIgnored, cmd_clear_ignored,          "",                                 "ReadText drops no byte")                   \
  X(0xD1, FindLastBlock, cmd_find_block,            "(n)f,(n)g,k",                      "as FindBlock, the last one found")         \
  X(0xD2, SubtractDigits, cmd_digits_arithmetic,    "f op j=t",                         "t := f's digits less j, in full")         \
  X(0xD3, CopyToCut, cmd_copy_to_cut,               "k",                                "the next piece, by the driver's cut")

namespace hewcut {

// The opcodes by name: Op::Print is 0xAF. Handlers and tools use these, never raw bytes.
enum class Op : unsigned char {
#define HEWCUT_OPCODE_ENUM(op, name, fn, form, meaning) name = op,
  HEWCUT_COMMANDS(HEWCUT_OPCODE_ENUM)
#undef HEWCUT_OPCODE_ENUM
};

struct Machine;

// Every handler: reads its arguments at m.position (the byte after its opcode) and leaves
// m.position at the next statement to execute.
// Skip: every byte without a command of its own; it consumes the statement up to its NUL,
// which is how the rest of a conditional whose condition failed is passed over.
void cmd_skip(Machine& m);
#define HEWCUT_DECLARE_HANDLER(op, name, fn, form, meaning) void fn(Machine& m);
HEWCUT_COMMANDS(HEWCUT_DECLARE_HANDLER)
#undef HEWCUT_DECLARE_HANDLER

// Looks up a command by name ("Print"); returns -1 when there is no such command.
int opcode_for_name(const char* name, unsigned length);
// The command name of an opcode, or nullptr for a byte without a command.
const char* name_for_opcode(unsigned char opcode);

}  // namespace hewcut
