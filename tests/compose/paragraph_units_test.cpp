// The paragraph dialog's conversions between twips and the shown units.
#include "compose/paragraph_units.h"

#include <gtest/gtest.h>

#include "compose/cover_fields.h"

namespace orv {
namespace {

TEST(ParagraphUnits, Display) {
  struct Case {
    int twips;
    const char* inch;
    const char* cm;
    const char* points;
  };
  // Inch and cm show two decimals and points a whole number: 250 twips is 0.1736 in, so 0.17, and
  // 12.5 pt, so 13; -3 twips rounds to 0.00 in with no sign but to -0.01 cm.
  const Case cases[] = {
      {0, "0.00", "0.00", "0"},       {720, "0.50", "1.27", "36"},   {1440, "1.00", "2.54", "72"},
      {567, "0.39", "1.00", "28"},    {10, "0.01", "0.02", "1"},     {250, "0.17", "0.44", "13"},
      {-360, "-0.25", "-0.64", "-18"}, {-3, "0.00", "-0.01", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndentText(c.twips, iuInch), c.inch) << c.twips;
    EXPECT_EQ(IndentText(c.twips, iuCm), c.cm) << c.twips;
    EXPECT_EQ(PointsText(c.twips), c.points) << c.twips;
  }
}

TEST(ParagraphUnits, Entry) {
  struct Case {
    const char* text;
    std::optional<int> inch, cm, points;
  };
  // Text is read as a number in the unit and rounded to twips with 1440 per inch and 1440 / 2.54
  // per cm, so 1.27 cm gives 720 and 12.5 cm gives 7086.6, hence 7087; empty text reads as 0, and
  // a comma, a doubled sign, words, nan or 1e300 are refused.
  const Case cases[] = {
      {"", 0, 0, 0},
      {"0.5", 720, 283, 10},
      {" 1 ", 1440, 567, 20},
      {"1.27", 1829, 720, 25},
      {"-0.25", -360, -142, -5},
      {"+2", 2880, 1134, 40},
      {"12.5", 18000, 7087, 250},
      {"1e1", 14400, 5669, 200},
      {"abc", std::nullopt, std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt, std::nullopt},
      {"--1", std::nullopt, std::nullopt, std::nullopt},
      {"1e300", std::nullopt, std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndentTwips(c.text, iuInch), c.inch) << c.text;
    EXPECT_EQ(IndentTwips(c.text, iuCm), c.cm) << c.text;
    EXPECT_EQ(PointsTwips(c.text), c.points) << c.text;
  }
  EXPECT_EQ(ConversionErrorText("abc"), "'abc' is not a valid floating point value");
  EXPECT_STREQ(UnitHintWord(iuCm), "centimeters");
}

TEST(CoverFields, ContentsAndInsertMenuCaptions) {
  // Tags 0 and 6 have no field content; 1 to 5 are the bracketed placeholders.
  const char* contents[] = {"", "[RECIPIENT]", "[FAX#]", "[SUBJECT]", "[DATE]", "[TIME]", ""};
  for (int tag = 0; tag <= 6; ++tag) EXPECT_STREQ(CoverFieldContent(tag), contents[tag]) << tag;
  struct Case {
    const char* caption;
    int tag;
  };
  // Captions match whole, ignoring case and a leading '&'; "Fax" and the empty caption match
  // nothing and give 0.
  const Case cases[] = {{"Recipient", 1}, {"&Fax Number", 2}, {"subject", 3}, {"Date", 4},
                        {"TIME", 5},      {"Fax", 0},          {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(CoverFieldTagOfCaption(c.caption), c.tag) << c.caption;
}

}  // namespace
}  // namespace orv
