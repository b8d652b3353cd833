// The clean-up conditions: the texts built for each command, and what they
// match when the table engine evaluates them on real log rows.
#include <gtest/gtest.h>

#include "../core/temp_home.h"
#include "log_rows.h"
#include "maintenance/cleanup_conditions.h"
#include "tables/expression.h"

namespace orv {
namespace {

// The cases trace the year window. Years 1950 to 2049 get two digits and others keep four: 1949
// gives "12/31/1949" and 2050 gives "01/01/2050". The 2000-02-29 case checks a leap day in the
// two-digit form.
TEST(CleanupConditions, DateTextIsTwoDigitYearsWhereCtodReadsThemBack) {
  struct Case {
    int y, m, d;
    const char* text;
  } cases[] = {
      {2001, 1, 1, "01/01/01"},   {1999, 12, 31, "12/31/99"}, {2026, 7, 4, "07/04/26"},
      {1950, 1, 1, "01/01/50"},   {2049, 12, 31, "12/31/49"}, {1949, 12, 31, "12/31/1949"},
      {2050, 1, 1, "01/01/2050"}, {2000, 2, 29, "02/29/00"},
  };
  for (const Case& c : cases) {
    const std::string text = CtodDateText(c.y, c.m, c.d);
    EXPECT_EQ(text, c.text);
    // The engine's CTOD reads the same day back, in either century.
    const auto e = tables::Expression::Parse("CTOD(\"" + text + "\")", nullptr);
    // A record source with no fields is enough here, because the parsed CTOD expression reads only
    // its literal.
    struct NoRecord : tables::RecordSource {
      tables::Value FieldValue(int) const override { return {}; }
      bool IsDeleted() const override { return false; }
      uint32_t RecNo() const override { return 1; }
    } none;
    // Comparing Julian day numbers checks that both the two-digit and the four-digit texts land on
    // the intended day.
    EXPECT_EQ(e.Evaluate(none).julian, tables::JulianFromYmd(c.y, c.m, c.d)) << text;
  }
}

// Exact matches compare the trimmed, upper-cased field with ==. Partial matches put the value on
// the left of the $ containment operator. A blank value builds no condition at all. An embedded
// double quote is split out as a '"' piece joined with +, since a double-quoted literal cannot
// hold one.
TEST(CleanupConditions, ExpressionTextsAreBuiltFromTheLiteralPieces) {
  EXPECT_EQ(BeforeDateCondition(TLogKind::Outgoing, 2001, 1, 1),
            "(DATESENT<CTOD(\"01/01/01\")) .and. (.not. EMPTY(DATESENT))");
  EXPECT_EQ(BeforeDateCondition(TLogKind::Received, 1999, 3, 9),
            "(DATEREC<CTOD(\"03/09/99\")) .and. (.not. EMPTY(DATEREC))");
  EXPECT_EQ(MatchCondition(TMatchField::Recipient, "  smith ", true), "ALLTRIM(UPPER(RECIPIENT))==\"SMITH\"");
  EXPECT_EQ(MatchCondition(TMatchField::Recipient, "smith", false), "\"SMITH\"$ALLTRIM(UPPER(RECIPIENT))");
  EXPECT_EQ(MatchCondition(TMatchField::From, "+1 555", true), "ALLTRIM(UPPER(FROM))==\"+1 555\"");
  EXPECT_EQ(MatchCondition(TMatchField::Phone, "0105", false), "\"0105\"$ALLTRIM(UPPER(PHONE))");
  EXPECT_EQ(MatchCondition(TMatchField::Phone, "   ", true), "");
  EXPECT_EQ(MatchCondition(TMatchField::Recipient, "ann \"q\" lee", true),
            "ALLTRIM(UPPER(RECIPIENT))==(\"ANN \"+'\"'+\"Q\"+'\"'+\" LEE\")");
}

TEST(CleanupConditions, QuestionTexts) {
  EXPECT_EQ(BeforeDateQuestion(TLogKind::Received, "Monday, January 1, 2001"),
            "Delete all received faxes prior to Monday, January 1, 2001 (action is permanent)?");
  EXPECT_EQ(SentQuestion(), "Delete all outgoing faxes which have been sent? (action is permanent)");
  EXPECT_EQ(NotSentQuestion(), "Delete all outgoing faxes which have NOT been sent? (action is permanent)");
  EXPECT_EQ(AllQuestion(TLogKind::Outgoing), "Delete all outgoing faxes ? (action is permanent)");
  EXPECT_EQ(DeletedCountText(0), "0 deleted.");
}

// Each expression evaluated by the engine on every sample row: the subjects
// of the rows it is true for.
TEST(CleanupConditions, ExpressionsMatchTheIntendedRowsInTheEngine) {
  // The log tables are opened inside the temporary program folder this object provides.
  testing::TempHome home;
  TFaxLogTables tables;
  ASSERT_TRUE(tables.OpenFaxDBF());
  testing::AddOutRows(tables.FaxEngine, testing::SampleOutRows());
  // The sample dates are a 1999-12-31, b 2026-01-05, c none, d 2000-12-31, e 2001-01-01, f
  // 1949-06-01 and g 2001-01-02. So "before 2001-01-01" gives adf, one day later adds e, and
  // "before 1950" gives f alone, showing that 1949 is read back in its own century. Exact "smith"
  // takes b, c (trimmed) and g; partial adds a and d. Partial "555 010" misses c (hyphen) and e
  // (parentheses).
  struct Case {
    std::string expression;
    const char* matches;
  } cases[] = {
      {BeforeDateCondition(TLogKind::Outgoing, 2001, 1, 1), "adf"},  // never c (no date)
      {BeforeDateCondition(TLogKind::Outgoing, 2001, 1, 2), "adef"},
      {BeforeDateCondition(TLogKind::Outgoing, 2000, 1, 1), "af"},
      {BeforeDateCondition(TLogKind::Outgoing, 1999, 12, 31), "f"},
      {BeforeDateCondition(TLogKind::Outgoing, 2030, 1, 1), "abdefg"},
      {BeforeDateCondition(TLogKind::Outgoing, 1950, 1, 1), "f"},
      {kSentCondition, "abdefg"},
      {kNotSentCondition, "c"},
      {kAllCondition, "abcdefg"},
      {MatchCondition(TMatchField::Recipient, "smith", true), "bcg"},
      {MatchCondition(TMatchField::Recipient, "smith", false), "abcdg"},
      {MatchCondition(TMatchField::Recipient, "Smithers & Co", true), "d"},
      {MatchCondition(TMatchField::Recipient, "ann \"q\" lee", true), "e"},
      {MatchCondition(TMatchField::Recipient, "\"q\"", false), "e"},
      {MatchCondition(TMatchField::Phone, "555 010", false), "abdfg"},
      {MatchCondition(TMatchField::Phone, "(555) 0105", true), "e"},
  };
  tables::Table& t = *tables.FaxEngine.Data();
  for (const Case& c : cases) {
    // Compiling against the table resolves the field names; each row is then evaluated and its
    // logical result decides the match.
    const tables::Expression e = t.Compile(c.expression);
    EXPECT_EQ(testing::SubjectsWhere(tables.FaxEngine, "SUBJECT",
                                     [&e](tables::Table& row) { return row.Evaluate(e).logical; }),
              c.matches)
        << c.expression;
  }
}

TEST(CleanupConditions, FromConditionsMatchTheReceivedLog) {
  testing::TempHome home;
  TFaxLogTables tables;
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  testing::AddRecRows(tables.RecEngine, {{"A+1 555 0177", "20010101", ""},
                                         {"Bacme fax", "", ""},
                                         {"C  ACME FAX", "19990101", ""}});
  // FROM holds a one-letter row name in front; the conditions look at the rest.
  tables::Table& t = *tables.RecEngine.Data();
  // Collects the FROM values, one-letter prefix included, of the rows the compiled expression
  // holds for.
  const auto matches = [&](const std::string& expression) {
    const tables::Expression e = t.Compile(expression);
    return testing::SubjectsWhere(tables.RecEngine, "FROM", [&e](tables::Table& row) {
             return row.Evaluate(e).logical;
           });
  };
  // B and C contain "ACME FAX" once upper-cased. The exact form needs the whole trimmed field, so
  // only C matches: its inner double space survives, because trimming touches only the ends.
  EXPECT_EQ(matches(MatchCondition(TMatchField::From, "acme fax", false)), "Bacme faxC  ACME FAX");
  EXPECT_EQ(matches(MatchCondition(TMatchField::From, "C  acme fax", true)), "C  ACME FAX");
  // Only C (1999) is dated before 2000-06-01; A is 2001 and B has no date.
  EXPECT_EQ(matches(BeforeDateCondition(TLogKind::Received, 2000, 6, 1)), "C  ACME FAX");
}

}  // namespace
}  // namespace orv
