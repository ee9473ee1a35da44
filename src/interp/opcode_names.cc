// The command names of the list (opcodes.h), apart from the handlers: the encoder and the
// build's pattern generator look names up without the engine.
#include <cstring>

#include "interp/opcodes.h"

namespace hewcut {

namespace {

struct NamedCommand {
  const char* name;
  unsigned char opcode;
};
#define HEWCUT_NAME(op, name, fn, form, meaning) {#name, op},
constexpr NamedCommand kNames[] = {HEWCUT_COMMANDS(HEWCUT_NAME)};
#undef HEWCUT_NAME

}  // namespace

int opcode_for_name(const char* name, unsigned length) {
  for (const NamedCommand& c : kNames) {
    if (std::strlen(c.name) == length && std::memcmp(c.name, name, length) == 0) return c.opcode;
  }
  return -1;
}

const char* name_for_opcode(unsigned char opcode) {
  for (const NamedCommand& c : kNames) {
    if (c.opcode == opcode) return c.name;
  }
  return nullptr;
}

}  // namespace hewcut
