/*
 * Checks the program's error, progress and string-manager texts, the STR0 byte form their string
 * tables are stored in, and how error codes map to exception classes. Error texts are looked up by
 * code with either sign, and codes without a row fall back to a cleaned-up system message. Tables
 * are written with ToResource and read back with FromResource, which must refuse damaged input
 * with one fixed message. RaiseFxError picks an exception class from the code, and CheckFx passes
 * non-negative results through and raises for negative ones.
 */
#include "base/error_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "base/error_codes.h"
#include "base/fx_exception.h"

namespace orv {
namespace {

// One expected row: a code and the exact text the lookup must return for it.
struct TextCase {
  int code;
  const char* text;
};

// Every error text the program shows to users or writes into its logs.
const TextCase kErrorTexts[] = {
    {-2, "File not found"},
    {-3, "Path not found"},
    {-4, "Too many open files"},
    {-5, "File access denied"},
    {-8, "Insufficient memory"},
    {-100, "Attempt to read beyond end of file"},
    {-101, "Disk is full"},
    {-1002, "Bad argument passed to function"},
    {-1003, "Got quit message"},
    {-1005, "ComPort component not assigned"},
    {-1006, "Internal error creating window class"},
    {-1009, "Component not compatible with WinSock"},
    {-2001, "ie_BadId - Specified comport doesn't exist"},
    {-2008, "ie_Open - device already open"},
    {-2011, "The ComNumber property of the TFxComPort has not been set"},
    {-3006, "Output buffer too small for block"},
    {-5001, "No more trigger slots"},
    {-6005, "Cancel requested"},
    {-6006, "Fatal time out"},
    {-6010, "No filename specified in protocol receive"},
    {-6011, "File was rejected"},
    {-8001, "File is not an OFA file"},
    {-8002, "Unsupported graphics file format"},
    {-8003, "User aborted fax conversion"},
    {-8005, "CreateBitmapIndirect API failure"},
    {-8050, "No image loaded into viewer"},
    {-8051, "No block of image marked"},
    {-8052, "FAXFONT.FNT not found, or resource bad"},
    {-8054, "BMP size exceeds Windows' maxheight of 32767"},
    {-8055, "Font selected for enhanced text converter too large"},
    {-8060, "Fax incompatible with remote fax"},
    {-8061, "Bad response from modem"},
    {-8062, "Modems failed to train"},
    {-8063, "Error while initializing modem"},
    {-8064, "Called fax number was busy"},
    {-8065, "Called fax number answered with voice"},
    {-8066, "Incoming data call"},
    {-8067, "No dial tone"},
    {-8068, "Failed to connect to remote fax"},
    {-8069, "Fax failed in mid-session"},
    {-8070, "Fax failed at page end"},
    {-8074, "Remote fax did not answer"},
};

TEST(ErrorText, EveryTextByNegativeAndPositiveCode) {
  for (const auto& c : kErrorTexts) {
    // The sign of the code doesn't matter: -2 and 2 both give "File not found".
    EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
    EXPECT_EQ(ErrorText(-c.code), c.text) << -c.code;
    EXPECT_TRUE(HasErrorText(c.code)) << c.code;
  }
}

TEST(ErrorText, WithoutRowUsesSystemMessageCleaned) {
  // -13 has no row, so HasErrorText is false and the text comes from the system message for 13,
  // passed through CollapseSpaces.
  EXPECT_FALSE(HasErrorText(-13));
  EXPECT_EQ(ErrorText(-13), CollapseSpaces(std::strerror(13)));
  EXPECT_EQ(ErrorText(-13), "Permission denied");
  // INT32_MIN has no positive counterpart in int, and the expected result is the system message
  // for INT32_MAX.
  EXPECT_EQ(ErrorText(INT32_MIN), SystemMessage(INT32_MAX));
}

TEST(ErrorText, CollapseSpacesTurnsControlsToSingleSpaces) {
  // Line breaks, tabs and other control bytes such as \x01 become spaces, and each run of spaces
  // shrinks to one.
  EXPECT_EQ(CollapseSpaces("Device\r\nnot   ready.\t\x01x"), "Device not ready. x");
  // Leading and trailing whitespace is dropped rather than kept as a single space.
  EXPECT_EQ(CollapseSpaces("\r\n  text  \r\n"), "text");
  EXPECT_EQ(CollapseSpaces(""), "");
}

TEST(ErrorText, ProgressTexts) {
  const TextCase progress[] = {
      {1, "Initializing modem for fax processing"}, {2, "Dialing"},
      {3, "Busy, waiting until redial..."},         {4, "Sending page data"},
      {5, "Sending EOP"},                           {6, "Error sending page"},
      {7, "Page accepted by remote"},               {8, "Connecting..."},
      {20, "Waiting for incoming call"},            {21, "No connect on this call"},
      {22, "Answering incoming call"},              {23, "Incoming call validated as fax"},
      {24, "Getting page data"},                    {25, "Getting end-of-page signal"},
      {26, "Getting end-of-document status"},       {27, "Getting hangup command"},
      {28, "Got Class 2 FHNG code"},                {40, "Getting connection params"},
      {41, "Got called-station ID"},                {42, "User abort"},
      {43, "Finished"},
  };
  for (const auto& c : progress) EXPECT_EQ(ProgressText(c.code), c.text) << c.code;
  // Codes in the gaps between the numbered groups, below 1 or above 43, give an empty string, with
  // no fallback text.
  for (int code : {0, -1, 9, 19, 29, 39, 44, 1000}) EXPECT_EQ(ProgressText(code), "") << code;
}

TEST(ErrorText, ManagerTexts) {
  // The optional second argument follows a colon, as in "String not found: 77".
  EXPECT_EQ(ManagerText(kStrNotFound, "77"), "String not found: 77");
  EXPECT_EQ(ManagerText(kStrCannotLock), "Cannot lock resource");
  EXPECT_EQ(ManagerText(kStrResourceNotFound, "ERRORS"), "String resource not found: ERRORS");
  EXPECT_EQ(ManagerText(kStrUnableToOpen, "ERRORS"), "Unable to open string resource: ERRORS");
  EXPECT_EQ(ManagerText(kStrInvalidResource), "Invalid string resource");
  // A code with no manager row is reported as a missing string, with the code itself as the
  // argument.
  EXPECT_EQ(ManagerText(99), "String not found: 99");
}

TEST(ErrorText, LogNamesHaveRows) {
  EXPECT_EQ(ErrorText(15001), "No event");
  EXPECT_EQ(ErrorText(15002), "Dispatch");
  EXPECT_EQ(ErrorText(15003), "Trigger");
  EXPECT_EQ(ErrorText(15004), "Error");
  EXPECT_EQ(ErrorText(15005), "Thread");
  EXPECT_EQ(ErrorText(15020), "User");
  // Both log-name ranges are filled without gaps, 15001 to 15020 and 15101 to 15129.
  for (int row = 15001; row <= 15020; ++row) EXPECT_TRUE(HasErrorText(row)) << row;
  for (int row = 15101; row <= 15129; ++row) EXPECT_TRUE(HasErrorText(row)) << row;
}

TEST(StringResource, EachTableRoundTripsThroughStr0) {
  for (const TStringTable* table : {&ErrorStringTable(), &ProgressStringTable(), &ManagerStringTable()}) {
    auto bytes = table->ToResource();
    // A resource needs at least the four-byte "STR0" tag plus a four-byte row count.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "STR0");
    TStringTable back;
    std::string error;
    ASSERT_TRUE(TStringTable::FromResource(bytes.data(), bytes.size(), back, error)) << error;
    // Rows must match exactly after the round trip, ids and texts alike.
    EXPECT_EQ(back.Rows(), table->Rows());
  }
}

TEST(StringResource, LayoutIsIdOffsetLengthThenUtf16) {
  TStringTable table({{7, "Hi"}});
  // Header "STR0" and count 1, then one directory record of id 7, text offset 20 and length 2,
  // each as a little-endian 32-bit value; offset 20 is the 8-byte header plus one 12-byte record,
  // and the length counts UTF-16 units, so "Hi" takes four bytes.
  const std::vector<uint8_t> expected = {'S', 'T', 'R', '0', 1, 0, 0, 0,  7, 0, 0, 0,
                                         20,  0,   0,   0,   2, 0, 0, 0, 'H', 0, 'i', 0};
  EXPECT_EQ(table.ToResource(), expected);
}

TEST(StringResource, MalformedResourcesAreRefused) {
  auto good = TStringTable({{1, "abc"}, {2, "de"}}).ToResource();
  std::vector<std::vector<uint8_t>> bad = {
      {},
      {'S', 'T', 'R', '1', 0, 0, 0, 0},
      std::vector<uint8_t>(good.begin(), good.end() - 1),  // text cut short
      std::vector<uint8_t>(good.begin(), good.begin() + 12),  // count says 2, one record
  };
  // Each variant below changes one field of a valid two-row resource: byte 4 starts the row count,
  // and byte 12 starts the first record's text offset, after the 8-byte header and the record's
  // 4-byte id.
  auto hugeCount = good;
  hugeCount[4] = 0xFF, hugeCount[5] = 0xFF, hugeCount[6] = 0xFF, hugeCount[7] = 0xFF;
  bad.push_back(hugeCount);
  auto badOffset = good;
  // This offset points far beyond the end of the input.
  badOffset[12] = 0xF0;
  bad.push_back(badOffset);
  auto intoDirectory = good;  // the first text would start inside the directory
  // Offset 8 points at the first directory record instead of past the directory.
  intoDirectory[12] = 8;
  bad.push_back(intoDirectory);
  // Many rows naming one text: decoded they would be thousands of times the
  // input's size.
  std::vector<uint8_t> shared = {'S', 'T', 'R', '0', 0x10, 0x27, 0, 0};  // 10 000 rows
  // Every row names the same 1000-unit text, stored once as 2000 bytes right after the 10 000
  // records.
  const uint32_t textAt = 8 + 12 * 10000;
  for (uint32_t id = 0; id < 10000; ++id)
    for (uint32_t word : {id, textAt, 1000u})
      for (int b = 0; b < 4; ++b) shared.push_back(static_cast<uint8_t>(word >> (8 * b)));
  shared.resize(shared.size() + 2000, 'x');
  bad.push_back(shared);
  for (const auto& bytes : bad) {
    TStringTable table;
    std::string error;
    EXPECT_FALSE(TStringTable::FromResource(bytes.data(), bytes.size(), table, error));
    // Each refusal reports this one message, whatever the damage.
    EXPECT_EQ(error, "Invalid string resource");
  }
}

// Raises `code` and passes only if the exception is caught as T; when T derives from EFxException,
// its code and its what() text must also match ErrorText for that code. Any other exception type
// lands in catch (...) and fails.
template <typename T>
void ExpectRaises(int code) {
  try {
    RaiseFxError(code);
    ADD_FAILURE() << "no exception for " << code;
  } catch (const T& e) {
    if constexpr (std::is_base_of_v<EFxException, T>) {
      EXPECT_EQ(e.ErrorCode(), code);
      EXPECT_EQ(std::string(e.what()), ErrorText(code));
    }
  } catch (...) {
    ADD_FAILURE() << "wrong exception class for " << code;
  }
}

// A code appears twice where its class is also caught through a wider group class, such as -1002
// as both EBadArgument and EGeneral.
TEST(FxException, CodesRaiseTheirClassesAndGroups) {
  ExpectRaises<EBadArgument>(-1002);
  ExpectRaises<EGeneral>(-1002);
  ExpectRaises<EPortNotAssigned>(-1005);
  ExpectRaises<EBadId>(-2001);
  ExpectRaises<EOpenComm>(-2001);
  ExpectRaises<EAlreadyOpen>(-2008);
  ExpectRaises<ENoPortSelected>(-2011);
  ExpectRaises<EOutputBufferTooSmall>(-3006);
  ExpectRaises<ESerialIO>(-3010);
  ExpectRaises<ENoMoreTriggers>(-5001);
  ExpectRaises<ETrigger>(-5001);
  ExpectRaises<EProtocol>(-6005);
  ExpectRaises<EFaxBadFormat>(-8001);
  ExpectRaises<EFaxBadMachine>(-8060);
  ExpectRaises<EFaxBadModemResult>(-8061);
  ExpectRaises<EFaxTrainError>(-8062);
  ExpectRaises<EFaxInitError>(-8063);
  ExpectRaises<EFaxBusy>(-8064);
  ExpectRaises<EFaxVoiceCall>(-8065);
  ExpectRaises<EFaxDataCall>(-8066);
  ExpectRaises<EFaxNoDialTone>(-8067);
  ExpectRaises<EFaxNoCarrier>(-8068);
  ExpectRaises<EFaxSessionError>(-8069);
  ExpectRaises<EFaxPageError>(-8070);
  ExpectRaises<EFax>(-8070);
  ExpectRaises<EFxException>(-8062);
}

TEST(FxException, IoCodesOutOfMemoryAndUnknownCodes) {
  try {
    RaiseFxError(-2);
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    // I/O codes are stored as positive values: -2 is raised with ErrorCode 2.
    EXPECT_EQ(e.ErrorCode(), 2);
    EXPECT_STREQ(e.what(), "File not found");
  }
  try {
    // -162 still counts as an I/O code; -163, tested below, does not.
    RaiseFxError(-162);
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 162);
  }
  // -8, insufficient memory, is raised as std::bad_alloc instead of a library exception.
  EXPECT_THROW(RaiseFxError(-8), std::bad_alloc);
  // Codes with no class of their own give a plain EFxException with code 0 and a fixed text.
  for (int code : {-1, -163, -4242}) {
    try {
      RaiseFxError(code);
      ADD_FAILURE() << code;
    } catch (const EFxException& e) {
      EXPECT_EQ(e.ErrorCode(), 0);
      EXPECT_STREQ(e.what(), "Fax library exception");
    }
  }
}

TEST(FxException, CheckFxPassesZeroAndAbove) {
  EXPECT_EQ(CheckFx(0), 0);
  EXPECT_EQ(CheckFx(17), 17);
  // A negative result raises the exception for its code, here the train-error class.
  EXPECT_THROW(CheckFx(ecFaxTrainError), EFaxTrainError);
}

}  // namespace
}  // namespace orv
