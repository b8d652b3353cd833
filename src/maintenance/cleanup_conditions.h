// File: maintenance/cleanup_conditions.h
//
// The xBase condition expressions the log clean-up deletes by, and the
// texts of its questions. The expressions are evaluated by the table engine
// on each row of a log:
//   - sent / not sent: ".not. EMPTY(DATESENT)", "EMPTY(DATESENT)";
//   - everything: ".true.";
//   - before a date: (F<CTOD("mm/dd/yy")) .and. (.not. EMPTY(F)), so rows
//     without a date never match;
//   - text of FROM, RECIPIENT or PHONE: exact ALLTRIM(UPPER(F))=="V" or
//     partial "V"$ALLTRIM(UPPER(F)).
#pragma once

#include <string>

namespace orv {

enum class TLogKind { Outgoing, Received };
enum class TMatchField { From, Recipient, Phone };

inline constexpr const char* kSentCondition = ".not. EMPTY(DATESENT)";
inline constexpr const char* kNotSentCondition = "EMPTY(DATESENT)";
inline constexpr const char* kAllCondition = ".true.";

// The literal pieces of the text conditions, each with its adjoining
// double-quote character: exact = piece + value + '"', partial = '"' +
// value + piece.
inline constexpr const char* kExactFrom = "ALLTRIM(UPPER(FROM))==\"";
inline constexpr const char* kPartialFrom = "\"$ALLTRIM(UPPER(FROM))";
inline constexpr const char* kExactRecipient = "ALLTRIM(UPPER(RECIPIENT))==\"";
inline constexpr const char* kPartialRecipient = "\"$ALLTRIM(UPPER(RECIPIENT))";
inline constexpr const char* kExactPhone = "ALLTRIM(UPPER(PHONE))==\"";
inline constexpr const char* kPartialPhone = "\"$ALLTRIM(UPPER(PHONE))";

inline constexpr const char* kDeleteTitle = "DELETE";
inline constexpr const char* kDeleteAllTitle = "DELETE ALL";
inline constexpr const char* kVerifyDeleteTitle = "VERIFY DELETE";
inline constexpr const char* kDeleteCurrentQuestion = "Delete this fax? (action is permanent)";
inline constexpr const char* kConditionsQuestion =
    "Are you sure you wish to delete all faxes matching this criteria?";
inline constexpr const char* kPleaseEnterValue = "Please enter a value";
inline constexpr const char* kDeletedSuffix = " deleted.";

// "outgoing" or "received".
std::string KindText(TLogKind kind);
// DATESENT for the outgoing log, DATEREC for the received log.
std::string DateFieldOf(TLogKind kind);
std::string MatchFieldName(TMatchField field);

// The date as CTOD reads it back: "mm/dd/yy" for the years 1950 to 2049
// (the engine's CTOD puts two-digit years 00..49 in 20xx and 50..99 in
// 19xx), "mm/dd/yyyy" for other years, which two digits cannot carry.
std::string CtodDateText(int year, int month, int day);
// (F<CTOD("d")) .and. (.not. EMPTY(F)) with F the log's date field.
std::string BeforeDateCondition(TLogKind kind, int year, int month, int day);

// Upper-cases ASCII letters as the engine's UPPER does and trims blanks at
// both ends.
std::string UpperTrimmed(const std::string& text);
// The exact or partial condition for `value` (table text, Windows-1252),
// upper-cased and trimmed; "" when the value is blank. A value holding a
// double quote, which cannot sit inside "...", is written as a sum of
// string literals that yields the same text.
std::string MatchCondition(TMatchField field, const std::string& value, bool exact);

// Confirmation questions.
std::string BeforeDateQuestion(TLogKind kind, const std::string& longDate);
std::string SentQuestion();
std::string NotSentQuestion();
std::string AllQuestion(TLogKind kind);
// count + " deleted."
std::string DeletedCountText(int count);

}  // namespace orv
