#include "fast/decoded.h"

#include <span>
#include <string_view>

#include "fast/fast_paths.h"
#include "interp/machine.h"
#include "interp/opcodes.h"
#include "interp/operands.h"
#include "interp/shape.h"

namespace hewcut {

namespace {

// The decoders find a statement's operands with the grammar of its form (interp/shape.h) and
// read them with the handlers' own operand parsers; each gives up (false) wherever the handler
// would look at the machine's state ('#' references) or fail, and where the statement runs to
// the end of the code.

// The operands of the statement at m.statement_start, as the grammar finds them.
class Operands {
 public:
  explicit Operands(Machine& m) : m_(m) {
    const size_t length = static_cast<size_t>(m.code_length);
    walk_statement(std::span<const uint8_t>(m.code_buffer.data(), length), static_cast<size_t>(m.statement_start),
                   length, false, &walk_, kMostElements);
  }

  // The next element, when it is of the kind (and for a mark, names that byte).
  const ShapeElement* take(Element kind, char mark = 0) {
    if (next_ >= walk_.elements.size()) return nullptr;
    const ShapeElement& e = walk_.elements[next_];
    if (e.kind != kind || (kind == Element::kMark && e.mark != mark)) return nullptr;
    ++next_;
    return &e;
  }
  bool more() const { return next_ < walk_.elements.size(); }
  // Where the operands read so far end (the statement's end when nothing follows them).
  Position end() const {
    return static_cast<Position>(next_ < walk_.elements.size() ? walk_.elements[next_].begin : walk_.end);
  }
  bool within_code() const { return walk_.end < static_cast<size_t>(m_.code_length); }

  // A counter named by its number: the index, as parse_counter_ref gives it.
  bool literal_counter(const ShapeElement* e, int16_t* index) {
    if (e == nullptr || e->begin == e->end || m_.peek_at(static_cast<Position>(e->begin)) == '#') return false;
    m_.position = static_cast<Position>(e->begin);
    const int number = parse_number(m_);
    if (number < 1 || number > kCounterCount) return false;
    *index = static_cast<int16_t>(number - 1);
    return true;
  }
  bool counter(int16_t* index) { return literal_counter(take(Element::kCounter), index); }

  // The right-hand side of a comparison or a calculation: a quoted number or a counter.
  bool counter_or_number(Decoded* d) {
    if (const ShapeElement* e = take(Element::kQuotedNumber)) {
      m_.position = static_cast<Position>(e->begin);
      d->literal = true;
      d->value = take_quoted_number(m_);
      d->j = kScratchCounter;
      return true;
    }
    return counter(&d->j);
  }

 private:
  // Enough for the longest statement decoded, up to its action's first byte.
  static constexpr size_t kMostElements = 12;
  Machine& m_;
  ShapeWalk walk_;
  size_t next_ = 0;
};

// Just past the first NUL at or after the position: where a statement goes on.
Position past_nul(Machine& m, Position at) {
  m.position = at;
  skip_past_nul(m);
  return m.position;
}

// Where an action at the position goes: perform_action's two ways.
void decode_action(Machine& m, Position at, Decoded* d) {
  d->taken = m.peek_at(at) == '@' ? m.labels[m.peek_at(at + 1)] : at;
  d->next = past_nul(m, at);
}

bool decode_statement(Machine& m, Decoded* d) {
  const Op op = static_cast<Op>(m.opcode());
  switch (op) {
    case Op::Goto:
    case Op::Jump:
    case Op::Increment:
    case Op::Decrement:
    case Op::SetCounter:
    case Op::IfCounter:
    case Op::Calculate: break;
    default: return false;
  }
  Operands o(m);
  if (!o.within_code()) return false;
  switch (op) {
    case Op::Goto:
      if (!o.take(Element::kMark, '@')) return false;  // the '@', not examined
      [[fallthrough]];
    case Op::Jump: {
      const ShapeElement* label = o.take(Element::kLabel);
      if (label == nullptr) return false;
      d->kind = DecodedKind::kJump;
      d->taken = m.labels[m.peek_at(static_cast<Position>(label->begin))];
      return true;
    }
    case Op::Increment:
      if (!o.counter(&d->k)) return false;
      d->kind = DecodedKind::kIncrement;
      d->next = past_nul(m, o.end());
      return true;
    case Op::Decrement: {
      d->invert = o.take(Element::kMark, '^') != nullptr;
      if (!o.counter(&d->k)) return false;
      d->kind = DecodedKind::kDecrement;
      const Position separator = o.end();
      // Acting, the separator before the action is stepped over untested; not acting, the
      // rest of the statement is skipped from it. A separator other than ',' is the handler's.
      if (o.take(Element::kMark, ',')) {
        d->acts = true;
        decode_action(m, separator + 1, d);
      } else if (m.peek_at(separator) != ']') {
        return false;
      }
      d->next = past_nul(m, separator);
      return true;
    }
    case Op::SetCounter: {
      if (!o.counter(&d->k)) return false;
      if (!o.take(Element::kMark, '=')) return false;
      if (o.take(Element::kMark, '#')) {
        if (!o.counter(&d->j)) return false;
        d->kind = DecodedKind::kSetCopy;
        d->next = past_nul(m, o.end());
        return true;
      }
      const ShapeElement* number = o.take(Element::kRest);
      if (number == nullptr) return false;
      // As the handler reads it: the text from here up to and past the NUL.
      const Position start = static_cast<Position>(number->begin);
      d->next = past_nul(m, start);
      d->value = read_signed_decimal(std::string_view(reinterpret_cast<const char*>(m.code_buffer.data() + start),
                                                      static_cast<size_t>(d->next - start)));
      d->kind = DecodedKind::kSetValue;
      return true;
    }
    case Op::IfCounter: {
      if (!o.counter(&d->k)) return false;
      d->invert = o.take(Element::kMark, '^') != nullptr;
      const ShapeElement* comparison = o.take(Element::kOperator);
      if (comparison == nullptr) return false;
      d->op = m.peek_at(static_cast<Position>(comparison->begin));
      if (!is_counter_comparison(d->op) || !o.counter_or_number(d)) return false;
      // One term, then its ',' (more terms, or no action, are left to the handler).
      const ShapeElement* comma = o.take(Element::kMark, ',');
      if (comma == nullptr) return false;
      decode_action(m, static_cast<Position>(comma->end), d);
      d->kind = DecodedKind::kIfCounter;
      return true;
    }
    case Op::Calculate: {
      if (!o.counter(&d->k)) return false;
      const ShapeElement* operation = o.take(Element::kOperator);
      if (operation == nullptr) return false;
      d->op = m.peek_at(static_cast<Position>(operation->begin));
      if (!is_wrapping_operation(d->op) || !o.counter_or_number(d)) return false;
      if (!o.take(Element::kMark, '=') || !o.counter(&d->r)) return false;
      d->kind = DecodedKind::kCalculate;
      d->next = past_nul(m, o.end());
      return true;
    }
    default: return false;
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
