// A library in the engine's place that calls the io layer above it: its link check must fail
// with an undefined reference to the io function (tests/layers_test.cc).
#include <string_view>

#include "io/console.h"

void layer_link_fixture() { hewcut::console_write("a call that runs up"); }
