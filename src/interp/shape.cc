/*
 * Turns the argument forms of the command list into trees of nodes, then reads those trees in two
 * ways. One matches a statement's bytes against its command's tree and records each element with
 * its start and end; the other writes example arguments by choosing a way wherever the form leaves
 * a choice. The trees are built once, on first use, share one node vector and stay constant
 * afterwards. A form that does not parse leaves its command without a tree, so both readers treat
 * it as having no arguments; forms_parse reports the first such error.
 */
#include "interp/shape.h"

#include <array>

#include "interp/opcodes.h"

namespace hewcut {

namespace {

// An optional or repeated node has one child, the sequence inside its brackets; an either node has
// two, the left and right side of '|'.
enum class NodeKind : uint8_t { kSequence, kEither, kOptional, kRepeat, kAtom };

// kMark is a byte that the form itself spells out, kJoiner is '&' or '|', and kRest is unquoted
// text that runs to the statement's end. kItem and kAction are expanded while a tree is read, not
// while it is parsed.
enum class Atom : uint8_t {
  kField,
  kCounter,
  kNumber,
  kText,
  kQuotedNumber,
  kRest,
  kByte,
  kLabel,
  kOperator,
  kAction,
  kItem,
  kMark,
  kJoiner,
};

// Children are indexes into the shared vector, not pointers, because the vector reallocates as it
// grows. The mark has a meaning for kMark and kJoiner alone.
struct Node {
  NodeKind kind = NodeKind::kSequence;
  Atom atom = Atom::kMark;
  char mark = 0;
  std::vector<int> children;
};

// A part's first byte when the form fixes it: kJoiner for '&' or '|'.
constexpr char kJoinerMark = '&';
// The forms say just "item", so its own form is parsed as one more root, and each kItem atom
// continues there.
constexpr const char kItemForm[] = "\"text|[(n[,n])]f";

struct Grammar {
  std::vector<Node> nodes;
  std::array<int, 256> root{};  // -1: no command, nothing to read
  int item = -1;
  std::string error;  // the first form that does not parse
};

// Parses one form into nodes; fails with a description of the place.
class FormParser {
 public:
  FormParser(std::string_view form, std::vector<Node>* nodes) : form_(form), nodes_(nodes) {}

  int parse(std::string* error) {
    const int root = sequence(0, nullptr);
    if (error_.empty() && at_ < form_.size()) error_ = "unexpected '" + std::string(1, form_[at_]) + "'";
    if (!error_.empty()) {
      *error = error_ + " at " + std::to_string(at_) + " in \"" + std::string(form_) + "\"";
      // Nodes added before the error stay in the vector, perhaps with -1 as a child, but no root
      // leads to them.
      return -1;
    }
    return root;
  }

 private:
  // A node is added after its children, so a child's index is lower than its parent's and a tree
  // cannot contain a cycle.
  int add(Node node) {
    nodes_->push_back(std::move(node));
    return static_cast<int>(nodes_->size() - 1);
  }
  int atom(Atom a, char mark = 0) {
    Node n;
    n.kind = NodeKind::kAtom;
    n.atom = a;
    n.mark = mark;
    return add(std::move(n));
  }
  // Blanks in a form only separate names: "k op j" stands for three adjacent elements, with no
  // blank bytes in the statement.
  void skip_blanks() {
    while (at_ < form_.size() && form_[at_] == ' ') ++at_;
  }
  static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  std::string_view word() {
    const size_t start = at_;
    while (at_ < form_.size() && is_letter(form_[at_])) ++at_;
    return form_.substr(start, at_ - start);
  }

  // Elements up to `stop` (consumed) or the end of the form; `around` is the part before the
  // braces when this is the inside of {..}.
  int sequence(char stop, const std::vector<int>* around) {
    std::vector<int> items;
    for (;;) {
      skip_blanks();
      if (!error_.empty()) return -1;
      if (at_ >= form_.size()) {
        if (stop != 0) error_ = "missing '" + std::string(1, stop) + "'";
        break;
      }
      const char c = form_[at_];
      // The expected closing byte is tested before the general test for ']' and '}', so that only
      // a misplaced one is an error.
      if (c == stop) {
        ++at_;
        break;
      }
      if (c == ']' || c == '}') {
        error_ = "unexpected '" + std::string(1, c) + "'";
        return -1;
      }
      if (c == '|') {
        ++at_;
        if (items.empty()) {
          error_ = "'|' without an element before it";
          return -1;
        }
        // '|' takes just the one element before it but the whole run after it. In "k=number|#j"
        // the choice is between the number and the pair '#', j; the k and '=' stay outside.
        Node either;
        either.kind = NodeKind::kEither;
        either.children = {items.back(), run(stop)};
        items.back() = add(std::move(either));
        continue;
      }
      items.push_back(element(items, around));
    }
    Node seq;
    seq.kind = NodeKind::kSequence;
    seq.children = std::move(items);
    return add(std::move(seq));
  }

  // The right-hand side of '|': elements up to ',', '=', '{', the part's end or the form's.
  int run(char stop) {
    std::vector<int> items;
    for (;;) {
      skip_blanks();
      if (!error_.empty()) return -1;
      if (at_ >= form_.size()) break;
      const char c = form_[at_];
      // None of these bytes is consumed; the calling sequence handles them. Stopping at '{'
      // completes the either node first, so that a '..' inside the braces repeats it too. A comma
      // within brackets does not end the run, because the nested sequence reads it.
      if (c == ',' || c == '=' || c == '{' || c == '|' || c == stop || c == ']' || c == '}') break;
      items.push_back(element(items, nullptr));
    }
    if (items.empty() && error_.empty()) error_ = "'|' without an element after it";
    Node seq;
    seq.kind = NodeKind::kSequence;
    seq.children = std::move(items);
    return add(std::move(seq));
  }

  int element(const std::vector<int>& before, const std::vector<int>* around) {
    const char c = form_[at_];
    if (c == '[' || c == '{') {
      ++at_;
      Node group;
      group.kind = c == '[' ? NodeKind::kOptional : NodeKind::kRepeat;
      // Only braces pass on the elements before them, which is what '..' stands for.
      group.children = {sequence(c == '[' ? ']' : '}', c == '{' ? &before : nullptr)};
      return add(std::move(group));
    }
    if (c == '.' && at_ + 1 < form_.size() && form_[at_ + 1] == '.') {
      at_ += 2;
      if (around == nullptr) {
        error_ = "'..' outside braces";
        return -1;
      }
      Node seq;
      seq.kind = NodeKind::kSequence;
      // The indexes are copied, not the nodes; sharing them is harmless because nothing changes a
      // node after parsing. In "k[^]op\"number|j{&|..}" the dots stand for k, [^], op and the
      // either.
      seq.children = *around;
      return add(std::move(seq));
    }
    if (c == '"') {
      ++at_;
      const std::string_view name = word();
      if (name.empty()) error_ = "a quote without a name";
      // The name after the quote matters only when it is "number"; "name", "row" or "old" all give
      // a plain quoted text.
      return atom(name == "number" ? Atom::kQuotedNumber : Atom::kText);
    }
    // Read as one atom here, before the '|' could be taken for an alternative.
    if (c == '&' && at_ + 1 < form_.size() && form_[at_ + 1] == '|') {
      at_ += 2;
      return atom(Atom::kJoiner, kJoinerMark);
    }
    switch (c) {
      case ',':
      case '=':
      case '(':
      case ')':
      case '^':
      case '@':
      case '#':
      case '7':
      case '8':
        ++at_;
        return atom(Atom::kMark, c);
      default: break;
    }
    const std::string_view name = word();
    if (name == "op") return atom(Atom::kOperator);
    if (name == "action") return atom(Atom::kAction);
    if (name == "item") return atom(Atom::kItem);
    if (name == "number") return atom(Atom::kRest);
    if (name.size() == 1) {
      switch (name[0]) {
        case 'f':
        case 'g':
        case 't': return atom(Atom::kField);
        case 'k':
        case 'j':
        case 'r': return atom(Atom::kCounter);
        case 'n':
        case 'p':
        case 's': return atom(Atom::kNumber);
        case 'b': return atom(Atom::kByte);
        case 'L': return atom(Atom::kLabel);
        default: break;
      }
    }
    error_ = name.empty() ? "unexpected '" + std::string(1, c) + "'" : "unknown name '" + std::string(name) + "'";
    return -1;
  }

  std::string_view form_;
  std::vector<Node>* nodes_;
  size_t at_ = 0;
  std::string error_;
};

Grammar parse_forms() {
  Grammar g;
  // Zero is a valid node index, so the array's initial zeros would send every byte without a
  // command to the first form.
  g.root.fill(-1);
  auto parse = [&g](const char* name, const char* form) {
    std::string error;
    const int root = FormParser(form, &g.nodes).parse(&error);
    // Later forms are still parsed after a failure, but the first error is the one kept.
    if (root < 0 && g.error.empty()) g.error = std::string(name) + ": " + error;
    return root;
  };
#define HEWCUT_PARSE_FORM(op, name, fn, form, meaning) g.root[op] = parse(#name, form);
  HEWCUT_COMMANDS(HEWCUT_PARSE_FORM)
#undef HEWCUT_PARSE_FORM
  g.item = parse("item", kItemForm);
  return g;
}

const Grammar& grammar() {
  static const Grammar g = parse_forms();
  return g;
}

// Matches one statement from its opcode on. Each step returns true when the walk may go on to the
// next part; false means that it stopped on a mismatch or that an embedded command takes over, and
// stopped_ and embedded_ tell which.
class Walker {
 public:
  Walker(const Grammar& g, std::span<const uint8_t> code, size_t limit, bool find_end, ShapeWalk* walk,
         size_t max_elements)
      : g_(g),
        code_(code),
        limit_(limit < code.size() ? limit : code.size()),
        find_end_(find_end),
        walk_(walk),
        max_(max_elements) {}

  void run(size_t opcode_at) {
    at_ = opcode_at + 1;
    // Bytes 0xCE 0x99 '@' 'A' ']' NUL: IfWideNumbers has an action, so 0x99 is recorded as a
    // command and Goto's form then reads '@' and the label. The end is 4, the index of ']'.
    int opcode = code_[opcode_at];
    // An embedded command goes on with its own arguments (a loop, not a recursion, so that a
    // long chain of actions cannot exhaust the stack); an action is the last part of a form.
    while (opcode >= 0 && !stopped_) {
      const int root = g_.root[static_cast<size_t>(opcode)];
      // Both are reset for each command: a value left in embedded_ would make walk return at once,
      // and parentheses count within one form only.
      embedded_ = -1;
      depth_ = 0;
      if (root >= 0) walk(root);
      opcode = embedded_;
    }
    walk_->end = at_;
    walk_->complete = !stopped_;
  }

 private:
  // A ']' alone may be data, so it takes the pair of ']' and NUL to end a statement.
  bool ends_here(size_t at) const { return code_[at] == ']' && at + 1 < code_.size() && code_[at + 1] == 0; }
  bool at_end() const { return at_ >= limit_ || (find_end_ && ends_here(at_)); }
  bool label_fits() const { return at_ + 1 < limit_ && !(find_end_ && ends_here(at_ + 1)); }
  bool going() const { return !stopped_ && embedded_ < 0; }

  bool stop() {
    stopped_ = true;
    return false;
  }
  // Records the bytes from the position up to the length and moves past them. The position moves
  // only here, so after a stop the walk's end is the first byte not accounted for.
  bool emit(Element kind, size_t length, char mark = 0) {
    if (walk_->elements.size() >= max_) return stop();
    walk_->elements.push_back({kind, mark, at_, at_ + length});
    at_ += length;
    return true;
  }

  // The byte that a part must begin with, or 0 when the form does not fix it, as for a field, an
  // optional part or an either.
  char first_mark(int node) const {
    const Node& n = g_.nodes[static_cast<size_t>(node)];
    switch (n.kind) {
      case NodeKind::kAtom:
        if (n.atom == Atom::kMark || n.atom == Atom::kJoiner) return n.mark;
        return n.atom == Atom::kText || n.atom == Atom::kQuotedNumber ? '"' : 0;
      case NodeKind::kSequence: return n.children.empty() ? 0 : first_mark(n.children[0]);
      default: return 0;
    }
  }
  bool is_first(char mark, uint8_t b) const {
    return mark == kJoinerMark ? b == '&' || b == '|' : b == static_cast<uint8_t>(mark);
  }
  // Decides whether an optional or repeated part begins here. A part led by a comma, or by no
  // fixed byte, counts as present unless the closing byte is here: ')' inside parentheses, ']'
  // outside. So "1;2]" read as f{,f} enters the repeat at ';' and stops there as incomplete,
  // rather than ending early as complete.
  bool present(int part) const {
    if (at_end()) return false;
    const char mark = first_mark(part);
    const uint8_t b = code_[at_];
    if (mark != 0 && mark != ',') return is_first(mark, b);
    return b != (depth_ > 0 ? ')' : ']');
  }

  bool walk(int node) {
    if (!going()) return false;
    const Node& n = g_.nodes[static_cast<size_t>(node)];
    switch (n.kind) {
      case NodeKind::kSequence:
        for (int child : n.children) {
          if (!walk(child)) return false;
        }
        return true;
      case NodeKind::kOptional:
        return !present(n.children[0]) || walk(n.children[0]);
      case NodeKind::kRepeat:
        while (present(n.children[0])) {
          const size_t before = at_;
          if (!walk(n.children[0])) return false;
          // A reference may be empty, so a part can match without taking a byte; without this test
          // such a repeat would not end.
          if (at_ == before) break;
        }
        return true;
      case NodeKind::kEither: {
        // An alternative whose fixed first byte stands here wins; otherwise the first one without
        // a fixed byte is taken. For "number|#j", the text "#5" picks the counter and "12" the
        // number. If neither rule applies, the last alternative is walked and stops at its own
        // mark.
        int chosen = -1;
        for (int child : n.children) {
          const char mark = first_mark(child);
          if (mark != 0 && !at_end() && is_first(mark, code_[at_])) {
            chosen = child;
            break;
          }
        }
        for (size_t i = 0; chosen < 0 && i < n.children.size(); ++i) {
          if (first_mark(n.children[i]) == 0) chosen = n.children[i];
        }
        return walk(chosen >= 0 ? chosen : n.children.back());
      }
      case NodeKind::kAtom: return atom(n);
    }
    return false;
  }

  // Takes '#' bytes and then digits as one element, so "##7" has length 3. It may be empty, as
  // parse_number reads no digits as 0, and its range is not checked.
  bool reference(Element kind) {
    if (at_end()) return stop();
    size_t length = 0;
    auto inside = [&] { return at_ + length < limit_ && !(find_end_ && ends_here(at_ + length)); };
    while (inside() && code_[at_ + length] == '#') ++length;
    while (inside() && code_[at_ + length] >= '0' && code_[at_ + length] <= '9') ++length;
    return emit(kind, length);
  }

  bool quoted(Element kind) {
    if (at_end() || code_[at_] != '"') return stop();
    // The end pair is not looked for inside the text, because a text may itself end in ']' just
    // before its NUL. The length includes the quote and the NUL: 4 for a text of two letters.
    for (size_t i = at_ + 1; i < limit_; ++i) {
      if (code_[i] == 0) return emit(kind, i + 1 - at_);
    }
    return stop();
  }

  bool atom(const Node& n) {
    switch (n.atom) {
      case Atom::kField: return reference(Element::kField);
      case Atom::kCounter: return reference(Element::kCounter);
      case Atom::kNumber: return reference(Element::kNumber);
      case Atom::kText: return quoted(Element::kText);
      case Atom::kQuotedNumber: return quoted(Element::kQuotedNumber);
      case Atom::kRest: {
        // Unlike the other atoms this one may be empty at the end of the statement. For "12]" and
        // NUL the length is 2 when the end is looked for, and 3 otherwise.
        size_t length = 0;
        // As the encoder wrote it, the text ends at the statement's ']' NUL; as the handler
        // reads it, at the NUL.
        while (at_ + length < limit_ && code_[at_ + length] != 0 && !(find_end_ && ends_here(at_ + length))) ++length;
        return emit(Element::kRest, length);
      }
      case Atom::kItem: return walk(g_.item);
      case Atom::kAction:
        if (at_end()) return stop();
        // '@' is also the opcode of Jump (0x40). When no label fits after it, it is recorded as
        // that command, whose form then stops for want of a label.
        if (code_[at_] == '@' && label_fits()) return emit(Element::kMark, 1, '@') && emit(Element::kLabel, 1);
        if (!emit(Element::kCommand, 1)) return false;
        // emit has already moved past the opcode, hence the - 1. Returning false unwinds the whole
        // tree, and run continues with the embedded command's form.
        embedded_ = code_[at_ - 1];
        return false;
      default: break;
    }
    if (at_end()) return stop();
    switch (n.atom) {
      case Atom::kByte: return emit(Element::kByte, 1);
      case Atom::kLabel: return emit(Element::kLabel, 1);
      case Atom::kOperator: return emit(Element::kOperator, 1);
      default: break;
    }
    // The form's own byte, and no other: where the statement has another (a separator that
    // its handler does not test, or bytes that are not the form's), the walk ends there.
    if (!is_first(n.mark, code_[at_])) return stop();
    // The depth tells present which closing byte ends an optional part.
    if (n.mark == '(') ++depth_;
    if (n.mark == ')' && depth_ > 0) --depth_;
    return emit(Element::kMark, 1, n.mark);
  }

  const Grammar& g_;
  std::span<const uint8_t> code_;
  size_t limit_;
  bool find_end_;
  ShapeWalk* walk_;
  size_t max_;
  size_t at_ = 0;
  int depth_ = 0;
  int embedded_ = -1;
  bool stopped_ = false;
};

// Writes the example that a list of choices picks: choice i is taken at the i-th place where
// the form leaves one (0 when the list is shorter); `ways` receives how many ways each place has.
class ExampleWriter {
 public:
  ExampleWriter(const Grammar& g, const ExampleBytes& bytes, const std::vector<size_t>& choices)
      : g_(g), bytes_(bytes), choices_(choices) {}

  std::string write(int root) {
    if (root >= 0) node(root);
    return out_;
  }
  const std::vector<size_t>& ways() const { return ways_; }

 private:
  // Each call is one place, numbered in the order reached, and its count is recorded for the
  // caller. With choices {0, 2}, the second place takes way 2 and later places take 0; a choice
  // beyond the count is cut to the last way.
  size_t pick(size_t count) {
    const size_t place = ways_.size();
    ways_.push_back(count);
    const size_t choice = place < choices_.size() ? choices_[place] : 0;
    return choice < count ? choice : count - 1;
  }

  void node(int index) {
    const Node& n = g_.nodes[static_cast<size_t>(index)];
    switch (n.kind) {
      case NodeKind::kSequence:
        for (int child : n.children) node(child);
        break;
      case NodeKind::kOptional:
        // Way 0 leaves the part out, so a list of zeros gives the shortest example.
        if (pick(2) == 1) node(n.children[0]);
        break;
      case NodeKind::kRepeat:
        // Zero, one or two rounds; each round meets its inner choices as new places of their own.
        for (size_t i = pick(3); i > 0; --i) node(n.children[0]);
        break;
      case NodeKind::kEither: node(n.children[pick(n.children.size())]); break;
      case NodeKind::kAtom: atom(n); break;
    }
  }

  void atom(const Node& n) {
    switch (n.atom) {
      case Atom::kField: out_ += bytes_.field; break;
      case Atom::kCounter: out_ += bytes_.counter; break;
      case Atom::kNumber: out_ += bytes_.number; break;
      case Atom::kText: out_ += bytes_.text; break;
      case Atom::kQuotedNumber: out_ += bytes_.quoted_number; break;
      case Atom::kRest: out_ += bytes_.rest; break;
      case Atom::kByte: out_ += bytes_.byte; break;
      case Atom::kLabel: out_ += bytes_.label; break;
      case Atom::kOperator: out_ += bytes_.op; break;
      case Atom::kAction:
        if (!bytes_.actions.empty()) out_ += bytes_.actions[pick(bytes_.actions.size())];
        break;
      case Atom::kItem: node(g_.item); break;
      case Atom::kJoiner: out_ += pick(2) == 0 ? '&' : '|'; break;
      case Atom::kMark: out_ += n.mark; break;
    }
  }

  const Grammar& g_;
  const ExampleBytes& bytes_;
  const std::vector<size_t>& choices_;
  std::vector<size_t> ways_;
  std::string out_;
};

}  // namespace

// Returns the distinct examples in the order found; an opcode without a command gives a single
// empty one.
std::vector<std::string> form_examples(uint8_t opcode, const ExampleBytes& bytes) {
  const Grammar& g = grammar();
  const int root = g.root[opcode];
  std::vector<std::string> examples;
  auto add = [&examples](const std::string& example) {
    for (const std::string& e : examples) {
      if (e == example) return;
    }
    examples.push_back(example);
  };
  auto write = [&](const std::vector<size_t>& choices, std::vector<size_t>* ways) {
    ExampleWriter writer(g, bytes, choices);
    std::string example = writer.write(root);
    if (ways != nullptr) *ways = writer.ways();
    return example;
  };
  // The shortest, then one choice changed from it, then one more inside what that changed.
  std::vector<size_t> ways;
  add(write({}, &ways));
  // The places before the changed one keep choice 0, so they are met in the same order and the
  // number still means the same place. A changed choice can open further places, which is why the
  // inner loop uses the counts of the new example. For "[^]k[,action]" with two actions, taking
  // the second part adds a third place, the action.
  for (size_t place = 0; place < ways.size(); ++place) {
    for (size_t way = 1; way < ways[place]; ++way) {
      std::vector<size_t> choices(place + 1, 0);
      choices[place] = way;
      std::vector<size_t> inner;
      add(write(choices, &inner));
      for (size_t second = place + 1; second < inner.size(); ++second) {
        for (size_t other = 1; other < inner[second]; ++other) {
          std::vector<size_t> both(second + 1, 0);
          both[place] = way;
          both[second] = other;
          add(write(both, nullptr));
        }
      }
    }
  }
  // The longest: every place at its last way, until the places stay the same.
  std::vector<size_t> longest;
  // Choosing the last ways can reveal more places, so the list grows until a round finds no new
  // ones, for at most 8 rounds. With two actions, "[^]k[,action]" goes from 0 to 2 to 3 places.
  for (int round = 0; round < 8; ++round) {
    write(longest, &ways);
    if (ways.size() == longest.size()) break;
    longest.resize(ways.size());
    for (size_t place = 0; place < ways.size(); ++place) longest[place] = ways[place] - 1;
  }
  add(write(longest, nullptr));
  return examples;
}

void walk_statement(std::span<const uint8_t> code, size_t opcode_at, size_t limit, bool find_end, ShapeWalk* walk,
                    size_t max_elements) {
  // The result is reset before the range test, so a reused walk does not keep old elements; an
  // opcode position outside the code gives an empty, incomplete walk.
  walk->elements.clear();
  walk->end = opcode_at + 1;
  walk->complete = false;
  if (opcode_at >= code.size()) return;
  Walker(grammar(), code, limit, find_end, walk, max_elements).run(opcode_at);
}

bool forms_parse(std::string* error) {
  *error = grammar().error;
  return error->empty();
}

}  // namespace hewcut
