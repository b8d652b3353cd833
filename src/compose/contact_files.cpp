/*
 * Reads contact lists from vCard or CSV bytes into name and number pairs, writes them back as
 * vCard 3.0 or CSV, and plans an import against existing entries. Both readers first turn the
 * bytes into UTF-8, refuse oversized files and stop at a contact limit. They report each issue
 * with its file line through TProblems, which lists a bounded number of problems and appends a
 * count of the rest when it is destroyed. The writers produce files these readers accept: FN and a
 * fax-typed TEL for vCard, and a "Name" and "Fax Number" header for CSV.
 */
#include "compose/contact_files.h"

#include "base/text_encoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace orv {

namespace {

// Problems past this many are summed up in one last line.
constexpr size_t kMaxProblems = 200;
// Fields of one CSV row past this many are dropped.
constexpr size_t kMaxCsvFields = 1000;

// Only single bytes are lowered, so non-ASCII UTF-8 text keeps its case. The cast to unsigned char
// keeps high bytes from reaching tolower as negative values.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips only blank, tab, CR and LF from both ends; other white space stays.
std::string Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Only `s` is lowered, so `prefix` must already be lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == prefix;
}

// Collects problems up to kMaxProblems, then one line that says how many
// more there were.
class TProblems {
 public:
  explicit TProblems(std::vector<TContactProblem>& out) : out_(out) {}
  // The summary line carries the line number of the last dropped problem. Because it is added only
  // at destruction, it comes after any SortByLine call.
  ~TProblems() {
    if (dropped_ > 0)
      out_.push_back({lastLine_, std::to_string(dropped_) + " further problems not listed"});
  }
  // Orders the listed problems by line (a reader that finds problems in
  // two passes reports them in file order).
  void SortByLine() {
    // A stable sort keeps problems of the same line in the order they were added.
    std::stable_sort(out_.begin(), out_.end(),
                     [](const TContactProblem& a, const TContactProblem& b) { return a.Line < b.Line; });
  }
  void Add(int line, std::string text) {
    // The limit counts everything already in the vector. Past it, problems are only counted.
    if (out_.size() < kMaxProblems) {
      out_.push_back({line, std::move(text)});
    } else {
      ++dropped_;
      lastLine_ = line;
    }
  }

 private:
  std::vector<TContactProblem>& out_;
  size_t dropped_ = 0;
  int lastLine_ = 0;
};

// A name for messages: quoted, at most 40 bytes of it.
std::string Quoted(const std::string& name) { return "\"" + CutToWidth(name, 40) + "\""; }

// ---------------------------------------------------------------- vCard

struct TLogicalLine {
  int line = 0;  // where it starts
  std::string text;
  // Set when the line, or a continuation joined to it, would pass kMaxLogicalLineBytes. The reader
  // then ignores the whole logical line, even though any text gathered before the overflow is kept
  // here.
  bool tooLong = false;
};

// Splits into physical lines (CR LF, LF or CR) and joins folded lines (a
// line that starts with a blank continues the previous one) and the soft
// line breaks of quoted-printable values (a line ending in '=').
std::vector<TLogicalLine> LogicalLines(const std::string& text) {
  std::vector<TLogicalLine> lines;
  int lineNo = 0;
  bool joinNext = false;  // the previous line ended in a quoted-printable soft break
  size_t i = 0;
  // Each pass takes one physical line and its line break. The line counter counts physical lines,
  // so a logical line reports where it began.
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    std::string_view physical(text.data() + i, end - i);
    ++lineNo;
    i = end;
    // CR LF is one break; a lone CR or a lone LF is also one. For example, "A\r\nB" advances two
    // bytes past "A".
    if (i < text.size()) i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    // A leading blank only folds when there is a previous line; a first line that starts with a
    // blank begins a logical line of its own.
    const bool folded = !lines.empty() && !physical.empty() && (physical[0] == ' ' || physical[0] == '\t');
    if ((folded || joinNext) && !lines.empty()) {
      TLogicalLine& last = lines.back();
      // The '=' of a soft break is removed only for a quoted-printable continuation.
      if (joinNext && !last.text.empty() && last.text.back() == '=') last.text.pop_back();
      // Plain folding drops the one leading blank. A quoted-printable continuation keeps the whole
      // physical line, blanks included.
      std::string_view rest = folded && !joinNext ? physical.substr(1) : physical;
      // On overflow the new part is dropped and the line is marked, so its earlier text never
      // reaches a property.
      if (last.text.size() + rest.size() > kMaxLogicalLineBytes) {
        last.tooLong = true;
      } else {
        last.text.append(rest);
      }
    } else {
      TLogicalLine line;
      line.line = lineNo;
      if (physical.size() > kMaxLogicalLineBytes) {
        line.tooLong = true;
      } else {
        line.text = std::string(physical);
      }
      lines.push_back(std::move(line));
    }
    const std::string& current = lines.back().text;
    const size_t colon = current.find(':');
    // The rule is applied to the joined text. A logical line keeps joining while it ends in '='
    // and the part before its first ':' names quoted-printable (compared in lower case). A line
    // marked too long has empty text, so it never joins.
    joinNext = colon != std::string::npos && !current.empty() && current.back() == '=' &&
               Lower(current.substr(0, colon)).find("quoted-printable") != std::string::npos;
  }
  return lines;
}

std::string DecodeQuotedPrintable(std::string_view s) {
  std::string out;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    // "=XY" with two hex digits of either case becomes one byte; any other '=' stays as written.
    // For example, "caf=C3=A9" gives the UTF-8 bytes of "café".
    if (s[i] == '=' && i + 2 < s.size()) {
      const int hi = hex(s[i + 1]);
      const int lo = hex(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Splits at `separator` where it is not escaped with a backslash; the parts
// keep their escapes.
std::vector<std::string> SplitUnescaped(std::string_view s, char separator) {
  // Starts with one empty part, so empty input gives {""} and a trailing separator gives an empty
  // last part. For example, "a\;b;c" gives "a\;b" and "c".
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      parts.back() += s[i];
      parts.back() += s[++i];
    } else if (s[i] == separator) {
      parts.emplace_back();
    } else {
      parts.back() += s[i];
    }
  }
  return parts;
}

// vCard text escapes; a line break becomes a blank (names are one line).
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // "\n" or "\N" becomes a blank, and any other escaped character becomes itself, so "\," gives
    // "," and "\\" gives "\". A backslash at the very end is kept.
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      out += (c == 'n' || c == 'N') ? ' ' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct TProperty {
  std::string name;                // upper case, group removed
  std::vector<std::string> types;  // lower case, from TYPE= lists and bare parameters
  bool quotedPrintable = false;
  std::string value;
};

// "group.NAME;param;TYPE=a,b:value"; false when there is no ':'.
bool ParseProperty(const std::string& line, TProperty& p) {
  bool quoted = false;
  size_t colon = std::string::npos;
  // The value starts after the first ':' outside double quotes, so a quoted parameter value that
  // holds ':' does not end the name part.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  p.value = line.substr(colon + 1);
  std::vector<std::string> parts;
  {
    std::string current;
    bool inQuotes = false;
    // Parameters are split at ';' outside quotes; the quote characters stay in the parts and are
    // removed only from type tokens below.
    for (size_t i = 0; i < colon; ++i) {
      const char c = line[i];
      if (c == '"') inQuotes = !inQuotes;
      if (c == ';' && !inQuotes) {
        parts.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    parts.push_back(current);
  }
  // parts always has at least one entry. Any group prefix up to the last '.' is dropped.
  std::string name = parts[0];
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  p.name = Trim(name);
  for (size_t k = 1; k < parts.size(); ++k) {
    const std::string param = Lower(Trim(parts[k]));
    const size_t eq = param.find('=');
    // A parameter without '=' counts as a type, so "TEL;FAX:..." gives the type "fax".
    const std::string key = eq == std::string::npos ? "type" : param.substr(0, eq);
    std::string value = eq == std::string::npos ? param : param.substr(eq + 1);
    if (key == "encoding") {
      if (value == "quoted-printable") p.quotedPrintable = true;
    } else if (key == "type" || key == "pref") {
      // Any PREF value, such as PREF=1, counts as the type "pref".
      if (key == "pref") value = "pref";
      std::string token;
      // The appended ',' flushes the last token; quotes and blanks are dropped. For example,
      // TYPE="work,fax" gives "work" and "fax".
      for (const char c : value + ",") {
        if (c == ',') {
          if (!token.empty()) p.types.push_back(token);
          token.clear();
        } else if (c != '"' && c != ' ') {
          token += c;
        }
      }
      // A bare QUOTED-PRINTABLE parameter arrives here keyed as a type, and it also turns decoding
      // on.
      if (value == "quoted-printable") p.quotedPrintable = true;
    }
  }
  if (p.quotedPrintable) p.value = DecodeQuotedPrintable(p.value);
  return true;
}

std::string TelValue(const std::string& raw) {
  std::string value = Trim(Unescape(raw));
  // A "tel:" URI keeps only the part before its first ';'. For example, "tel:123;ext=4" gives
  // "123".
  if (StartsWithNoCase(value, "tel:")) {
    value = value.substr(4);
    if (const size_t semi = value.find(';'); semi != std::string::npos) value.resize(semi);
  }
  return Trim(value);
}

struct TCard {
  int line = 0;
  std::string fn, nName, org;
  std::string number;
  // Starts at -1 so that any number beats having none.
  int numberScore = -1;  // 2 for fax, +1 for pref
};

std::string JoinNonEmpty(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    const std::string t = Trim(p);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

void AddCardProperty(TCard& card, const TProperty& p) {
  // A later FN, N or ORG replaces an earlier one.
  if (p.name == "FN") {
    card.fn = Trim(Unescape(p.value));
  } else if (p.name == "N") {
    std::vector<std::string> c = SplitUnescaped(p.value, ';');
    // Padding to five components makes missing ones empty.
    c.resize(5);
    // family; given; additional; prefix; suffix
    card.nName = JoinNonEmpty({Unescape(c[3]), Unescape(c[1]), Unescape(c[2]), Unescape(c[0]), Unescape(c[4])});
  } else if (p.name == "ORG") {
    // Keeps only the first ORG component.
    card.org = Trim(Unescape(SplitUnescaped(p.value, ';')[0]));
  } else if (p.name == "TEL") {
    const std::string value = TelValue(p.value);
    // An empty number takes no part in the choice.
    if (value.empty()) return;
    const bool fax = std::find(p.types.begin(), p.types.end(), "fax") != p.types.end();
    const bool pref = std::find(p.types.begin(), p.types.end(), "pref") != p.types.end();
    const int score = (fax ? 2 : 0) + (pref ? 1 : 0);
    // The strict comparison keeps the first number of the best score. For example, a voice,pref
    // number (score 1) followed by a fax number (score 2) leaves the fax number.
    if (score > card.numberScore) {
      card.numberScore = score;
      card.number = value;
    }
  }
}

void FinishCard(const TCard& card, TContactReadResult& result, TProblems& problems) {
  TContact contact;
  // The name comes from FN, then N, then ORG. A card with a number but no name is still kept, with
  // an empty name.
  contact.Name = !card.fn.empty() ? card.fn : !card.nName.empty() ? card.nName : card.org;
  contact.Number = card.number;
  if (contact.Name.empty() && contact.Number.empty()) {
    problems.Add(card.line, "card without a name or a telephone number; skipped");
  } else if (contact.Number.empty()) {
    problems.Add(card.line, Quoted(contact.Name) + " has no telephone number; skipped");
  } else {
    result.Contacts.push_back(std::move(contact));
  }
}

// ---------------------------------------------------------------- CSV

struct TCsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};

char GuessSeparator(std::string_view text) {
  // Only the first line is looked at. ',' wins over ';', and ';' wins over tab, whatever their
  // positions; ',' is also the default.
  const size_t end = std::min(text.find_first_of("\r\n"), text.size());
  const std::string_view first = text.substr(0, end);
  if (first.find(',') != std::string_view::npos) return ',';
  if (first.find(';') != std::string_view::npos) return ';';
  if (first.find('\t') != std::string_view::npos) return '\t';
  return ',';
}

std::vector<TCsvRecord> CsvRecords(const std::string& text, char sep, TProblems& problems) {
  std::vector<TCsvRecord> records;
  // Counts physical lines, including breaks inside quoted fields, so every record and problem
  // points at its line in the file.
  int line = 1;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    TCsvRecord record;
    record.line = line;
    std::string field;
    bool tooMany = false;
    bool open = false;  // inside an unclosed quoted field at the end
    // Past kMaxCsvFields, fields are dropped, and the row is flagged once.
    const auto pushField = [&] {
      if (record.fields.size() < kMaxCsvFields) {
        record.fields.push_back(std::move(field));
      } else {
        tooMany = true;
      }
      field.clear();
    };
    bool endOfRecord = false;
    while (i < n && !endOfRecord) {
      const char c = text[i];
      // A quote opens a quoted field only at the start of a field; a quote anywhere else is kept
      // as a plain character.
      if (c == '"' && field.empty()) {
        // A quoted field: up to the closing quote; "" is one quote.
        size_t j = i + 1;
        int quoteLine = line;
        bool closed = false;
        while (j < n) {
          if (text[j] == '"') {
            if (j + 1 < n && text[j + 1] == '"') {
              field += '"';
              j += 2;
              continue;
            }
            closed = true;
            ++j;
            break;
          }
          // LF counts as a line, and CR counts only when no LF follows it, so CR LF inside a field
          // counts once.
          if (text[j] == '\n' || (text[j] == '\r' && (j + 1 >= n || text[j + 1] != '\n'))) ++line;
          field += text[j++];
        }
        i = j;
        // An unclosed quote drops its own record and ends reading; the records before it are kept.
        if (!closed) {
          problems.Add(quoteLine, "a quoted field is not closed; the rest of the file is not read");
          open = true;
          break;
        }
        // Text between the closing quote and the separator is kept as it is.
        continue;
      }
      if (c == sep) {
        pushField();
        ++i;
      } else if (c == '\r' || c == '\n') {
        ++i;
        if (c == '\r' && i < n && text[i] == '\n') ++i;
        ++line;
        endOfRecord = true;
      } else {
        field += c;
        ++i;
      }
    }
    if (open) break;
    // The last field is always added, so "a,b," gives three fields and an empty line gives one
    // empty field.
    pushField();
    if (tooMany) problems.Add(record.line, "more than 1000 fields; the rest of the row is ignored");
    records.push_back(std::move(record));
  }
  return records;
}

bool OneOf(const std::string& title, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (title == name) return true;
  return false;
}

struct TCsvColumns {
  std::vector<size_t> name, first, middle, last, company;
  std::vector<size_t> fax, phone;
  std::vector<std::pair<size_t, size_t>> typedPhones;  // (type column, value column)
  // The middle-name column is not checked here, so a header whose only known column is a middle
  // name counts as naming nothing.
  bool Any() const {
    return !name.empty() || !first.empty() || !last.empty() || !company.empty() || !fax.empty() ||
           !phone.empty() || !typedPhones.empty();
  }
};

TCsvColumns FindColumns(const std::vector<std::string>& header) {
  TCsvColumns c;
  std::vector<std::string> titles;
  for (const std::string& h : header) titles.push_back(Lower(Trim(h)));
  for (size_t k = 0; k < titles.size(); ++k) {
    const std::string& t = titles[k];
    // Titles are trimmed and lowered, and the first matching category wins in this order. Because
    // "fax" is tested before " - type", "fax - type" becomes a fax column.
    if (OneOf(t, {"name", "full name", "display name", "fn", "contact", "contact name", "recipient",
                  "formatted name"}))
      c.name.push_back(k);
    else if (OneOf(t, {"first name", "given name", "firstname", "first"}))
      c.first.push_back(k);
    else if (OneOf(t, {"middle name", "additional name", "middle"}))
      c.middle.push_back(k);
    else if (OneOf(t, {"last name", "family name", "surname", "lastname", "last"}))
      c.last.push_back(k);
    else if (OneOf(t, {"company", "organization", "organisation", "org", "company name",
                       "organization 1 - name", "organization name"}))
      c.company.push_back(k);
    else if (t.find("fax") != std::string::npos)
      c.fax.push_back(k);
    else if (t.size() > 7 && t.compare(t.size() - 7, 7, " - type") == 0) {
      // A "... - type" column is paired with the column titled the same with " - value", such as
      // "phone 1 - type" with "phone 1 - value". A type column with no value column gives no pair.
      const std::string valueTitle = t.substr(0, t.size() - 7) + " - value";
      for (size_t v = 0; v < titles.size(); ++v)
        if (titles[v] == valueTitle) c.typedPhones.emplace_back(k, v);
    } else if (t.find("phone") != std::string::npos || t.find("number") != std::string::npos ||
               OneOf(t, {"tel", "telephone", "mobile"}))
      if (t.size() < 8 || t.compare(t.size() - 8, 8, " - value") != 0) c.phone.push_back(k);
  }
  // A title ending in " - value" is never a plain phone column, even when no type column matches
  // it.
  return c;
}

// A cell missing from a short row reads as empty; cells are trimmed.
std::string Field(const TCsvRecord& r, size_t k) { return k < r.fields.size() ? Trim(r.fields[k]) : std::string(); }

std::string FirstOf(const TCsvRecord& r, const std::vector<size_t>& columns) {
  // Returns the first non-empty cell, taking the columns in header order.
  for (const size_t k : columns)
    if (std::string v = Field(r, k); !v.empty()) return v;
  return {};
}

}  // namespace

// ---------------------------------------------------------------- public

std::string ContactTextToUtf8(std::string_view bytes) {
  // After any byte-order mark is removed, text that is valid UTF-8 is kept as it is. Otherwise
  // every byte is read as Windows-1252, so a single invalid byte changes how the whole file is
  // read.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (DecodeUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

TContactReadResult ReadVCards(std::string_view bytes) {
  TContactReadResult result;
  TProblems problems(result.Problems);
  if (bytes.size() > kMaxContactFileBytes) {
    problems.Add(1, "the file is larger than 16 MiB; nothing is read");
    return result;
  }
  const std::vector<TLogicalLine> lines = LogicalLines(ContactTextToUtf8(bytes));
  bool inCard = false;
  TCard card;
  for (const TLogicalLine& line : lines) {
    // Checked before each logical line, so this message needs at least one more line after the
    // limit is reached.
    if (result.Contacts.size() >= kMaxContacts) {
      problems.Add(line.line, "more than 100000 contacts; the rest of the file is not read");
      return result;
    }
    if (line.tooLong) {
      problems.Add(line.line, "line longer than 64 KiB; ignored");
      continue;
    }
    const std::string text = Trim(line.text);
    if (text.empty()) continue;
    // `upper` holds the lower-cased line; BEGIN and END are matched against the whole trimmed line
    // in any case.
    const std::string upper = Lower(text);
    if (upper == "begin:vcard") {
      // The open card is dropped without FinishCard.
      if (inCard) problems.Add(card.line, "card not ended with END:VCARD before the next BEGIN:VCARD; skipped");
      card = TCard{};
      card.line = line.line;
      inCard = true;
      continue;
    }
    if (upper == "end:vcard") {
      if (!inCard) {
        problems.Add(line.line, "END:VCARD without BEGIN:VCARD");
        continue;
      }
      FinishCard(card, result, problems);
      inCard = false;
      continue;
    }
    if (!inCard) {
      problems.Add(line.line, "text outside BEGIN:VCARD ... END:VCARD");
      continue;
    }
    TProperty property;
    // The untrimmed text is parsed, so blanks around the property name are trimmed inside
    // ParseProperty.
    if (!ParseProperty(line.text, property)) {
      problems.Add(line.line, "line without ':' (not a vCard property)");
      continue;
    }
    AddCardProperty(card, property);
  }
  // A card still open at the end is reported and then finished like a closed one.
  if (inCard) {
    problems.Add(card.line, "card not ended with END:VCARD at the end of the file");
    FinishCard(card, result, problems);
  }
  return result;
}

namespace {

void ReadCsvInto(std::string_view bytes, TContactReadResult& result, TProblems& problems) {
  if (bytes.size() > kMaxContactFileBytes) {
    problems.Add(1, "the file is larger than 16 MiB; nothing is read");
    return;
  }
  const std::string text = ContactTextToUtf8(bytes);
  const std::vector<TCsvRecord> records = CsvRecords(text, GuessSeparator(text), problems);
  size_t k = 0;
  const auto blankRecord = [](const TCsvRecord& r) {
    return std::all_of(r.fields.begin(), r.fields.end(), [](const std::string& f) { return Trim(f).empty(); });
  };
  while (k < records.size() && blankRecord(records[k])) ++k;
  // An empty or all-blank file gives no contacts and no problem.
  if (k == records.size()) return;
  const TCsvColumns columns = FindColumns(records[k].fields);
  if (!columns.Any()) {
    problems.Add(records[k].line, "the header row names no name, phone or fax column");
    return;
  }
  for (++k; k < records.size(); ++k) {
    const TCsvRecord& r = records[k];
    if (blankRecord(r)) continue;
    if (result.Contacts.size() >= kMaxContacts) {
      problems.Add(r.line, "more than 100000 contacts; the rest of the file is not read");
      break;
    }
    TContact contact;
    // The name comes from a name column, then first, middle and last joined, then company.
    contact.Name = FirstOf(r, columns.name);
    if (contact.Name.empty())
      contact.Name = JoinNonEmpty({FirstOf(r, columns.first), FirstOf(r, columns.middle), FirstOf(r, columns.last)});
    if (contact.Name.empty()) contact.Name = FirstOf(r, columns.company);
    // The number comes from a fax column, then a typed pair whose type cell contains "fax", then a
    // plain phone column, then the first typed value of any type.
    contact.Number = FirstOf(r, columns.fax);
    for (const auto& typed : columns.typedPhones) {
      if (!contact.Number.empty()) break;
      if (Lower(Field(r, typed.first)).find("fax") != std::string::npos) contact.Number = Field(r, typed.second);
    }
    if (contact.Number.empty()) contact.Number = FirstOf(r, columns.phone);
    if (contact.Number.empty() && !columns.typedPhones.empty()) {
      for (const auto& typed : columns.typedPhones)
        if (contact.Number.empty()) contact.Number = Field(r, typed.second);
    }
    // Google writes several numbers in one cell as "a ::: b": the first one.
    if (const size_t multi = contact.Number.find(" ::: "); multi != std::string::npos)
      contact.Number = Trim(contact.Number.substr(0, multi));
    // A number without a name is kept with an empty name.
    if (contact.Name.empty() && contact.Number.empty()) {
      problems.Add(r.line, "row without a name or a telephone number; skipped");
    } else if (contact.Number.empty()) {
      problems.Add(r.line, Quoted(contact.Name) + " has no telephone number; skipped");
    } else {
      result.Contacts.push_back(std::move(contact));
    }
  }
}

}  // namespace

TContactReadResult ReadCsvContacts(std::string_view bytes) {
  TContactReadResult result;
  TProblems problems(result.Problems);
  ReadCsvInto(bytes, result, problems);
  // Problems found while splitting records are added before the row problems, so sorting restores
  // file order.
  problems.SortByLine();
  return result;
}

TContactReadResult ReadContacts(std::string_view bytes, TContactFormat format) {
  // Any format other than cfVCard is read as CSV.
  return format == TContactFormat::cfVCard ? ReadVCards(bytes) : ReadCsvContacts(bytes);
}

TContactFormat GuessContactFormat(std::string_view fileName, std::string_view bytes) {
  const std::string name = Lower(fileName);
  const auto endsWith = [&](std::string_view suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // The file extension decides first, in any case; for example, "list.VCF" is read as vCard.
  if (endsWith(".vcf") || endsWith(".vcard")) return TContactFormat::cfVCard;
  if (endsWith(".csv")) return TContactFormat::cfCsv;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  while (!bytes.empty() && std::isspace(static_cast<unsigned char>(bytes.front()))) bytes.remove_prefix(1);
  // Without a known extension, content starting with BEGIN:VCARD, after any byte-order mark and
  // white space, is vCard; anything else is CSV.
  return StartsWithNoCase(bytes, "begin:vcard") ? TContactFormat::cfVCard : TContactFormat::cfCsv;
}

namespace {

std::string EscapeVCard(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    // CR and LF each become "\n", so CR LF gives two of them.
    if (c == '\r' || c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Folds a content line at 75 bytes without splitting a UTF-8 sequence.
void AppendFolded(std::string& out, const std::string& line) {
  size_t start = 0;
  size_t limit = 75;
  while (line.size() - start > limit) {
    size_t cut = start + limit;
    while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line, start, cut - start);
    out += "\r\n ";
    start = cut;
    // Continuation lines hold 74 bytes after their blank, so each physical line is at most 75
    // bytes.
    limit = 74;  // the leading blank counts
  }
  out.append(line, start, std::string::npos);
  out += "\r\n";
}

std::string CsvField(const std::string& s) {
  // Only comma, quote, CR or LF cause quoting, with quotes doubled inside. The header's comma
  // makes GuessSeparator pick ',' when the file is read back.
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string WriteVCards(const std::vector<TContact>& contacts) {
  std::string out;
  for (const TContact& c : contacts) {
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    AppendFolded(out, "FN:" + EscapeVCard(c.Name));
    // The whole name goes into the family component, escaped so that its ';' cannot split
    // components; on reading, FN takes precedence anyway.
    AppendFolded(out, "N:" + EscapeVCard(c.Name) + ";;;;");
    AppendFolded(out, "TEL;TYPE=fax:" + EscapeVCard(c.Number));
    out += "END:VCARD\r\n";
  }
  return out;
}

std::string WriteCsvContacts(const std::vector<TContact>& contacts) {
  // The byte-order mark is followed by a header whose titles match FindColumns' name and fax
  // categories.
  std::string out = "\xEF\xBB\xBFName,Fax Number\r\n";
  for (const TContact& c : contacts) out += CsvField(c.Name) + "," + CsvField(c.Number) + "\r\n";
  return out;
}

std::string CutToWidth(std::string_view text, size_t width) {
  const std::string trimmed = Trim(text);
  size_t chars = 0;
  size_t i = 0;
  while (i < trimmed.size() && chars < width) {
    const size_t n = Utf8SequenceLength(trimmed, i);
    // An invalid byte counts as one character. For example, "  Müller  " cut to width 3 gives
    // "Mül", which is 4 bytes; width 0 gives an empty string.
    i += n ? n : 1;
    ++chars;
  }
  return Trim(std::string_view(trimmed).substr(0, i));
}

TImportPlan PlanImport(const std::vector<TContact>& existing, const std::vector<TContact>& incoming) {
  TImportPlan plan;
  std::set<std::string> seen;
  const auto key = [](const TContact& c) {
    // The key is the name, lowered for ASCII letters only, then byte 0x1F, then the number, both
    // cut as stored. Existing entries are cut the same way, so longer stored values still compare
    // equal.
    return Lower(CutToWidth(c.Name, kPhoneNameWidth)) + '\x1f' + CutToWidth(c.Number, kPhoneNumberWidth);
  };
  for (const TContact& c : existing) seen.insert(key(c));
  for (const TContact& c : incoming) {
    TContact cut{CutToWidth(c.Name, kPhoneNameWidth), CutToWidth(c.Number, kPhoneNumberWidth)};
    // Entries that are empty after cutting are skipped without being counted.
    if (cut.Name.empty() && cut.Number.empty()) continue;
    // Added keys join the set, so a repeat within `incoming` also counts as a duplicate.
    if (!seen.insert(key(cut)).second) {
      ++plan.Duplicates;
      continue;
    }
    plan.ToAdd.push_back(std::move(cut));
  }
  return plan;
}

}  // namespace orv
