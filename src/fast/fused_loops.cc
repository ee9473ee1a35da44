#include "fast/fused_loops.h"

#include <algorithm>

#include "fast/fast_paths.h"
#include "interp/machine.h"

namespace hewcut {

namespace {

using namespace std::string_view_literals;

// Line mode (label 42): a line ended by LF is written with LF, one ended by anything else
// with CR LF; the LF of a CR LF is no line of its own; a part that filled field 1 goes on. Each
// line is written by the count read (TakeText), which leaves field 1 empty for the line end.
// A full piece is followed by the next only when there is more to read (label 110).
constexpr std::string_view kLineStatements[] = {
    "\xB0" "1]\0"sv,                          //  0  42: ReadText 1
    "\xC3" "81]\0"sv,                         //  1      GetEndByte 81
    "\x9E" "81=\"-1\0,@P]\0"sv,               //  2      IfCounter 81="-1",@80
    "\x9E" "81=\"10\0,@Q]\0"sv,               //  3      IfCounter 81="10",@81
    "\x8B" "83=13]\0"sv,                      //  4      SetCounter 83=13
    "\xC9" "1,98]\0"sv,                       //  5      TakeText 1,98
    "\xBC" "1,\"\r\n\0]\0"sv,                 //  6      WriteText 1,"\r\n"
    "\x8B" "82=#81]\0"sv,                     //  7  82: SetCounter 82=#81
    "\x8D" "^2,@*]\0"sv,                      //  8      Decrement ^2,@42
    "\xCA" "97]\0"sv,                         //  9 110: PeekByte 97
    "\x9E" "97=\"10\0&82=\"13\0,@o]\0"sv,      // 10      IfCounter 97="10"&82="13",@111
    "\x9E" "97=\"-1\0,@*]\0"sv,               // 11      IfCounter 97="-1",@42
    "\x99" "@)]\0"sv,                         // 12      Goto @41
    "\xC9" "1,98]\0"sv,                       // 13  80: TakeText 1,98
    "\x8B" "82=-1]\0"sv,                      // 14      SetCounter 82=-1
    "\x99" "@*]\0"sv,                         // 15      Goto @42
    "\xC9" "1,98]\0"sv,                       // 16  81: TakeText 1,98
    "\x9E" "98=\"0\0&82=\"13\0,@S]\0"sv,       // 17      IfCounter 98="0"&82="13",@83
    "\xBC" "\"\n\0]\0"sv,                      // 18      WriteText "\n"
    "\x8B" "83=10]\0"sv,                      // 19      SetCounter 83=10
    "\x99" "@R]\0"sv,                         // 20      Goto @82
    "\x8B" "82=10]\0"sv,                      // 21  83: SetCounter 82=10
    "\x99" "@*]\0"sv,                         // 22      Goto @42
    "\xB0" "1]\0"sv,                          // 23 111: ReadText 1
    "\x8B" "82=10]\0"sv,                      // 24      SetCounter 82=10
    "\x99" "@n]\0"sv,                         // 25      Goto @110
};
constexpr std::array<uint8_t, 2> kLineLabels[] = {{42, 0}, {82, 7}, {110, 9}, {80, 13}, {81, 16}, {83, 21}, {111, 23}};

// Record mode (label 65): a record by its count, then field 7 (CR LF or nothing), counted; a
// full piece is followed by the next only when there is more to read.
constexpr std::string_view kRecordStatements[] = {
    "\xB0" "1]\0"sv,          // 0  65: ReadText 1
    "\xC9" "1,98]\0"sv,       // 1      TakeText 1,98
    "\xBC" "1,7]\0"sv,        // 2      WriteText 1,7
    "\x8D" "^2,@A]\0"sv,      // 3      Decrement ^2,@65
    "\xCA" "97]\0"sv,         // 4      PeekByte 97
    "\x9E" "97=\"-1\0,@A]\0"sv, // 5      IfCounter 97="-1",@65
    "\x99" "@?]\0"sv,         // 6      Goto @63
};
constexpr std::array<uint8_t, 2> kRecordLabels[] = {{65, 0}};

// The match way (label 29): a block of field 1's 24000 bytes, the break string (the first
// counter-40 bytes of field 7) looked for up to the block's count; without it all but the last
// 80 bytes are written and the next block starts there; with it the kind of break (field 6)
// decides what is written, and counter 61 counts the occurrences of a piece. Before the break
// of kinds 2 and 3 the byte after the occurrence is read (at the end of the input the run ends
// there).
constexpr std::string_view kMatchStatements[] = {
    "\xA5" "1]\0"sv,                        //  0  29: GetPosition 1
    "\xB4" "1]\0"sv,                        //  1      ReadBlock 1
    "\x9C" "50]\0"sv,                       //  2      Increment 50
    "\xA7" "20,(#50)1]\0"sv,                //  3      PutCharCode 20,(#50)1
    "\x8D" "50]\0"sv,                       //  4      Decrement 50
    "\xA0" "1,7,48]\0"sv,                   //  5      Find 1,7,48
    "\xC6" "(#50)1,(#40)7,48]\0"sv,         //  6      FindBlock (#50)1,(#40)7,48
    "\x9E" "48>\"0\0,@\x1E]\0"sv,           //  7      IfCounter 48>"0",@30
    "\x9E" "50<\"24000\0,@\x15]\0"sv,       //  8      IfCounter 50<"24000",@21
    "\xBD" "(23920)1]\0"sv,                 //  9      WriteBlock (23920)1
    "\xA5" "1]\0"sv,                        // 10      GetPosition 1
    "\x84" "1-\"80\0=1]\0"sv,               // 11      Calculate 1-"80"=1
    "\xB2" "1]\0"sv,                        // 12      SetPosition 1
    "\x99" "@\x1D]\0"sv,                    // 13      Goto @29
    "\x9D" "6=\"2\0,@\x1F]\0"sv,            // 14  30: IfString 6="2",@31
    "\x9D" "6=\"3\0,@!]\0"sv,               // 15      IfString 6="3",@33
    "\x8D" "48]\0"sv,                       // 16      Decrement 48
    "\xBD" "(#48)1]\0"sv,                   // 17      WriteBlock (#48)1
    "\x8D" "61,\xB5@\x11]\0"sv,             // 18      Decrement 61,{Gosub}@17
    "\xBD" "(#40)7]\0"sv,                   // 19      WriteBlock (#40)7
    "\x84" "1+48=1]\0"sv,                   // 20      Calculate 1+48=1
    "\x84" "1+40=1]\0"sv,                   // 21      Calculate 1+40=1
    "\xB2" "1]\0"sv,                        // 22      SetPosition 1
    "\x99" "@\x1D]\0"sv,                    // 23      Goto @29
    "\x84" "48+40=48]\0"sv,                 // 24  31: Calculate 48+40=48
    "\x8D" "48]\0"sv,                       // 25      Decrement 48
    "\xBD" "(#48)1]\0"sv,                   // 26      WriteBlock (#48)1
    "\x84" "1+48=122]\0"sv,                 // 27      Calculate 1+48=122
    "\x9E" "61=\"1\0,\xB2" "122]\0"sv,       // 28      IfCounter 61="1",{SetPosition}122
    "\x9E" "61=\"1\0,\xB4" "11]\0"sv,        // 29      IfCounter 61="1",{ReadBlock}11
    "\x8D" "61,\xB5@\x11]\0"sv,             // 30      Decrement 61,{Gosub}@17
    "\x84" "1+48=1]\0"sv,                   // 31      Calculate 1+48=1
    "\xB2" "1]\0"sv,                        // 32      SetPosition 1
    "\x99" "@\x1D]\0"sv,                    // 33      Goto @29
    "\x8D" "48]\0"sv,                       // 34  33: Decrement 48
    "\xBD" "(#48)1]\0"sv,                   // 35      WriteBlock (#48)1
    "\x84" "1+48=122]\0"sv,                 // 36      Calculate 1+48=122
    "\x84" "122+40=122]\0"sv,               // 37      Calculate 122+40=122
    "\x9E" "61=\"1\0,\xB2" "122]\0"sv,       // 38      IfCounter 61="1",{SetPosition}122
    "\x9E" "61=\"1\0,\xB4" "11]\0"sv,        // 39      IfCounter 61="1",{ReadBlock}11
    "\x8D" "61,\xB5@\x11]\0"sv,             // 40      Decrement 61,{Gosub}@17
    "\x84" "48+40=48]\0"sv,                 // 41      Calculate 48+40=48
    "\x84" "1+48=1]\0"sv,                   // 42      Calculate 1+48=1
    "\xB2" "1]\0"sv,                        // 43      SetPosition 1
    "\x99" "@\x1D]\0"sv,                    // 44      Goto @29
};
constexpr std::array<uint8_t, 2> kMatchLabels[] = {{29, 0}, {30, 14}, {31, 24}, {33, 34}};

// The size way's full blocks (label 19): while counter 3 counts blocks still to go, a block of
// field 1's 24000 bytes is read and written whole; the guard after it is counter 45's byte.
constexpr std::string_view kSizeStatements[] = {
    "\xA5" "1]\0"sv,                    // 0  19: GetPosition 1
    "\xB4" "1]\0"sv,                    // 1      ReadBlock 1
    "\x9C" "50]\0"sv,                   // 2      Increment 50
    "\xA7" "45,(#50)1]\0"sv,            // 3      PutCharCode 45,(#50)1
    "\x8D" "50]\0"sv,                   // 4      Decrement 50
    "\x9E" "3=\"0\0,@\x14]\0"sv,         // 5      IfCounter 3="0",@20
    "\xBD" "(#50)1]\0"sv,               // 6      WriteBlock (#50)1
    "\x8D" "3]\0"sv,                    // 7      Decrement 3
    "\x99" "@\x13]\0"sv,                // 8      Goto @19
};
constexpr std::array<uint8_t, 2> kSizeLabels[] = {{19, 0}};

template <size_t S, size_t L>
constexpr LoopTemplate make_template(LoopShape shape, const std::string_view (&statements)[S],
                                     const std::array<uint8_t, 2> (&labels)[L]) {
  return {shape, statements, static_cast<int>(S), labels, static_cast<int>(L)};
}

std::string template_bytes(const LoopTemplate& t) {
  std::string bytes;
  for (int i = 0; i < t.statement_count; ++i) bytes += t.statements[i];
  return bytes;
}

}  // namespace

const LoopTemplate kLoopTemplates[] = {
    make_template(LoopShape::kLines, kLineStatements, kLineLabels),
    make_template(LoopShape::kRecords, kRecordStatements, kRecordLabels),
    make_template(LoopShape::kMatch, kMatchStatements, kMatchLabels),
    make_template(LoopShape::kSize, kSizeStatements, kSizeLabels),
};

const LoopTemplate& loop_template(LoopShape shape) { return kLoopTemplates[static_cast<int>(shape) - 1]; }

Position statement_offset(const LoopTemplate& t, int index) {
  Position offset = 0;
  for (int i = 0; i < index; ++i) offset += static_cast<Position>(t.statements[i].size());
  return offset;
}

void find_fused_loops(Machine& m) {
  m.fast->fused.shape_at.assign(m.fast_paths ? static_cast<size_t>(m.code_length) : 0,
                          static_cast<uint8_t>(LoopShape::kNone));
  if (!m.fast_paths) return;
  const uint8_t* code = m.code_buffer.data();
  const uint8_t* end = code + m.code_length;
  for (const LoopTemplate& t : kLoopTemplates) {
    const std::string bytes = template_bytes(t);
    const uint8_t* from = code;
    for (;;) {
      const uint8_t* at = std::search(from, end, bytes.begin(), bytes.end(),
                                      [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
      if (at == end) break;
      const Position head = static_cast<Position>(at - code);
      bool labelled = true;
      for (int i = 0; i < t.label_count; ++i) {
        labelled = labelled && m.labels[t.labels[i][0]] == head + statement_offset(t, t.labels[i][1]);
      }
      // A statement starts at the head only where a NUL ends the one before it.
      if (labelled && (head == 0 || code[head - 1] == 0)) {
        m.fast->fused.shape_at[static_cast<size_t>(head)] = static_cast<uint8_t>(t.shape);
      }
      from = at + 1;
    }
  }
}

bool run_fused_loop(Machine& m) {
  const Position head = m.position;
  long iterations = 0;
  switch (m.fast->fused.at(head)) {
    case LoopShape::kLines: iterations = run_line_loop(m, head); break;
    case LoopShape::kRecords: iterations = run_record_loop(m, head); break;
    case LoopShape::kMatch: iterations = run_match_loop(m, head); break;
    case LoopShape::kSize: iterations = run_size_loop(m, head); break;
    case LoopShape::kNone:
    case LoopShape::kCount: break;
  }
  m.fast->fused.iterations += static_cast<uint64_t>(iterations);
  return iterations > 0;
}

#ifdef HEWCUT_FUZZ
bool steps_left(const Machine& m, int statements) {
  return m.step_limit == 0 || m.steps + static_cast<uint64_t>(statements) <= m.step_limit;
}

bool take_steps(Machine& m, int statements) {
  if (!steps_left(m, statements)) return false;
  m.steps += static_cast<uint64_t>(statements);
  return true;
}
#endif

}  // namespace hewcut
