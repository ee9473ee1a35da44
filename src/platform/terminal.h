// The terminal and the break key: the console's raw key mode, its control sequences, and the
// break handler that ends the program at once with the terminal left as it was.
#pragma once

namespace hewcut::platform {

// Switches break checking on: from now on the break key (Ctrl-C) ends the program at once,
// with the terminal's settings restored. Called once, at the start of the process.
void start_break_checking();

}  // namespace hewcut::platform
