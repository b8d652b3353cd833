/*
 * Checks that the INI reader parses integers, booleans and strings leniently and matches sections
 * and keys in any case. Writes change only the key concerned while keeping the rest of the file. A
 * write that cannot reach the disk raises EIniWriteError, leaving the old file and no temporary
 * file behind.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "temp_home.h"

namespace orv {
namespace {

struct IntegerCase {
  const char* text;
  int expected;  // the default, 77, when the text does not parse
};

// Decimal and 0x/0X hex are read, and surrounding blanks are ignored. Trailing junk or a value too
// large gives the default, while 0xFFFFFFFF wraps to -1.
TEST(IniFile, IntegerEncodings) {
  const IntegerCase cases[] = {
      {"10", 10},   {"0x0A", 10}, {"0X1f", 31},   {"-5", -5},  {"abc", 77},
      {"", 77},     {"0x", 77},   {"12abc", 77},  {" 42 ", 42}, {"99999999999", 77},
      {"0xFFFFFFFF", -1},
  };
  testing::TempHome home;
  TIniFile ini(home.File("ORV.INI"));
  // One TIniFile is reused while the file is rewritten, so each read must see the current file
  // contents.
  for (const auto& c : cases) {
    home.Write("ORV.INI", std::string("[S]\r\nK=") + c.text + "\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", 77), c.expected) << "text: " << c.text;
  }
}

// A boolean is false only for 0, so 7 reads true, and a missing key gives the default. A
// 2000-character value is cut to kMaxValueLength.
TEST(IniFile, BooleansAndStrings) {
  testing::TempHome home;
  home.Write("ORV.INI", "[a]\nOn=0\nYes=7\nLong=" + std::string(2000, 'x') + "\n");
  TIniFile ini(home.File("ORV.INI"));
  EXPECT_FALSE(ini.ReadBool("A", "on", true));  // names match in any case
  EXPECT_TRUE(ini.ReadBool("a", "Yes", false));
  EXPECT_TRUE(ini.ReadBool("a", "Missing", true));
  EXPECT_EQ(ini.ReadString("a", "Long", "").size(), TIniFile::kMaxValueLength);
  EXPECT_EQ(ini.ReadString("nosection", "x", "dflt"), "dflt");
}

// A new key is placed at the end of its section, before that section's blank line. A new section
// goes at the end after a blank line, with CR LF line ends.
TEST(IniFile, WritingKeepsUnknownKeysSectionsAndComments) {
  testing::TempHome home;
  home.Write("ORV.INI", "; kept comment\r\n[Modem]\r\nComPort=1\r\nCustom=keep me\r\n\r\n"
                        "[Other Program]\r\nX=1\r\n");
  TIniFile ini(home.File("ORV.INI"));
  ini.WriteInteger("Modem", "ComPort", 3);
  ini.WriteString("Modem", "InitString", "ATL0");
  ini.WriteBool("New Section", "Flag", true);
  EXPECT_EQ(home.Read("ORV.INI"),
            "; kept comment\r\n[Modem]\r\nComPort=3\r\nCustom=keep me\r\nInitString=ATL0\r\n\r\n"
            "[Other Program]\r\nX=1\r\n\r\n[New Section]\r\nFlag=1\r\n");
}

TEST(IniFile, FailedWriteRaisesAndLeavesTheOldFileIntact) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
  testing::TempHome home;
  home.Write("ORV.INI", "[Modem]\r\nComPort=1\r\n");
  // With only read and execute on the folder, the write cannot create its file there, so it must
  // raise.
  std::filesystem::permissions(home.Path(), std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_exec);
  TIniFile ini(home.File("ORV.INI"));
  try {
    ini.WriteInteger("Modem", "ComPort", 2);
    FAIL() << "no error raised";
  } catch (const EIniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + home.File("ORV.INI"));
  }
  // The old value is still read back after the failed write.
  EXPECT_EQ(ini.ReadInteger("Modem", "ComPort", 0), 1);
}

TEST(IniFile, FailedWriteWhenTheTargetIsAFolder) {
  // Works as root too: a folder cannot be replaced by a file.
  testing::TempHome home;
  std::filesystem::create_directory(home.File("ORV.INI"));
  TIniFile ini(home.File("ORV.INI"));
  EXPECT_THROW(ini.WriteInteger("Modem", "ComPort", 2), EIniWriteError);
  EXPECT_TRUE(std::filesystem::is_directory(home.File("ORV.INI")));
  // No temporary file is left behind.
  int entries = 0;
  // Only the ORV.INI folder itself may remain in the home folder after the failed write.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(home.Path())) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace orv
