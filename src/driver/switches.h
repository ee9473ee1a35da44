// The driver's own switches as the DOS form writes them, in any case: /d, /s, /oDIR, and the
// /ans= switch the script reads.
#pragma once

#include <string>

namespace hewcut {

bool is_replace_switch(const std::string& argument);     // /d
bool is_sums_switch(const std::string& argument);        // /s
bool is_output_dir_switch(const std::string& argument);  // /o and its text
bool is_answers_switch(const std::string& argument);     // /ans=...

// Whether the argument is one of the switches rather than a name: written as /d, /s, /oDIR or
// /ans=... and naming nothing that exists. Everything else is a name (an absolute path, ../x,
// .hidden, [2024] x.log), and so is /o followed by a path (/opt/big.log).
bool is_switch_not_name(const std::string& argument);

}  // namespace hewcut
