// The command list of the language: one line per opcode byte, its command name and its handler.
// Everything that needs the list (the dispatch table, the encoder's command names) is generated from it.
// A command that is not built yet runs cmd_skip; building it is one edit of its line plus the handler.
// Pairs of commands that share a handler tell themselves apart by the opcode at statement_start.
#pragma once

#define HEWCUT_COMMANDS(X)                                  \
  X(0x40, Jump, cmd_jump)                                   \
  X(0x80, Append, cmd_append)                               \
  X(0x81, GetCharCode, cmd_get_char_code)                   \
  X(0x82, SetCursor, cmd_set_cursor)                        \
  X(0x83, IfBlank, cmd_if_blank)                            \
  X(0x84, Calculate, cmd_calculate)                         \
  X(0x85, Copy, cmd_copy)                                   \
  X(0x86, Clear, cmd_clear)                                 \
  X(0x87, TrimLeft, cmd_trim_left)                          \
  X(0x88, TrimRight, cmd_trim_right)                        \
  X(0x89, Squeeze, cmd_squeeze)                             \
  X(0x8A, ClearScreen, cmd_clear_screen)                    \
  X(0x8B, SetCounter, cmd_set_counter)                      \
  X(0x8C, SetChoices, cmd_set_choices)                      \
  X(0x8D, Decrement, cmd_decrement)                         \
  X(0x8E, AddDroppedSeparators, cmd_add_separators)         \
  X(0x8F, GetDateTime, cmd_get_date_time)                   \
  X(0x90, SetDelimiters, cmd_set_delimiters)                \
  X(0x91, EndAtCtrlZ, cmd_ctrl_z_mode)                      \
  X(0x92, SetTerminators, cmd_set_terminators)              \
  X(0x93, IfFileExists, cmd_if_file_exists)                 \
  X(0x94, DefineFields, cmd_define_fields)                  \
  X(0x95, CalculateReal, cmd_calculate_real)                \
  X(0x96, TextToNumber, cmd_text_to_number)                 \
  X(0x97, DigitsToNumber, cmd_digits_to_number)             \
  X(0x98, GetKey, cmd_get_key)                              \
  X(0x99, Goto, cmd_goto)                                   \
  X(0x9A, GetLine, cmd_get_line)                            \
  X(0x9B, Stop, cmd_stop)                                   \
  X(0x9C, Increment, cmd_increment)                         \
  X(0x9D, IfString, cmd_if_string)                          \
  X(0x9E, IfCounter, cmd_if_counter)                        \
  X(0x9F, SetIgnored, cmd_set_ignored)                      \
  X(0xA0, Find, cmd_find)                                   \
  X(0xA1, DeleteFile, cmd_delete_file)                      \
  X(0xA2, AddKeptSeparators, cmd_add_separators)            \
  X(0xA3, TitleCase, cmd_title_case)                        \
  X(0xA4, SetLevel, cmd_set_level)                          \
  X(0xA5, GetPosition, cmd_get_position)                    \
  X(0xA6, BranchOnChoice, cmd_branch_on_choice)             \
  X(0xA7, PutCharCode, cmd_put_char_code)                   \
  X(0xA8, OpenOutput, cmd_open_output)                      \
  X(0xA9, FindNonBlank, cmd_find_non_blank)                 \
  X(0xAA, OpenSecond, cmd_open_second)                      \
  X(0xAB, SetPadChar, cmd_set_pad_char)                     \
  X(0xAC, PadLeft, cmd_pad_left)                            \
  X(0xAD, PadRight, cmd_pad_right)                          \
  X(0xAE, Center, cmd_center)                               \
  X(0xAF, Print, cmd_print)                                 \
  X(0xB0, ReadText, cmd_read_text)                          \
  X(0xB1, RenameFile, cmd_rename_file)                      \
  X(0xB2, SetPosition, cmd_set_position)                    \
  X(0xB3, Return, cmd_return)                               \
  X(0xB4, ReadBlock, cmd_read_block)                        \
  X(0xB5, Gosub, cmd_gosub)                                 \
  X(0xB6, SelectInput, cmd_select_input)                    \
  X(0xB7, SetText, cmd_set_text)                            \
  X(0xB8, GetLength, cmd_get_length)                        \
  X(0xB9, NumberToText, cmd_number_to_text)                 \
  X(0xBA, GetUserArgument, cmd_get_user_argument)           \
  X(0xBB, Uppercase, cmd_uppercase)                         \
  X(0xBC, WriteText, cmd_write_text)                        \
  X(0xBD, WriteBlock, cmd_write_block)                      \
  X(0xBE, SelectSecond, cmd_select_input)                   \
  X(0xBF, KeepCtrlZ, cmd_ctrl_z_mode)                       \
  X(0xC0, WriteTextToInput, cmd_write_text)                 \
  X(0xC1, WriteBlockToInput, cmd_write_block)               \
  X(0xC2, Fail, cmd_fail)                                   \
  X(0xC3, GetEndByte, cmd_get_end_byte)                     \
  X(0xC4, GetPositionText, cmd_get_position_text)

namespace hewcut {

// The opcodes by name: Op::Print is 0xAF. Handlers and tools use these, never raw bytes.
enum class Op : unsigned char {
#define HEWCUT_OPCODE_ENUM(op, name, fn) name = op,
  HEWCUT_COMMANDS(HEWCUT_OPCODE_ENUM)
#undef HEWCUT_OPCODE_ENUM
};

struct Machine;

// Every handler: reads its arguments at m.position (the byte after its opcode) and leaves
// m.position at the next statement to execute.
// Skip: every byte without a command of its own.
void cmd_skip(Machine& m);
#define HEWCUT_DECLARE_HANDLER(op, name, fn) void fn(Machine& m);
HEWCUT_COMMANDS(HEWCUT_DECLARE_HANDLER)
#undef HEWCUT_DECLARE_HANDLER

// Looks up a command by name ("Print"); returns -1 when there is no such command.
int opcode_for_name(const char* name, unsigned length);
// The command name of an opcode, or nullptr for a byte without a command.
const char* name_for_opcode(unsigned char opcode);

}  // namespace hewcut
