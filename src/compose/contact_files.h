// File: compose/contact_files.h
//
// Phone book import and export: reading contacts that other address books
// wrote as vCard (.vcf, versions 2.1, 3.0 and 4.0) or CSV (a header row naming
// the columns), writing the phone book back out in both forms, and planning
// an import (what is new, what is already there).
//
// The readers take outside data and treat it as hostile: the input is bounded
// (kMaxContactFileBytes, kMaxContacts, kMaxLogicalLineBytes), every problem is
// reported with the line it starts on and the reading goes on with the next
// card or row; nothing in the input can make them fail otherwise.
//
// Text: files are UTF-8 (a byte-order mark is skipped) or, when the bytes are
// not valid UTF-8, Windows-1252. Contacts hold UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr size_t kMaxContactFileBytes = 16u << 20;
inline constexpr size_t kMaxContacts = 100000;
inline constexpr size_t kMaxLogicalLineBytes = 64u << 10;
// The phone book's field widths (NAME C 35, PHONE C 25), in characters.
inline constexpr size_t kPhoneNameWidth = 35;
inline constexpr size_t kPhoneNumberWidth = 25;

struct TContact {
  std::string Name;    // UTF-8
  std::string Number;  // UTF-8
  bool operator==(const TContact&) const = default;
};

struct TContactProblem {
  int Line = 0;  // 1-based line of the input where the problem starts
  std::string Text;
  bool operator==(const TContactProblem&) const = default;
};

struct TContactReadResult {
  std::vector<TContact> Contacts;
  std::vector<TContactProblem> Problems;
};

enum class TContactFormat { cfVCard, cfCsv };

// UTF-8 of the file's text: a UTF-8 byte-order mark is dropped; bytes that
// are not valid UTF-8 are read as Windows-1252.
std::string ContactTextToUtf8(std::string_view bytes);

// vCard: each BEGIN:VCARD ... END:VCARD gives one contact. The name is FN,
// else the N components (given, additional, family, with prefix and suffix),
// else ORG. The number is the TEL whose type names fax (TYPE=fax, a bare FAX
// parameter of version 2.1, or "fax" in a TYPE list), preferring one marked
// pref; without a fax number, the preferred or first TEL. "tel:" URIs lose
// their scheme. Escapes (\, \; \n \\), folded lines and quoted-printable
// values are decoded.
TContactReadResult ReadVCards(std::string_view bytes);

// CSV: the first non-empty row names the columns. Separator: comma, or
// semicolon or tab when the header row has those and no comma. Quoted fields
// may hold separators, doubled quotes and line breaks. The name comes from a
// column titled like "Name", "Full Name", "Display Name"; else first and last
// name columns joined; else a company column. The number from the first
// column whose title holds "fax"; else from "Phone N - Type"/"Phone N - Value"
// pairs whose type holds "fax"; else from a phone or number column.
TContactReadResult ReadCsvContacts(std::string_view bytes);

TContactReadResult ReadContacts(std::string_view bytes, TContactFormat format);
// cfVCard when the name ends in ".vcf" or ".vcard" or the text starts with
// BEGIN:VCARD; else cfCsv.
TContactFormat GuessContactFormat(std::string_view fileName, std::string_view bytes);

// vCard 3.0, one card per contact: FN, N (the whole name as the family
// name), TEL;TYPE=fax; UTF-8, CR LF, lines folded at 75 bytes.
std::string WriteVCards(const std::vector<TContact>& contacts);
// "Name,Fax Number" and one row per contact; UTF-8 with a byte-order mark
// (so spreadsheet programs read it as UTF-8), CR LF, fields quoted when they
// hold a comma, a quote or a line break.
std::string WriteCsvContacts(const std::vector<TContact>& contacts);

// The first `width` characters of a UTF-8 text, blanks around it removed.
std::string CutToWidth(std::string_view text, size_t width);

struct TImportPlan {
  std::vector<TContact> ToAdd;  // cut to the field widths
  int Duplicates = 0;           // skipped: already in the book or earlier in the file
};

// Names and numbers are cut to the field widths first; an entry whose name
// (compared without regard to ASCII case) and number are both those of an
// entry already in the book, or of one earlier in `incoming`, is a duplicate.
// Contacts with neither name nor number are left out.
TImportPlan PlanImport(const std::vector<TContact>& existing, const std::vector<TContact>& incoming);

}  // namespace orv
