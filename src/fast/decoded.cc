#include "fast/decoded.h"

#include <string_view>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "interp/opcodes.h"
#include "interp/operands.h"

namespace hewcut {

namespace {

// The decoders read the statement with the handlers' own operand parsers, from a position of
// their own; each gives up (false) wherever the handler would look at the machine's state
// ('#' references) or fail.

// A counter named by its number: the index, as parse_counter_ref gives it.
bool literal_counter(Machine& m, int16_t* index) {
  if (m.peek() < '0' || m.peek() > '9') return false;
  const int number = parse_number(m);
  if (number < 1 || number > kCounterCount) return false;
  *index = static_cast<int16_t>(number - 1);
  return true;
}

// The right-hand side of a comparison or a calculation: a quoted number or a counter.
bool counter_or_number(Machine& m, Decoded* d) {
  if (m.peek() == '"') {
    d->literal = true;
    d->value = take_quoted_number(m);
    d->j = kScratchCounter;
    return true;
  }
  return literal_counter(m, &d->j);
}

// Where an action at the position goes: perform_action's two ways.
void decode_action(Machine& m, Position at, Decoded* d) {
  d->taken = m.peek_at(at) == '@' ? m.labels[m.peek_at(at + 1)] : at;
  m.position = at;
  skip_past_nul(m);
  d->next = m.position;
}

bool decode_statement(Machine& m, Decoded* d) {
  const uint8_t opcode = m.opcode();
  m.position = m.statement_start;
  m.advance();
  switch (static_cast<Op>(opcode)) {
    case Op::Goto:
      m.advance();  // the '@', not examined
      [[fallthrough]];
    case Op::Jump:
      d->kind = DecodedKind::kJump;
      d->taken = m.labels[m.peek()];
      return true;
    case Op::Increment:
      if (!literal_counter(m, &d->k)) return false;
      skip_past_nul(m);
      d->kind = DecodedKind::kIncrement;
      d->next = m.position;
      return true;
    case Op::Decrement: {
      if (m.peek() == '^') {
        d->invert = true;
        m.advance();
      }
      if (!literal_counter(m, &d->k)) return false;
      d->kind = DecodedKind::kDecrement;
      if (m.peek() == ']') {
        skip_past_nul(m);
        d->next = m.position;
        return true;
      }
      // Acting, the separator before the action is stepped over untested; not acting, the
      // rest of the statement is skipped from it.
      const Position separator = m.position;
      d->acts = true;
      decode_action(m, separator + 1, d);
      m.position = separator;
      skip_past_nul(m);
      d->next = m.position;
      return true;
    }
    case Op::SetCounter: {
      if (!literal_counter(m, &d->k) || m.next() != '=') return false;
      if (m.peek() == '#') {
        m.advance();
        if (!literal_counter(m, &d->j)) return false;
        skip_past_nul(m);
        d->kind = DecodedKind::kSetCopy;
        d->next = m.position;
        return true;
      }
      // As the handler reads it: the text from here up to and past the NUL.
      const Position start = m.position;
      skip_past_nul(m);
      d->value = read_signed_decimal(std::string_view(reinterpret_cast<const char*>(m.code_buffer.data() + start),
                                                      static_cast<size_t>(m.position - start)));
      d->kind = DecodedKind::kSetValue;
      d->next = m.position;
      return true;
    }
    case Op::IfCounter: {
      if (!literal_counter(m, &d->k)) return false;
      if (m.peek() == '^') {
        d->invert = true;
        m.advance();
      }
      d->op = m.next();
      if (!is_counter_comparison(d->op) || !counter_or_number(m, d)) return false;
      if (m.peek() != ',') return false;  // more terms, or no action
      decode_action(m, m.position + 1, d);
      d->kind = DecodedKind::kIfCounter;
      return true;
    }
    case Op::Calculate: {
      if (!literal_counter(m, &d->k)) return false;
      d->op = m.next();
      if (!is_wrapping_operation(d->op) || !counter_or_number(m, d) || m.next() != '=' ||
          !literal_counter(m, &d->r)) {
        return false;
      }
      skip_past_nul(m);
      d->kind = DecodedKind::kCalculate;
      d->next = m.position;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void reset_decoded(Machine& m) {
  m.fast->decoded.at.assign(m.fast_paths ? static_cast<size_t>(m.code_length) : 0, Decoded{});
}

bool run_decoded(Machine& m) {
  if (static_cast<size_t>(m.statement_start) >= m.fast->decoded.at.size()) return false;
  Decoded& d = m.fast->decoded.at[static_cast<size_t>(m.statement_start)];
  if (d.kind == DecodedKind::kUnknown) {
    const Position here = m.position;
    Decoded decoded;
    if (!decode_statement(m, &decoded)) decoded = Decoded{DecodedKind::kHandler};
    m.position = here;
    d = decoded;
  }
  int32_t* c = m.counters.data();
  switch (d.kind) {
    case DecodedKind::kJump:
      m.position = d.taken;
      return true;
    case DecodedKind::kIncrement:
      c[d.k] = wrap_add(c[d.k], 1);
      m.position = d.next;
      return true;
    case DecodedKind::kDecrement:
      c[d.k] = wrap_add(c[d.k], -1);
      m.position = d.acts && ((c[d.k] == 0) != d.invert) ? d.taken : d.next;
      return true;
    case DecodedKind::kSetValue:
      c[d.k] = d.value;
      m.position = d.next;
      return true;
    case DecodedKind::kSetCopy:
      c[d.k] = c[d.j];
      m.position = d.next;
      return true;
    case DecodedKind::kIfCounter: {
      if (d.literal) c[kScratchCounter] = d.value;
      m.position = compare_counters(d.op, c[d.k], c[d.j]) != d.invert ? d.taken : d.next;
      return true;
    }
    case DecodedKind::kCalculate: {
      if (d.literal) c[kScratchCounter] = d.value;
      c[d.r] = wrapping_operation(d.op, c[d.k], c[d.j]);
      m.position = d.next;
      return true;
    }
    case DecodedKind::kUnknown:
    case DecodedKind::kHandler:
      break;
  }
  return false;
}

}  // namespace hewcut
