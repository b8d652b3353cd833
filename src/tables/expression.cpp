/*
 * Compiles xBase-style expression text into a typed tree and evaluates it against one record at a
 * time. Lexer splits the text into tokens that always end with kEnd. Parser is recursive descent
 * with one level per precedence (OR, AND, NOT, relation, additive, multiplicative, unary,
 * primary). It fixes each node's result type, rejects mismatched operands, and resolves field
 * names through a FieldResolver. Eval walks the tree against a RecordSource and reads value
 * members without rechecking types, because the parser has already done so. The shared Switches()
 * object also lives here; string "=" and DTOC() read it at evaluation time, not at parse time.
 */
#include "tables/expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tables/engine_switches.h"
#include "tables/table_error.h"

namespace orv::tables {

// A function-local static creates one EngineSwitches for the process on first use. Every table and
// expression reads and changes the same object.
EngineSwitches& Switches() {
  static EngineSwitches switches;
  return switches;
}

enum class Op {
  kConstant, kField, kDeleted, kRecNo, kDate,
  kNot, kAnd, kOr, kNegate,
  kEqual, kExactEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual, kContains,
  kAdd, kSubtract, kMultiply, kDivide,
  kDtos, kDtoc, kCtod, kStod, kUpper, kLower, kAllTrim, kLTrim, kRTrim, kEmpty,
  kStr, kVal, kSubstr, kLeft, kRight, kPadR, kPadL, kPadC, kLen, kSpace, kYear, kMonth, kDay, kIif,
};

// The parser sets type and the evaluator relies on it. constant is used only by kConstant, field
// only by kField, and args owns the operand subtrees in call order.
struct ExpressionNode {
  Op op = Op::kConstant;
  ValueType type = ValueType::kCharacter;
  Value constant;
  int field = -1;
  std::vector<std::unique_ptr<ExpressionNode>> args;
};

namespace {

using NodePtr = std::unique_ptr<ExpressionNode>;
// Each parenthesis passes through eight parser levels (ParseOr down to ParsePrimary, then ParseOr
// again), so about 24 nested parentheses fit before "nested too deeply". This also bounds the
// recursion depth of Eval on the resulting tree.
constexpr int kMaxDepth = 200;
// Caps concatenation, SPACE, the PAD functions and every count that goes through ClampCount.
constexpr size_t kMaxStringLength = 65535;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Only blanks are removed, not tabs. All-blank or empty input gives an empty string.
std::string TrimRight(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string TrimLeft(const std::string& s) {
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : s.substr(start);
}

// Compares two strings as xBase does: the shorter one is taken as padded
// with blanks.
int ComparePadded(const std::string& a, const std::string& b) {
  // Compares as unsigned bytes. For example, "AB" equals "AB  ", and "AB" is less than "ABC"
  // because the blank standing in at index 2 sorts below 'C'.
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// "=" on strings: with SET EXACT off the left side matches when it begins
// with the right side (an empty right side matches everything).
bool StringsEqual(const std::string& a, const std::string& b) {
  // With EXACT on, trailing blanks on either side are ignored. With it off, "ABC" = "AB" is true
  // but "AB" = "ABC" is false, and "AB" = "AB  " is true because the extra right-side characters
  // are blanks.
  if (Switches().exact) return TrimRight(a) == TrimRight(b);
  if (b.size() > a.size()) return ComparePadded(a, b) == 0 && TrimRight(b).size() <= a.size();
  return a.compare(0, b.size(), b) == 0;
}

// Returns 0, meaning the empty date, for malformed text. That covers a leading or doubled
// separator, a part with more than 4 digits, or fewer than three parts. Text after the third
// part's separator is ignored.
int32_t JulianFromCtod(const std::string& text) {
  // American order mm/dd/yy or mm/dd/yyyy; any non-digit separates.
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int part = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  for (; i < text.size() && part < 3; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (digits[part] >= 4) return 0;
      parts[part] = parts[part] * 10 + (c - '0');
      ++digits[part];
    } else if (digits[part] > 0) {
      ++part;
    } else {
      return 0;
    }
  }
  if (digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return 0;
  int year = parts[2];
  // Two-digit years are windowed: 49 becomes 2049 and 50 becomes 1950. Years written with three or
  // four digits are taken as they stand.
  if (digits[2] <= 2) year += year < 50 ? 2000 : 1900;
  return JulianFromYmd(year, parts[0], parts[1]);
}

std::string DtocFromJulian(int32_t julian) {
  const bool century = Switches().century;
  // Empty or invalid dates print as a blank template of the same width: 8 characters, or 10 with
  // CENTURY on.
  if (julian <= 0) return century ? "  /  /    " : "  /  /  ";
  int y, m, d;
  YmdFromJulian(julian, y, m, d);
  char buf[32];
  if (century)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y);
  else
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, d, y % 100);
  return buf;
}

std::string StrFromNumber(double n, int length, int decimals) {
  // Width is forced into 1..255 and decimals into 0..width-2. A negative or too-large STR()
  // argument therefore still yields a usable width.
  length = std::clamp(length, 1, 255);
  decimals = std::clamp(decimals, 0, std::max(0, length - 2));
  if (!std::isfinite(n)) return std::string(static_cast<size_t>(length), '*');
  const std::string digits = DecimalText(n, decimals);
  // Text that does not fit turns into all asterisks. A 4-character number in width 6 gets two
  // leading blanks, while a 7-character one becomes "******".
  if (static_cast<int>(digits.size()) > length) return std::string(static_cast<size_t>(length), '*');
  return std::string(static_cast<size_t>(length) - digits.size(), ' ') + digits;
}

// Reads an optional sign, digits and at most one point after leading blanks, and stops at anything
// else. "  -12.5abc" gives -12.5, "1e5" gives 1, and "abc" or a lone sign gives 0.
double NumberFromText(const std::string& text) {
  std::string t = TrimLeft(text);
  size_t i = 0;
  std::string digits;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) digits += t[i++];
  bool dot = false;
  for (; i < t.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(t[i]))) digits += t[i];
    else if (t[i] == '.' && !dot) { dot = true; digits += '.'; }
    else break;
  }
  if (digits.empty() || digits == "-" || digits == "+") return 0;
  return std::strtod(digits.c_str(), nullptr);
}

bool IsEmptyValue(const Value& v) {
  switch (v.type) {
    // A character value counts as empty when it holds only blanks, tabs, CR or LF. Zero, the empty
    // date (julian 0) and .F. are empty for the other types.
    case ValueType::kCharacter: return v.text.find_first_not_of(" \t\r\n") == std::string::npos;
    case ValueType::kNumeric: return v.number == 0;
    case ValueType::kDate: return v.julian == 0;
    case ValueType::kLogical: return !v.logical;
  }
  return true;
}

// Switches on the left operand's type only, because the parser guarantees both sides share it.
// Logical values order .F. below .T.
int CompareValues(const Value& a, const Value& b) {
  switch (a.type) {
    case ValueType::kCharacter: return ComparePadded(a.text, b.text);
    case ValueType::kNumeric: return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    case ValueType::kDate: return a.julian < b.julian ? -1 : (a.julian > b.julian ? 1 : 0);
    case ValueType::kLogical: return static_cast<int>(a.logical) - static_cast<int>(b.logical);
  }
  return 0;
}

bool EqualValues(const Value& a, const Value& b) {
  // Only "=" and "#" go through StringsEqual, so only they follow SET EXACT. Ordering operators
  // use the padded comparison.
  if (a.type == ValueType::kCharacter) return StringsEqual(a.text, b.text);
  return CompareValues(a, b) == 0;
}

// Negative numbers, zero and NaN (which fails n > 0) give 0. Fractions are truncated, so 3.9 gives
// 3, and anything above 65535 is capped.
size_t ClampCount(double n) {
  if (!(n > 0)) return 0;
  return n > kMaxStringLength ? kMaxStringLength : static_cast<size_t>(n);
}

// ----------------------------------------------------------------------------
// Tokens

enum class Tok {
  kEnd, kName, kNumber, kString, kLParen, kRParen, kComma,
  kAnd, kOr, kNot, kTrue, kFalse,
  kEq, kEqEq, kNe, kLt, kGt, kLe, kGe, kDollar, kPlus, kMinus, kStar, kSlash, kArrow,
};

// text is the source slice, except for string literals, where it holds the content without
// delimiters. pos is the 0-based offset; error messages add 1.
struct Token {
  Tok kind = Tok::kEnd;
  std::string text;
  double number = 0;
  size_t pos = 0;
};

// Holds only a reference to the text, so the string must outlive the lexer. The parser runs it to
// completion in its constructor.
class Lexer {
 public:
  explicit Lexer(const std::string& text) : s_(text) {}

  std::vector<Token> All() {
    std::vector<Token> out;
    for (;;) {
      Token t = Next();
      out.push_back(t);
      if (t.kind == Tok::kEnd) return out;
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what, size_t pos) const {
    throw TableError("expression \"" + s_ + "\": " + what + " at position " +
                     std::to_string(pos + 1));
  }

  // Every token goes through here, and this is the only place the cursor moves forward, to just
  // after the token.
  Token Make(Tok kind, size_t pos, size_t len) {
    Token t;
    t.kind = kind;
    t.pos = pos;
    t.text = s_.substr(pos, len);
    i_ = pos + len;
    return t;
  }

  Token Next() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    const size_t p = i_;
    if (p >= s_.size()) return Make(Tok::kEnd, p, 0);
    const char c = s_[p];
    const char n = p + 1 < s_.size() ? s_[p + 1] : '\0';
    // A dot followed by a digit starts a number such as ".5". Otherwise the dotted words are
    // matched without regard to case, and anything else fails. ".NOT." is listed before ".N.", and
    // ".TRUE." cannot match ".T." because its third character differs.
    if (c == '.') {
      if (std::isdigit(static_cast<unsigned char>(n))) return Number(p);
      static const struct { const char* word; Tok kind; } kWords[] = {
          {".AND.", Tok::kAnd}, {".OR.", Tok::kOr}, {".NOT.", Tok::kNot},
          {".T.", Tok::kTrue}, {".F.", Tok::kFalse}, {".Y.", Tok::kTrue},
          {".N.", Tok::kFalse}, {".TRUE.", Tok::kTrue}, {".FALSE.", Tok::kFalse}};
      for (const auto& w : kWords) {
        const size_t len = std::strlen(w.word);
        if (Upper(s_.substr(p, len)) == w.word) return Make(w.kind, p, len);
      }
      Fail("unknown operator", p);
    }
    if (std::isdigit(static_cast<unsigned char>(c))) return Number(p);
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t e = p;
      while (e < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[e])) || s_[e] == '_')) ++e;
      Token t = Make(Tok::kName, p, e - p);
      const std::string u = Upper(t.text);
      // The bare words AND, OR and NOT always become operators, so a field with one of these names
      // cannot be referenced unqualified.
      if (u == "AND") t.kind = Tok::kAnd;
      else if (u == "OR") t.kind = Tok::kOr;
      else if (u == "NOT") t.kind = Tok::kNot;
      return t;
    }
    // Strings end at the first matching closer, and there is no escape. Make is given the full
    // span so the cursor skips the closer; text is then replaced by the contents alone.
    if (c == '"' || c == '\'' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t e = s_.find(close, p + 1);
      if (e == std::string::npos) Fail("unterminated string", p);
      Token t = Make(Tok::kString, p, e + 1 - p);
      t.text = s_.substr(p + 1, e - p - 1);
      return t;
    }
    switch (c) {
      case '(': return Make(Tok::kLParen, p, 1);
      case ')': return Make(Tok::kRParen, p, 1);
      case ',': return Make(Tok::kComma, p, 1);
      case '$': return Make(Tok::kDollar, p, 1);
      case '+': return Make(Tok::kPlus, p, 1);
      case '*': return Make(Tok::kStar, p, 1);
      case '/': return Make(Tok::kSlash, p, 1);
      case '#': return Make(Tok::kNe, p, 1);
      // "#", "!=" and "<>" all give kNe, a lone "!" is NOT, and "->" is the alias arrow.
      case '-': return n == '>' ? Make(Tok::kArrow, p, 2) : Make(Tok::kMinus, p, 1);
      case '=': return n == '=' ? Make(Tok::kEqEq, p, 2) : Make(Tok::kEq, p, 1);
      case '!': return n == '=' ? Make(Tok::kNe, p, 2) : Make(Tok::kNot, p, 1);
      case '<':
        if (n == '=') return Make(Tok::kLe, p, 2);
        if (n == '>') return Make(Tok::kNe, p, 2);
        return Make(Tok::kLt, p, 1);
      case '>': return n == '=' ? Make(Tok::kGe, p, 2) : Make(Tok::kGt, p, 1);
      default: break;
    }
    Fail(std::string("unexpected character '") + c + "'", p);
  }

  // Accepts at most one point, so "12.5.3" lexes as 12.5 followed by the number ".3". A trailing
  // point, as in "1.", is kept and strtod reads it as 1.
  Token Number(size_t p) {
    size_t e = p;
    bool dot = false;
    while (e < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[e])) || (s_[e] == '.' && !dot))) {
      if (s_[e] == '.') {
        // "1.and." : a dot followed by a letter ends the number.
        if (e + 1 < s_.size() && std::isalpha(static_cast<unsigned char>(s_[e + 1]))) break;
        dot = true;
      }
      ++e;
    }
    Token t = Make(Tok::kNumber, p, e - p);
    t.number = std::strtod(t.text.c_str(), nullptr);
    return t;
  }

  const std::string& s_;
  size_t i_ = 0;
};

// ----------------------------------------------------------------------------
// Parser with type checking

struct FunctionInfo {
  const char* name;
  Op op;
  int minArgs, maxArgs;
};

// Lookup is by upper-case name. TRIM shares RTRIM's op and IF shares IIF's, so they behave
// identically.
const FunctionInfo kFunctions[] = {
    {"DTOS", Op::kDtos, 1, 1},     {"DTOC", Op::kDtoc, 1, 1},       {"CTOD", Op::kCtod, 1, 1},
    {"STOD", Op::kStod, 1, 1},     {"UPPER", Op::kUpper, 1, 1},     {"LOWER", Op::kLower, 1, 1},
    {"ALLTRIM", Op::kAllTrim, 1, 1}, {"LTRIM", Op::kLTrim, 1, 1},   {"RTRIM", Op::kRTrim, 1, 1},
    {"TRIM", Op::kRTrim, 1, 1},    {"EMPTY", Op::kEmpty, 1, 1},     {"DELETED", Op::kDeleted, 0, 0},
    {"RECNO", Op::kRecNo, 0, 0},   {"STR", Op::kStr, 1, 3},         {"VAL", Op::kVal, 1, 1},
    {"SUBSTR", Op::kSubstr, 2, 3}, {"LEFT", Op::kLeft, 2, 2},       {"RIGHT", Op::kRight, 2, 2},
    {"LEN", Op::kLen, 1, 1},       {"SPACE", Op::kSpace, 1, 1},     {"DATE", Op::kDate, 0, 0},
    {"YEAR", Op::kYear, 1, 1},     {"MONTH", Op::kMonth, 1, 1},     {"DAY", Op::kDay, 1, 1},
    {"IIF", Op::kIif, 3, 3},       {"IF", Op::kIif, 3, 3},          {"PADR", Op::kPadR, 2, 3},
    {"PADL", Op::kPadL, 2, 3},     {"PADC", Op::kPadC, 2, 3},
};

class Parser {
 public:
  // The whole text is tokenised first, so a lexical error is reported before any syntax or type
  // error.
  Parser(const std::string& text, const FieldResolver* fields)
      : text_(text), fields_(fields), tokens_(Lexer(text).All()) {}

  NodePtr ParseAll() {
    // Leftover tokens are an error, so "A B" fails at "B" instead of silently ignoring it.
    if (Peek().kind == Tok::kEnd) Fail("empty expression", Peek());
    NodePtr root = ParseOr(0);
    if (Peek().kind != Tok::kEnd) Fail("unexpected \"" + Peek().text + "\"", Peek());
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what, const Token& at) const {
    throw TableError("expression \"" + text_ + "\": " + what + " at position " +
                     std::to_string(at.pos + 1));
  }

  const Token& Peek() const { return tokens_[pos_]; }
  // Never moves past the final kEnd. Repeated Take at the end keeps returning kEnd, which lets
  // ParsePrimary report "unexpected end of expression".
  Token Take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  bool Accept(Tok kind) {
    if (Peek().kind != kind) return false;
    Take();
    return true;
  }
  void Expect(Tok kind, const char* what) {
    if (!Accept(kind)) Fail(std::string("expected ") + what, Peek());
  }
  void Enter(int depth) const {
    if (depth > kMaxDepth) Fail("expression nested too deeply", Peek());
  }

  static NodePtr MakeNode(Op op, ValueType type) {
    auto n = std::make_unique<ExpressionNode>();
    n->op = op;
    n->type = type;
    return n;
  }

  void Require(const NodePtr& n, ValueType type, const Token& at, const char* what) const {
    if (n->type != type)
      Fail(std::string(what) + " needs a " + ValueTypeName(type) + " value, not " +
               ValueTypeName(n->type),
           at);
  }

  NodePtr Binary(Op op, ValueType type, NodePtr a, NodePtr b) {
    auto n = MakeNode(op, type);
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return n;
  }

  NodePtr ParseOr(int depth) {
    Enter(depth);
    NodePtr left = ParseAnd(depth + 1);
    // Left-associative. The right operand is parsed before either type is checked, so a type error
    // points at the operator token.
    while (Peek().kind == Tok::kOr) {
      const Token op = Take();
      NodePtr right = ParseAnd(depth + 1);
      Require(left, ValueType::kLogical, op, ".OR.");
      Require(right, ValueType::kLogical, op, ".OR.");
      left = Binary(Op::kOr, ValueType::kLogical, std::move(left), std::move(right));
    }
    return left;
  }

  NodePtr ParseAnd(int depth) {
    Enter(depth);
    NodePtr left = ParseNot(depth + 1);
    while (Peek().kind == Tok::kAnd) {
      const Token op = Take();
      NodePtr right = ParseNot(depth + 1);
      Require(left, ValueType::kLogical, op, ".AND.");
      Require(right, ValueType::kLogical, op, ".AND.");
      left = Binary(Op::kAnd, ValueType::kLogical, std::move(left), std::move(right));
    }
    return left;
  }

  NodePtr ParseNot(int depth) {
    Enter(depth);
    if (Peek().kind == Tok::kNot) {
      const Token op = Take();
      NodePtr operand = ParseNot(depth + 1);
      Require(operand, ValueType::kLogical, op, ".NOT.");
      auto n = MakeNode(Op::kNot, ValueType::kLogical);
      n->args.push_back(std::move(operand));
      return n;
    }
    return ParseRelation(depth + 1);
  }

  NodePtr ParseRelation(int depth) {
    Enter(depth);
    NodePtr left = ParseAdditive(depth + 1);
    for (;;) {
      Op op;
      switch (Peek().kind) {
        case Tok::kEq: op = Op::kEqual; break;
        case Tok::kEqEq: op = Op::kExactEqual; break;
        case Tok::kNe: op = Op::kNotEqual; break;
        case Tok::kLt: op = Op::kLess; break;
        case Tok::kGt: op = Op::kGreater; break;
        case Tok::kLe: op = Op::kLessEqual; break;
        case Tok::kGe: op = Op::kGreaterEqual; break;
        case Tok::kDollar: op = Op::kContains; break;
        default: return left;
      }
      const Token at = Take();
      NodePtr right = ParseAdditive(depth + 1);
      // Both sides must have the same type. A chain such as 1 < 2 < 3 therefore fails, because the
      // first comparison yields a logical compared with a numeric.
      if (left->type != right->type)
        Fail(std::string("cannot compare ") + ValueTypeName(left->type) + " with " +
                 ValueTypeName(right->type),
             at);
      if (op == Op::kContains) Require(left, ValueType::kCharacter, at, "$");
      left = Binary(op, ValueType::kLogical, std::move(left), std::move(right));
    }
  }

  NodePtr ParseAdditive(int depth) {
    Enter(depth);
    NodePtr left = ParseMultiplicative(depth + 1);
    while (Peek().kind == Tok::kPlus || Peek().kind == Tok::kMinus) {
      const Token at = Take();
      const bool plus = at.kind == Tok::kPlus;
      NodePtr right = ParseMultiplicative(depth + 1);
      const ValueType a = left->type, b = right->type;
      ValueType result;
      // Allowed pairs: C+C and C-C give C, N±N gives N, D±N and N+D give D, and D-D gives N days.
      // Any other pair fails, for example N-D.
      if (a == ValueType::kCharacter && b == ValueType::kCharacter) result = a;
      else if (a == ValueType::kNumeric && b == ValueType::kNumeric) result = a;
      else if (a == ValueType::kDate && b == ValueType::kNumeric) result = a;
      else if (plus && a == ValueType::kNumeric && b == ValueType::kDate) result = b;
      else if (!plus && a == ValueType::kDate && b == ValueType::kDate) result = ValueType::kNumeric;
      else
        Fail(std::string("cannot ") + (plus ? "add " : "subtract ") + ValueTypeName(b) +
                 (plus ? " to " : " from ") + ValueTypeName(a),
             at);
      left = Binary(plus ? Op::kAdd : Op::kSubtract, result, std::move(left), std::move(right));
    }
    return left;
  }

  NodePtr ParseMultiplicative(int depth) {
    Enter(depth);
    NodePtr left = ParseUnary(depth + 1);
    while (Peek().kind == Tok::kStar || Peek().kind == Tok::kSlash) {
      const Token at = Take();
      NodePtr right = ParseUnary(depth + 1);
      Require(left, ValueType::kNumeric, at, at.text.c_str());
      Require(right, ValueType::kNumeric, at, at.text.c_str());
      left = Binary(at.kind == Tok::kStar ? Op::kMultiply : Op::kDivide, ValueType::kNumeric,
                    std::move(left), std::move(right));
    }
    return left;
  }

  NodePtr ParseUnary(int depth) {
    Enter(depth);
    if (Peek().kind == Tok::kMinus || Peek().kind == Tok::kPlus) {
      const Token at = Take();
      NodePtr operand = ParseUnary(depth + 1);
      Require(operand, ValueType::kNumeric, at, "sign");
      // Unary plus returns its operand unchanged. Signs recurse, so "--5" parses as a double
      // negation.
      if (at.kind == Tok::kPlus) return operand;
      auto n = MakeNode(Op::kNegate, ValueType::kNumeric);
      n->args.push_back(std::move(operand));
      return n;
    }
    return ParsePrimary(depth + 1);
  }

  NodePtr ParsePrimary(int depth) {
    Enter(depth);
    const Token t = Take();
    switch (t.kind) {
      case Tok::kNumber: {
        auto n = MakeNode(Op::kConstant, ValueType::kNumeric);
        n->constant = Value::Numeric(t.number);
        return n;
      }
      case Tok::kString: {
        auto n = MakeNode(Op::kConstant, ValueType::kCharacter);
        n->constant = Value::Character(t.text);
        return n;
      }
      case Tok::kTrue:
      case Tok::kFalse: {
        auto n = MakeNode(Op::kConstant, ValueType::kLogical);
        n->constant = Value::Logical(t.kind == Tok::kTrue);
        return n;
      }
      case Tok::kLParen: {
        NodePtr inner = ParseOr(depth + 1);
        Expect(Tok::kRParen, "')'");
        return inner;
      }
      case Tok::kName: return ParseName(t, depth);
      case Tok::kEnd: Fail("unexpected end of expression", t);
      default: Fail("unexpected \"" + t.text + "\"", t);
    }
  }

  NodePtr ParseName(const Token& name, int depth) {
    std::string upper = Upper(name.text);
    // The alias before "->" is discarded and the field is looked up in the one table. No call
    // check follows an arrow, so "X->F(" is not treated as a function.
    if (Accept(Tok::kArrow)) {  // alias->FIELD: the alias is this table
      const Token field = Take();
      if (field.kind != Tok::kName) Fail("expected a field name after \"->\"", field);
      upper = Upper(field.text);
    } else if (Peek().kind == Tok::kLParen) {
      Take();
      return ParseCall(name, upper, depth);
    }
    // Without a resolver every name fails as an unknown field, so such an expression can use only
    // constants and functions.
    const int index = fields_ ? fields_->FieldIndex(upper) : -1;
    if (index < 0) Fail("unknown field \"" + name.text + "\"", name);
    auto n = MakeNode(Op::kField, fields_->FieldType(index));
    n->field = index;
    return n;
  }

  NodePtr ParseCall(const Token& name, const std::string& upper, int depth) {
    const FunctionInfo* info = nullptr;
    for (const auto& f : kFunctions)
      if (upper == f.name) info = &f;
    if (!info) Fail("unknown function \"" + name.text + "\"", name);
    std::vector<NodePtr> args;
    // "F()" yields zero arguments. Each argument is a full expression, so commas and parentheses
    // nest freely.
    if (!Accept(Tok::kRParen)) {
      do {
        args.push_back(ParseOr(depth + 1));
      } while (Accept(Tok::kComma));
      Expect(Tok::kRParen, "')'");
    }
    const int count = static_cast<int>(args.size());
    if (count < info->minArgs || count > info->maxArgs)
      Fail(std::string(info->name) + "() takes " + std::to_string(info->minArgs) +
               (info->maxArgs != info->minArgs ? " to " + std::to_string(info->maxArgs) : "") +
               " argument(s)",
           name);
    auto n = MakeNode(info->op, CheckCall(*info, args, name));
    n->args = std::move(args);
    return n;
  }

  ValueType CheckCall(const FunctionInfo& f, const std::vector<NodePtr>& a, const Token& at) const {
    constexpr auto C = ValueType::kCharacter, N = ValueType::kNumeric, D = ValueType::kDate,
                   L = ValueType::kLogical;
    // Checks only arguments actually given, so an omitted optional argument, such as STR's width,
    // is never checked.
    auto need = [&](size_t i, ValueType t) {
      if (i < a.size()) Require(a[i], t, at, f.name);
    };
    switch (f.op) {
      case Op::kDtos: case Op::kDtoc: need(0, D); return C;
      case Op::kCtod: case Op::kStod: need(0, C); return D;
      case Op::kUpper: case Op::kLower: case Op::kAllTrim: case Op::kLTrim: case Op::kRTrim:
        need(0, C); return C;
      // EMPTY() accepts any type.
      case Op::kEmpty: case Op::kDeleted: return L;
      case Op::kRecNo: case Op::kDate: return f.op == Op::kDate ? D : N;
      case Op::kStr: need(0, N); need(1, N); need(2, N); return C;
      case Op::kVal: case Op::kLen: need(0, C); return N;
      case Op::kSubstr: need(0, C); need(1, N); need(2, N); return C;
      case Op::kLeft: case Op::kRight: need(0, C); need(1, N); return C;
      case Op::kPadR: case Op::kPadL: case Op::kPadC: need(0, C); need(1, N); need(2, C); return C;
      case Op::kSpace: need(0, N); return C;
      case Op::kYear: case Op::kMonth: case Op::kDay: need(0, D); return N;
      case Op::kIif:
        need(0, L);
        // The argument count has already been checked to be exactly 3, so a[1] and a[2] exist.
        // Both branches must share a type, which becomes the result type.
        if (a[1]->type != a[2]->type) Fail("IIF() needs two values of one type", at);
        return a[1]->type;
      default: break;
    }
    return C;
  }

  const std::string& text_;
  const FieldResolver* fields_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

Value Eval(const ExpressionNode& n, const RecordSource& r);

// These read one member of the Value without checking its type. They are correct only because the
// parser has already fixed each argument's type.
std::string EvalText(const ExpressionNode& n, const RecordSource& r) { return Eval(n, r).text; }
double EvalNumber(const ExpressionNode& n, const RecordSource& r) { return Eval(n, r).number; }

Value EvalArithmetic(const ExpressionNode& n, const RecordSource& r) {
  const Value a = Eval(*n.args[0], r);
  const Value b = Eval(*n.args[1], r);
  const bool plus = n.op == Op::kAdd;
  // Concatenation is cut to 65535 characters.
  if (a.type == ValueType::kCharacter) {
    if (plus) return Value::Character(a.text.size() + b.text.size() > kMaxStringLength
                                          ? (a.text + b.text).substr(0, kMaxStringLength)
                                          : a.text + b.text);
    // "-" moves the left side's trailing blanks to the end of the result.
    const std::string trimmed = TrimRight(a.text);
    // For example, "AB  " - "CD" is "AB" + "CD" + "  ", which gives "ABCD  ", the same length as
    // "+" would produce.
    std::string result = trimmed + b.text + std::string(a.text.size() - trimmed.size(), ' ');
    return Value::Character(result.substr(0, kMaxStringLength));
  }
  if (a.type == ValueType::kDate && b.type == ValueType::kDate)
    return Value::Numeric(static_cast<double>(a.julian) - b.julian);
  if (a.type == ValueType::kDate || b.type == ValueType::kDate) {
    const Value& date = a.type == ValueType::kDate ? a : b;
    const double days = a.type == ValueType::kDate ? b.number : a.number;
    // An empty date or a non-finite day count gives the empty date. So does a result outside the
    // accepted Julian range.
    if (date.julian == 0 || !std::isfinite(days)) return Value::Date(0);
    const double j = date.julian + (plus ? days : -days);
    return Value::Date(j > 0 && j < 5373484 ? static_cast<int32_t>(j) : 0);
  }
  switch (n.op) {
    case Op::kAdd: return Value::Numeric(a.number + b.number);
    case Op::kSubtract: return Value::Numeric(a.number - b.number);
    case Op::kMultiply: return Value::Numeric(a.number * b.number);
    // Division by zero yields 0 instead of infinity or NaN.
    default: return Value::Numeric(b.number == 0 ? 0 : a.number / b.number);
  }
}

Value EvalRelation(const ExpressionNode& n, const RecordSource& r) {
  const Value a = Eval(*n.args[0], r);
  const Value b = Eval(*n.args[1], r);
  switch (n.op) {
    case Op::kEqual: return Value::Logical(EqualValues(a, b));
    case Op::kNotEqual: return Value::Logical(!EqualValues(a, b));
    case Op::kExactEqual:
      // "==" compares strings byte for byte, trailing blanks included, and ignores SET EXACT.
      return Value::Logical(a.type == ValueType::kCharacter ? a.text == b.text
                                                            : CompareValues(a, b) == 0);
    case Op::kLess: return Value::Logical(CompareValues(a, b) < 0);
    case Op::kGreater: return Value::Logical(CompareValues(a, b) > 0);
    case Op::kLessEqual: return Value::Logical(CompareValues(a, b) <= 0);
    case Op::kGreaterEqual: return Value::Logical(CompareValues(a, b) >= 0);
    // "$" is true when the left text occurs inside the right, so an empty left side is always
    // true.
    default: return Value::Logical(b.text.find(a.text) != std::string::npos);
  }
}

// PADR/PADL/PADC(text, width [, fill]): the text cut or filled to `width`
// with the fill's first character (blank by default), on the right, the left
// or both sides (the odd one on the right). A longer text keeps its first
// `width` characters whichever side is padded.
std::string Padded(const ExpressionNode& n, const RecordSource& r) {
  std::string s = EvalText(*n.args[0], r);
  const size_t width = std::min<size_t>(ClampCount(EvalNumber(*n.args[1], r)), kMaxStringLength);
  std::string fillText = n.args.size() > 2 ? EvalText(*n.args[2], r) : " ";
  const char fill = fillText.empty() ? ' ' : fillText[0];
  // For example, PADC("AB", 7, "*") has 5 missing characters, puts 2 on the left and 3 on the
  // right, and gives "**AB***". An empty fill text falls back to a blank.
  if (s.size() >= width) return s.substr(0, width);
  const size_t missing = width - s.size();
  const size_t left = n.op == Op::kPadL ? missing : (n.op == Op::kPadC ? missing / 2 : 0);
  return std::string(left, fill) + s + std::string(missing - left, fill);
}

Value EvalString(const ExpressionNode& n, const RecordSource& r) {
  switch (n.op) {
    case Op::kUpper: return Value::Character(Upper(EvalText(*n.args[0], r)));
    case Op::kLower: {
      std::string s = EvalText(*n.args[0], r);
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return Value::Character(s);
    }
    case Op::kAllTrim: return Value::Character(TrimLeft(TrimRight(EvalText(*n.args[0], r))));
    case Op::kLTrim: return Value::Character(TrimLeft(EvalText(*n.args[0], r)));
    case Op::kRTrim: return Value::Character(TrimRight(EvalText(*n.args[0], r)));
    case Op::kSpace: return Value::Character(std::string(ClampCount(EvalNumber(*n.args[0], r)), ' '));
    case Op::kLeft: {
      const std::string s = EvalText(*n.args[0], r);
      return Value::Character(s.substr(0, std::min(s.size(), ClampCount(EvalNumber(*n.args[1], r)))));
    }
    case Op::kRight: {
      const std::string s = EvalText(*n.args[0], r);
      const size_t k = std::min(s.size(), ClampCount(EvalNumber(*n.args[1], r)));
      // k is capped at the length, so RIGHT("HELLO", 9) gives the whole string and RIGHT("HELLO",
      // 2) gives "LO".
      return Value::Character(s.substr(s.size() - k));
    }
    case Op::kPadR: case Op::kPadL: case Op::kPadC: return Value::Character(Padded(n, r));
    case Op::kSubstr: {
      const std::string s = EvalText(*n.args[0], r);
      const size_t start = ClampCount(EvalNumber(*n.args[1], r));
      // Positions are 1-based. A start of 0 or past the end gives "", so SUBSTR("HELLO", 2, 3)
      // gives "ELL", and without a length it takes the rest.
      if (start == 0 || start > s.size()) return Value::Character("");
      const size_t len = n.args.size() > 2 ? ClampCount(EvalNumber(*n.args[2], r)) : s.size();
      return Value::Character(s.substr(start - 1, len));
    }
    case Op::kStr: {
      const double v = EvalNumber(*n.args[0], r);
      // Width defaults to 10 and decimals to 0. A negative width clamps to 0 here and then to 1 in
      // StrFromNumber.
      const int len = n.args.size() > 1 ? static_cast<int>(ClampCount(EvalNumber(*n.args[1], r))) : 10;
      const int dec = n.args.size() > 2 ? static_cast<int>(ClampCount(EvalNumber(*n.args[2], r))) : 0;
      return Value::Character(StrFromNumber(v, len, dec));
    }
    case Op::kDtos: return Value::Character(DtosFromJulian(Eval(*n.args[0], r).julian));
    // The only op left that reaches this default is DTOC.
    default: return Value::Character(DtocFromJulian(Eval(*n.args[0], r).julian));
  }
}

Value EvalDatePart(const ExpressionNode& n, const RecordSource& r) {
  const int32_t j = Eval(*n.args[0], r).julian;
  // The empty date gives 0 for YEAR, MONTH and DAY instead of calling YmdFromJulian.
  if (j == 0) return Value::Numeric(0);
  int y, m, d;
  YmdFromJulian(j, y, m, d);
  return Value::Numeric(n.op == Op::kYear ? y : (n.op == Op::kMonth ? m : d));
}

Value Eval(const ExpressionNode& n, const RecordSource& r) {
  switch (n.op) {
    case Op::kConstant: return n.constant;
    case Op::kField: return r.FieldValue(n.field);
    case Op::kDeleted: return Value::Logical(r.IsDeleted());
    case Op::kRecNo: return Value::Numeric(r.RecNo());
    case Op::kDate: return Value::Date(TodayJulian());
    case Op::kNot: return Value::Logical(!Eval(*n.args[0], r).logical);
    // The C++ && and || operators short-circuit, so the right operand is not evaluated when the
    // left one decides the result.
    case Op::kAnd: return Value::Logical(Eval(*n.args[0], r).logical && Eval(*n.args[1], r).logical);
    case Op::kOr: return Value::Logical(Eval(*n.args[0], r).logical || Eval(*n.args[1], r).logical);
    case Op::kNegate: return Value::Numeric(-EvalNumber(*n.args[0], r));
    case Op::kEqual: case Op::kExactEqual: case Op::kNotEqual: case Op::kLess: case Op::kGreater:
    case Op::kLessEqual: case Op::kGreaterEqual: case Op::kContains:
      return EvalRelation(n, r);
    case Op::kAdd: case Op::kSubtract: case Op::kMultiply: case Op::kDivide:
      return EvalArithmetic(n, r);
    case Op::kCtod: return Value::Date(JulianFromCtod(EvalText(*n.args[0], r)));
    case Op::kStod: return Value::Date(JulianFromDtos(EvalText(*n.args[0], r)));
    case Op::kEmpty: return Value::Logical(IsEmptyValue(Eval(*n.args[0], r)));
    case Op::kVal: return Value::Numeric(NumberFromText(EvalText(*n.args[0], r)));
    case Op::kLen: return Value::Numeric(static_cast<double>(EvalText(*n.args[0], r).size()));
    case Op::kYear: case Op::kMonth: case Op::kDay: return EvalDatePart(n, r);
    // Only the chosen branch is evaluated.
    case Op::kIif: return Eval(*n.args[0], r).logical ? Eval(*n.args[1], r) : Eval(*n.args[2], r);
    default: return EvalString(n, r);
  }
}

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression Expression::Parse(const std::string& text, const FieldResolver* fields) {
  Expression e;
  e.text_ = text;
  // The parser and its lexer hold references to text only during this call; the stored copy is
  // text_.
  e.root_ = Parser(text, fields).ParseAll();
  return e;
}

Value Expression::Evaluate(const RecordSource& record) const {
  // A default-constructed Expression has no root and evaluates to .T. For example, an absent FOR
  // condition accepts every record.
  if (!root_) return Value::Logical(true);
  return Eval(*root_, record);
}

bool Expression::IsTrue(const RecordSource& record) const {
  if (!root_) return true;
  const Value v = Eval(*root_, record);
  // A result that is not logical counts as false instead of raising an error.
  return v.type == ValueType::kLogical && v.logical;
}

// An empty expression reports logical, matching the .T. that Evaluate returns for it.
ValueType Expression::ResultType() const {
  return root_ ? root_->type : ValueType::kLogical;
}

}  // namespace orv::tables
