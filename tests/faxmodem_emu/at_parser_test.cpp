/*
 * Checks that ParseAtLine splits a command-line body into separate commands and rejects malformed
 * bodies. Each accepted body is compared against the compact text that Describe builds from the
 * parsed commands. SplitArgs and Unquote are checked on comma lists and quoted strings.
 */
#include "emulator/at_parser.h"

#include <gtest/gtest.h>

namespace orv::emu {
namespace {

struct TParseCase {
  const char* body;
  bool ok;
  const char* expected;  // name/op/arg of each command, '|' between
};

std::string Describe(const std::vector<TAtCommand>& cmds) {
  std::string text;
  for (const TAtCommand& c : cmds) {
    if (!text.empty()) text += '|';
    // kOps is indexed by the op's integer value, and op 0 prints as "x" so that every command
    // shows a separator, as in "E0" becoming "Ex0".
    static const char* const kOps[] = {"x", "=", "?", "=?"};
    text.append(c.name).append(kOps[static_cast<int>(c.op)]).append(c.arg);
    // Only S-register commands in the table carry a register, so "S7?" prints as "S?@7".
    if (c.reg >= 0) text.append("@").append(std::to_string(c.reg));
  }
  return text;
}

TEST(AtParser, SplitsCommandLines) {
  const TParseCase cases[] = {
      {"", true, ""},
      {"E0V1Q0", true, "Ex0|Vx1|Qx0"},
      {"&F&C1&D2", true, "&Fx|&Cx1|&Dx2"},
      {"S0=2S7?", true, "S=2@0|S?@7"},
      {"s0 = 1", true, "S=1@0"},
      {"DT555 0100", true, "Dx" "T5550100"},
      {"+FCLASS=2.0", true, "+FCLASS=2.0"},
      {"+fclass=?", true, "+FCLASS=?"},
      {"+FCLASS?", true, "+FCLASS?"},
      {"+FTH=3", true, "+FTH=3"},
      {"+FLID=\"a;b c\";+FCR=1", true, "+FLID=\"a;b c\"|+FCR=1"},
      {"+FDIS=1,5,0,2,0,0,0,0", true, "+FDIS=1,5,0,2,0,0,0,0"},
      {"Z", true, "Zx"},
      {"H0", true, "Hx0"},
      {"+", false, ""},
      {"S=1", false, ""},
      {"+FLID=\"open", false, ""},
      {"!", false, ""},
      {"&", false, ""},
  };
  for (const TParseCase& c : cases) {
    std::vector<TAtCommand> cmds;
    EXPECT_EQ(ParseAtLine(c.body, cmds), c.ok) << c.body;
    // The output of a rejected body is not compared, so its expected text is left empty.
    if (c.ok) {
      EXPECT_EQ(Describe(cmds), c.expected) << c.body;
    }
  }
}

TEST(AtParser, ArgumentHelpers) {
  EXPECT_EQ(SplitArgs("1,,3"), (std::vector<std::string>{"1", "", "3"}));
  EXPECT_EQ(SplitArgs("\"a,b\",2"), (std::vector<std::string>{"\"a,b\"", "2"}));
  EXPECT_EQ(Unquote("\"+1 555\""), "+1 555");
  EXPECT_EQ(Unquote("plain"), "plain");
}

}  // namespace
}  // namespace orv::emu
