// A library in the engine's place that calls the engine and the platform layer below it: its
// link check links, as the engine's own objects do (tests/layers_test.cc).
#include "interp/opcodes.h"
#include "platform/console.h"

bool layer_link_fixture() { return hewcut::platform::console_is_utf8() && hewcut::opcode_for_name("Stop", 4) > 0; }
