/*
 * Builds the xBase condition expressions and confirmation texts used by the log clean-up. Date
 * conditions compare the log's date field against a CTOD literal. Text conditions upper-case and
 * trim the user's value and then wrap it in the exact or partial pieces. A value holding a double
 * quote is written as a sum of literals.
 */
#include "maintenance/cleanup_conditions.h"

#include <cstdio>

namespace orv {

std::string KindText(TLogKind kind) { return kind == TLogKind::Outgoing ? "outgoing" : "received"; }

std::string DateFieldOf(TLogKind kind) { return kind == TLogKind::Outgoing ? "DATESENT" : "DATEREC"; }

std::string MatchFieldName(TMatchField field) {
  switch (field) {
    case TMatchField::From: return "FROM";
    case TMatchField::Recipient: return "RECIPIENT";
    case TMatchField::Phone: return "PHONE";
  }
  // Reached only for a value outside the enumerators, which falls back to FROM.
  return "FROM";
}

std::string CtodDateText(int year, int month, int day) {
  char text[16];
  // For example, 2024-03-07 gives "03/07/24", but 2050-03-07 gives "03/07/2050".
  if (year >= 1950 && year <= 2049)
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  else
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", month % 100, day % 100, year % 10000);
  return text;
}

std::string BeforeDateCondition(TLogKind kind, int year, int month, int day) {
  const std::string f = DateFieldOf(kind);
  std::string e = "(";
  e += f;
  e += "<CTOD(\"";
  e += CtodDateText(year, month, day);
  e += "\")) .and. (.not. EMPTY(";
  e += f;
  e += "))";
  return e;
}

std::string UpperTrimmed(const std::string& text) {
  // Only spaces are trimmed, and only a to z are upper-cased, so Windows-1252 letters above ASCII
  // pass through unchanged. An all-blank value gives "".
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::string v = text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (char& c : v)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return v;
}

namespace {

struct TPieces {
  const char* exact;
  const char* partial;
};

TPieces PiecesOf(TMatchField field) {
  switch (field) {
    case TMatchField::From: return {kExactFrom, kPartialFrom};
    case TMatchField::Recipient: return {kExactRecipient, kPartialRecipient};
    case TMatchField::Phone: return {kExactPhone, kPartialPhone};
  }
  // An out-of-range field falls back to the FROM pieces.
  return {kExactFrom, kPartialFrom};
}

// A string expression with the value v that holds at least one double
// quote: the runs between quotes in "...", each quote as '"', joined by +,
// in parentheses.
std::string QuotedSum(const std::string& v) {
  std::string e = "(";
  size_t start = 0;
  bool first = true;
  for (;;) {
    const size_t quote = v.find('"', start);
    const std::string run = v.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
    // Empty runs are skipped, so a leading, trailing or doubled quote adds no "" literal. For
    // example, AB"C gives ("AB"+'"'+"C"), and "X gives ('"'+"X").
    if (!run.empty()) {
      if (!first) e += "+";
      e += "\"";
      e += run;
      e += "\"";
      first = false;
    }
    if (quote == std::string::npos) break;
    if (!first) e += "+";
    e += "'\"'";
    first = false;
    start = quote + 1;
  }
  e += ")";
  return e;
}

}  // namespace

std::string MatchCondition(TMatchField field, const std::string& value, bool exact) {
  const std::string v = UpperTrimmed(value);
  // A blank value gives no condition at all, so the caller can tell that nothing was entered.
  if (v.empty()) return {};
  const TPieces pieces = PiecesOf(field);
  std::string e;
  // In the plain case, exact AB on FROM gives ALLTRIM(UPPER(FROM))=="AB", and partial gives
  // "AB"$ALLTRIM(UPPER(FROM)).
  if (v.find('"') == std::string::npos) {
    if (exact) {
      e = pieces.exact;
      e += v;
      e += "\"";
    } else {
      e = "\"";
      e += v;
      e += pieces.partial;
    }
    return e;
  }
  // The pieces without their adjoining quote, around the sum of literals.
  const std::string exactPiece(pieces.exact, std::char_traits<char>::length(pieces.exact) - 1);
  // Skipping the first character drops the partial piece's leading quote, leaving
  // $ALLTRIM(UPPER(FROM)). Exact AB"C then gives ALLTRIM(UPPER(FROM))==("AB"+'"'+"C").
  const std::string partialPiece(pieces.partial + 1);
  if (exact) {
    e = exactPiece;
    e += QuotedSum(v);
  } else {
    e = QuotedSum(v);
    e += partialPiece;
  }
  return e;
}

std::string BeforeDateQuestion(TLogKind kind, const std::string& longDate) {
  std::string q = "Delete all ";
  q += KindText(kind);
  q += " faxes prior to ";
  q += longDate;
  q += " (action is permanent)?";
  return q;
}

std::string SentQuestion() {
  std::string q = "Delete all ";
  q += "outgoing";
  q += " faxes which have been sent? (action is permanent)";
  return q;
}

std::string NotSentQuestion() {
  std::string q = "Delete all ";
  q += "outgoing";
  q += " faxes which have NOT been sent? (action is permanent)";
  return q;
}

std::string AllQuestion(TLogKind kind) {
  std::string q = "Delete all ";
  q += KindText(kind);
  q += " faxes ? (action is permanent)";
  return q;
}

std::string DeletedCountText(int count) {
  std::string t = std::to_string(count);
  t += kDeletedSuffix;
  return t;
}

}  // namespace orv
