// The form in which the build hands the fused loops' patterns (script/loops.hws) to the engine:
// each statement as its bytes, opcode to NUL, with a marker byte and a hole's index wherever a
// hole stands. The generator (tools/loop_patterns.cc) writes them, the matcher
// (fast/fused_loops.cc) reads them.
#pragma once

#include <cstdint>
#include <string_view>

namespace hewcut {

// In a pattern statement: kHoleMarker, then the hole's index; kHoleMarker twice is the byte
// itself.
constexpr uint8_t kHoleMarker = 0xFF;
constexpr int kMostLoopHoles = 24;

enum class HoleKind : uint8_t {
  kCounter,  // a counter's number in decimal: binds its index (number - 1)
  kField,    // a field's number in decimal: binds its index (number - 1)
  kLabel,    // the byte after '@': binds the label number
};

// A label hole that must name a statement of the pattern.
struct LabelHole {
  uint8_t hole;
  uint8_t statement;
};

struct LoopPattern {
  const std::string_view* statements;
  int statement_count;
  const HoleKind* holes;
  int hole_count;
  const LabelHole* labels;
  int label_count;
};

}  // namespace hewcut
