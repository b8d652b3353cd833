#include "setup/init_string_helper.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(InitStringHelper, PreselectsTheS7Box) {
  struct Case {
    const char* input;
    bool ticked;
  };
  const Case cases[] = {
      {"", false},
      {"AT&F&C1&D2&K3S7=65", false},     // 65 does not exceed 65
      {"AT&F&C1&D2&K3S7=80", true},      // 80 exceeds 65
      {"ats7=66", true},                 // found in any case
      {"AT&H3&I2&R2S7=120", true},       // 120 exceeds 90
      {"AT&H3&I2&R2S7=90", false},       // with &H3 the limit is 90
      {"AT&H3&I2&R2S7=80", false},
      {"at&h3s7=80", true},              // "&H3" is looked for as typed: lower case is not it
      {"ATS7=", false},                  // no number
      {"ATS7=x5", false},                // unreadable
      {"ATS7=120X", true},               // trailing non-digits dropped
      {"S7=9999", true},                 // only six characters: "S7=999"
  };
  for (const Case& c : cases) EXPECT_EQ(InitStringS7Box(c.input), c.ticked) << c.input;
}

TEST(InitStringHelper, PreselectsTheModemType) {
  struct Case {
    const char* input;
    int item;
  };
  const Case cases[] = {
      {"", 0},
      {"AT&F&C1&D2&K3S7=65", 0},
      {"AT&H3&I2&R2S7=90", 1},
      {"at&h3&i2&r2s7=90s36=0", 2},
      {"AT&H3&I2&R2S7=90S36=8", 3},
      {"AT&H3&I2&R2S7=90S36=8S33=34", 4},  // S33=34 is looked for before S36=8
      {"AT&F&C1&D2\\Q3S7=65", 5},
      {"S36=0S33=34", 2},                  // S36=0 first
  };
  for (const Case& c : cases) EXPECT_EQ(InitStringModemItem(c.input), c.item) << c.input;
}

TEST(InitStringHelper, BuildsTheSixStrings) {
  struct Case {
    int item;
    bool box;
    bool sending;
    const char* result;
  };
  const Case cases[] = {
      {0, false, true, "AT&F&C1&D2&K3S7=65"},
      {0, true, true, "AT&F&C1&D2&K3S7=120"},
      {1, false, true, "AT&H3&I2&R2S7=90"},
      {1, true, true, "AT&H3&I2&R2S7=120"},
      {2, false, true, "AT&H3&I2&R2S7=90S36=0"},
      {3, false, true, "AT&H3&I2&R2S7=90S36=8"},
      {4, false, true, "AT&H3&I2&R2S7=90S36=8S33=34"},
      {5, false, true, "AT&F&C1&D2\\Q3S7=90"},
      // Receiving is always S7=65, whatever the box says.
      {1, false, false, "AT&H3&I2&R2S7=65"},
      {1, true, false, "AT&H3&I2&R2S7=65"},
      {4, true, false, "AT&H3&I2&R2S7=65S36=8S33=34"},
      {0, true, false, "AT&F&C1&D2&K3S7=65"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildInitString(c.item, c.box, c.sending), c.result) << c.item << c.box << c.sending;
}

}  // namespace
}  // namespace orv
