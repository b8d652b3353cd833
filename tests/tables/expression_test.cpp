// The xBase expression evaluator: each case is evaluated on one record and
// its result, printed with its type, compared; malformed expressions are
// errors that name the problem.
#include <gtest/gtest.h>

#include <cstdio>

#include "tables/engine_switches.h"
#include "tables/expression.h"
#include "tables/table_error.h"

namespace orv::tables {
namespace {

// One record: NAME C(10) "Smith     ", SENT L .F., DAY D 2024-03-16,
// TIME C(5) "09:05", PAGES N 12, BLANKDAY D (blank).
class Record : public FieldResolver, public RecordSource {
 public:
  // Linear search over the six names; -1 marks a name that is no field, which the malformed cases
  // expect to be reported as an unknown field.
  int FieldIndex(const std::string& name) const override {
    for (int i = 0; i < 6; ++i)
      if (name == kNames[i]) return i;
    return -1;
  }
  // The type is taken from the value itself, so FieldType and FieldValue cannot disagree.
  ValueType FieldType(int i) const override { return Get(i).type; }
  Value FieldValue(int i) const override { return Get(i); }
  // Public so the last check of the first test can mark the record deleted.
  bool IsDeleted() const override { return deleted; }
  uint32_t RecNo() const override { return 7; }
  bool deleted = false;

 private:
  static constexpr const char* kNames[] = {"NAME", "SENT", "DAY", "TIME", "PAGES", "BLANKDAY"};
  static Value Get(int i) {
    switch (i) {
      case 0: return Value::Character("Smith     ");
      case 1: return Value::Logical(false);
      case 2: return Value::Date(JulianFromYmd(2024, 3, 16));
      case 3: return Value::Character("09:05");
      case 4: return Value::Numeric(12);
      // Julian 0 is the blank date: DTOS gives eight spaces and EMPTY gives .T., as the cases
      // expect.
      default: return Value::Date(0);
    }
  }
};

std::string Show(const Value& v) {
  char buf[64];
  switch (v.type) {
    case ValueType::kCharacter: return "C:" + v.text;
    case ValueType::kLogical: return v.logical ? "L:T" : "L:F";
    case ValueType::kDate: return "D:" + DtosFromJulian(v.julian);
    case ValueType::kNumeric: std::snprintf(buf, sizeof buf, "N:%g", v.number); return buf;
  }
  // Reached only for a type outside the four handled.
  return "?";
}

// Parses with the record as field resolver and evaluates on the same record; a parse error escapes
// as TableError and fails the test.
std::string Evaluated(const std::string& text, const Record& record) {
  return Show(Expression::Parse(text, &record).Evaluate(record));
}

struct Case {
  const char* expression;
  const char* result;
};

TEST(Expression, EvaluatesFunctionsAndOperators) {
  // Resets every engine switch first so exact or century left by another test cannot change the
  // results.
  Switches() = EngineSwitches{};
  // '=' compares only up to the right side's length, so NAME = 'Smi' is .T. but 'Smi' = NAME is
  // .F., while '==' needs the whole padded value. CTOD reads 49 as 2049 and 50 as 1950 and turns
  // an impossible date into the blank one. '-' on strings moves the left side's trailing blanks to
  // the end ('ab  ' - 'cd' is 'abcd  '), and division by zero gives 0.
  const Case cases[] = {
      {"DTOS(DAY)+TIME", "C:2024031609:05"},
      {"dtos(blankday)+time", "C:        09:05"},
      {"UPPER(NAME)", "C:SMITH     "},
      {"Upper( NAME )", "C:SMITH     "},
      {"lower(NAME)", "C:smith     "},
      {"ALLTRIM('  a b  ')", "C:a b"},
      {"LTRIM('  a ')+RTRIM(' b  ')+TRIM('c ')", "C:a  bc"},
      {"EMPTY(BLANKDAY)", "L:T"},
      {"EMPTY(NAME)", "L:F"},
      {"EMPTY('   ')", "L:T"},
      {"EMPTY(0)", "L:T"},
      {"CTOD('03/16/24')", "D:20240316"},
      {"CTOD('12/31/49')", "D:20491231"},
      {"CTOD('01/01/50')", "D:19500101"},
      {"CTOD('02/30/24')", "D:        "},
      {"CTOD('')", "D:        "},
      {"CTOD('3/9/2023')", "D:20230309"},
      {"DAY = CTOD('03/16/24')", "L:T"},
      {"DAY < CTOD('03/17/24') .and. DAY > CTOD('03/15/24')", "L:T"},
      {"DAY >= CTOD('03/16/24') .and. DAY <= CTOD('03/16/24')", "L:T"},
      {"DAY + 16", "D:20240401"},
      {"DAY - CTOD('01/01/24')", "N:75"},
      {"DELETED()", "L:F"},
      {".not. deleted()", "L:T"},
      {"! DELETED()", "L:T"},
      {"NOT SENT", "L:T"},
      {".T. .and. .F.", "L:F"},
      {".t. .or. .f.", "L:T"},
      {".TRUE.", "L:T"},
      {"(1 + 2) * 3 - 4 / 2", "N:7"},
      {"-PAGES + 2", "N:-10"},
      {"PAGES / 0", "N:0"},
      {"NAME = 'Smi'", "L:T"},
      {"NAME == 'Smi'", "L:F"},
      {"NAME == 'Smith     '", "L:T"},
      {"'Smi' = NAME", "L:F"},
      {"NAME = ''", "L:T"},
      {"NAME <> 'Jones'", "L:T"},
      {"NAME # 'Smith'", "L:F"},
      {"NAME != 'Smith'", "L:F"},
      {"'mit' $ NAME", "L:T"},
      {"'xyz' $ NAME", "L:F"},
      {"'a' < 'b' .and. 'b' > 'a'", "L:T"},
      {"STR(PAGES)", "C:        12"},
      {"STR(PAGES, 5, 1)", "C: 12.0"},
      // xBase rounds half away from zero on the number as written.
      {"STR(2.25, 10, 1)", "C:       2.3"},
      {"STR(2.5, 10, 0)", "C:         3"},
      {"STR(1.005, 10, 2)", "C:      1.01"},
      {"STR(2.675, 10, 2)", "C:      2.68"},
      {"STR(-1.25, 6, 1)", "C:  -1.3"},
      {"STR(-0.4, 3, 0)", "C:  0"},
      {"STR(9.96, 4, 1)", "C:10.0"},
      {"STR(99.96, 4, 1)", "C:****"},
      {"STR(-123, 3)", "C:***"},
      {"PADR(NAME, 7) + '|'", "C:Smith  |"},
      {"PADR('abcdef', 3)", "C:abc"},
      {"PADL(TRIM(NAME), 7, '*')", "C:**Smith"},
      {"PADL('abcdef', 3)", "C:abc"},
      {"PADC('ab', 5, '.')", "C:.ab.."},
      {"PADR('', 2, '')", "C:  "},
      {"VAL(' 42.5xyz')", "N:42.5"},
      {"SUBSTR(NAME, 2, 3)", "C:mit"},
      {"SUBSTR(NAME, 99)", "C:"},
      {"LEFT(NAME, 2) + RIGHT(TIME, 2)", "C:Sm05"},
      {"LEN(NAME)", "N:10"},
      {"LEN(SPACE(3))", "N:3"},
      {"YEAR(DAY) * 100 + MONTH(DAY)", "N:202403"},
      {"DAY(DAY)", "N:16"},
      {"IIF(SENT, 'Yes', 'No ')", "C:No "},
      {"RECNO()", "N:7"},
      {"DTOC(DAY)", "C:03/16/24"},
      {"STOD('20240229')", "D:20240229"},
      {"x->NAME", "C:Smith     "},
      {"'ab' - 'cd'", "C:abcd"},
      {"'ab  ' - 'cd'", "C:abcd  "},
  };
  Record record;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Evaluated(c.expression, record), c.result);
  }
  // The same expression turns .F. once the record reports itself deleted.
  record.deleted = true;
  EXPECT_EQ(Evaluated(".not. deleted()", record), "L:F");
}

// With exact on, '=' needs the whole value but still ignores NAME's trailing blanks; century on
// makes DTOC print four-digit years. Switches are reset between the two checks and at the end.
TEST(Expression, ExactSwitchChangesStringEquality) {
  Record record;
  Switches().exact = true;
  EXPECT_EQ(Evaluated("NAME = 'Smi'", record), "L:F");
  EXPECT_EQ(Evaluated("NAME = 'Smith'", record), "L:T");
  Switches() = EngineSwitches{};
  Switches().century = true;
  EXPECT_EQ(Evaluated("DTOC(DAY)", record), "C:03/16/2024");
  Switches() = EngineSwitches{};
}

// The type comes from Parse alone, with no Evaluate.
TEST(Expression, ResultTypeIsKnownBeforeEvaluation) {
  Record record;
  EXPECT_EQ(Expression::Parse("DTOS(DAY)+TIME", &record).ResultType(), ValueType::kCharacter);
  EXPECT_EQ(Expression::Parse("DAY", &record).ResultType(), ValueType::kDate);
  EXPECT_EQ(Expression::Parse("PAGES * 2", &record).ResultType(), ValueType::kNumeric);
  EXPECT_EQ(Expression::Parse(".not. deleted()", &record).ResultType(), ValueType::kLogical);
}

// The last case nests parentheses very deeply and must be refused with an error rather than
// parsed.
TEST(Expression, MalformedExpressionsAreClearErrors) {
  const Case cases[] = {
      {"", "empty expression"},
      {"   ", "empty expression"},
      {"UPPER(NAME", "expected ')'"},
      {"UPPER NAME", "unknown field \"UPPER\""},
      {"NAME NAME", "unexpected \"NAME\""},
      {"NOSUCH", "unknown field \"NOSUCH\""},
      {"NOSUCH()", "unknown function \"NOSUCH\""},
      {"UPPER()", "UPPER() takes 1 argument(s)"},
      {"UPPER(PAGES)", "UPPER needs a character value"},
      {"NAME + PAGES", "cannot add numeric to character"},
      {"NAME = PAGES", "cannot compare character with numeric"},
      {".not. NAME", ".NOT. needs a logical value"},
      {"SENT .and. PAGES", ".AND. needs a logical value"},
      {"'open", "unterminated string"},
      {"NAME @ 1", "unexpected character '@'"},
      {".xyz.", "unknown operator"},
      {"1 +", "unexpected end of expression"},
      {"IIF(SENT, 1, 'a')", "IIF() needs two values of one type"},
      {"PADR(PAGES, 3)", "PADR needs a character value"},
      {"PADL(NAME)", "PADL() takes 2 to 3 argument(s)"},
      {"((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1))))))"
       "))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))",
       "nested too deeply"},
  };
  Record record;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    try {
      Expression::Parse(c.expression, &record);
      // Reached only when Parse accepts a malformed expression.
      ADD_FAILURE() << "no error";
    } catch (const TableError& e) {
      // The expected text need only appear somewhere in the message.
      EXPECT_NE(std::string(e.what()).find(c.result), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace orv::tables
