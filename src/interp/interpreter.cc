#include "interp/interpreter.h"

#include "interp/errors.h"
#include "interp/machine.h"
#include "interp/opcodes.h"
#include "interp/operands.h"
#include "registers/fields.h"

namespace hewcut {

void run(Machine& m) {
  m.position = 0;
  m.stop_requested = false;
  if (m.hooks.io_run_starts != nullptr) m.hooks.io_run_starts(m);
  if (m.hooks.fast_run_starts != nullptr) m.hooks.fast_run_starts(m);
  // The hooks and the loops' heads stay as they are for the whole run.
  const HandlerTable& handlers = *m.handlers;
  bool (*const fused_loop)(Machine&) = m.hooks.fused_loop;
  bool (*const decoded_statement)(Machine&) = m.hooks.decoded_statement;
  const uint8_t* const loop_heads = m.hooks.loop_heads != nullptr ? m.hooks.loop_heads->data() : nullptr;
  const size_t loop_head_count = m.hooks.loop_heads != nullptr ? m.hooks.loop_heads->size() : 0;
  try {
    while (!m.stop_requested) {
      if (m.position >= m.code_length) break;
      if (static_cast<size_t>(m.position) < loop_head_count && loop_heads[m.position] != 0 && fused_loop(m)) continue;
#ifdef HEWCUT_FUZZ
      if (m.step_limit != 0 && ++m.steps > m.step_limit) break;
#endif
      m.statement_start = m.position;
      if (decoded_statement == nullptr || !decoded_statement(m)) {
        m.advance();
        handlers[m.code_buffer[static_cast<size_t>(m.statement_start)]](m);
      }
      if (m.position == kNoPosition) fail_statement(m, "Undefined jump label");
    }
  } catch (const Ended& ended) {
    if (ended.scope == Ended::Scope::kRun) {
      m.call_depth = 0;
      settle_block_view(m);
    }
    throw;
  }
  settle_block_view(m);
}

void transfer_to_label(Machine& m) { m.position = m.labels[m.peek()]; }

void perform_action(Machine& m, bool condition) {
  if (!condition) {
    skip_past_nul(m);
  } else if (m.peek() == '@') {
    m.advance();
    transfer_to_label(m);
  }
  // Otherwise the position stays on the embedded command's opcode byte.
}

// Skip (every byte without a command): ( anything ) — consumed up to and past its NUL.
void cmd_skip(Machine& m) { skip_past_nul(m); }

// Stop: ( none ) — ends the run after this statement.
void cmd_stop(Machine& m) { m.stop_requested = true; }

// Goto: @L
void cmd_goto(Machine& m) {
  m.advance();  // the '@', not examined
  transfer_to_label(m);
}

// Jump: the opcode is itself the '@'; L follows.
void cmd_jump(Machine& m) { transfer_to_label(m); }

// Gosub: @L — pushes the position inside this statement; Return skips past its NUL.
void cmd_gosub(Machine& m) {
  if (m.call_depth == kCallStackDepth) fail_statement(m, "Too many subroutine calls");
  m.call_stack[static_cast<size_t>(m.call_depth++)] = m.position;
  m.advance();  // the '@'
  transfer_to_label(m);
}

// Return: ( none )
void cmd_return(Machine& m) {
  if (m.call_depth == 0) fail_process(m, "\r\nSubroutine RETURN not associated with call\r\n");
  m.position = m.call_stack[static_cast<size_t>(--m.call_depth)];
  skip_past_nul(m);
}

}  // namespace hewcut
