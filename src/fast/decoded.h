// Decoded statements: the commonest counter and jump statements, decoded the first time each
// one runs into a compact form kept by its code offset, so that running it again reads none
// of its bytes. A form holds what the statement's text fixes (counter numbers, converted
// quoted numbers, label positions, where it goes on); the counters it reads are read when it
// runs. A statement the forms do not cover, or one whose text would make its handler fail
// (so that the handler's message is the one printed), is left to its handler.
#pragma once

#include <cstdint>
#include <vector>

namespace hewcut {

struct Machine;
using Position = int32_t;

enum class DecodedKind : uint8_t {
  kUnknown,     // not decoded yet
  kHandler,     // left to the handler
  kJump,        // Goto @L, Jump L
  kIncrement,   // Increment k
  kDecrement,   // Decrement [^]k [,@L | ,embedded command]
  kSetValue,    // SetCounter k=number
  kSetCopy,     // SetCounter k=#j
  kIfCounter,   // IfCounter k[^]op"number|j,@L | embedded command (one term)
  kCalculate,   // Calculate k op j|"number=r with + - *
};

struct Decoded {
  DecodedKind kind = DecodedKind::kUnknown;
  uint8_t op = 0;        // the comparison or the arithmetic
  bool invert = false;   // '^'
  bool literal = false;  // the right-hand side is a quoted number, put into the scratch counter
  bool acts = false;     // Decrement with an action
  int16_t k = 0;         // counter indexes (number - 1)
  int16_t j = 0;
  int16_t r = 0;
  int32_t value = 0;     // the quoted number, or SetCounter's number
  Position next = 0;     // where the statement goes on when it does not act
  Position taken = 0;    // where it goes when it acts or jumps (kNoPosition: undefined label)
};

struct DecodedStatements {
  std::vector<Decoded> at;  // by code offset; sized when a run starts
};

// Forgets every decoded form (the code is about to run, possibly for the first time).
void reset_decoded(Machine& m);

// Runs the statement at m.statement_start by its decoded form, decoding it first when it has
// not been; false when it is left to its handler (nothing has changed then).
bool run_decoded(Machine& m);

}  // namespace hewcut
