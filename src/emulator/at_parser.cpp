/*
 * Turns the text after AT into a list of TAtCommand records, and offers two helpers for the values
 * of extended commands. ParseAtLine first normalises the whole line, then walks it with a single
 * position, choosing the command form from the character found there: ';' is skipped, '+' or '#'
 * starts an extended command, D takes the rest of the line, S needs a register number, and other
 * letters or an '&' or '\' prefix take an optional number. SplitArgs and Unquote then work on an
 * extended command's arg once the line is parsed.
 */
#include "emulator/at_parser.h"

#include <cctype>

namespace orv::emu {
namespace {

// The line without spaces outside quotes, letters upper-cased outside quotes.
std::string Normalise(std::string_view body) {
  // The quote test runs before the space test, so the quote characters themselves are kept, and
  // text between quotes keeps its spaces and case: d "a b" becomes D"a b".
  std::string out;
  bool quoted = false;
  for (const char c : body) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t')) continue;
    out += quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Returns the index of the first non-digit at or after pos, which equals pos when no digit is
// there.
size_t Digits(const std::string& s, size_t pos) {
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}

}  // namespace

bool ParseAtLine(std::string_view body, std::vector<TAtCommand>& commands) {
  // The dial string keeps its own spelling.
  const std::string line = Normalise(body);
  size_t pos = 0;
  while (pos < line.size()) {
    TAtCommand cmd;
    const char c = line[pos];
    if (c == ';') {
      ++pos;
      continue;
    }
    if (c == '+' || c == '#') {
      // A name runs over letters, digits and dots, so a lone '+' or '#' fails the line.
      size_t end = pos + 1;
      while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '.'))
        ++end;
      if (end == pos + 1) return false;
      cmd.name = line.substr(pos, end - pos);
      pos = end;
      if (pos < line.size() && line[pos] == '?') {
        cmd.op = TAtOp::Query;
        ++pos;
      } else if (pos < line.size() && line[pos] == '=') {
        ++pos;
        if (pos < line.size() && line[pos] == '?') {
          cmd.op = TAtOp::Test;
          ++pos;
        } else {
          cmd.op = TAtOp::Set;
          // A set value runs to the next ';' outside quotes, so +FLI="A;B";E gives the arg "A;B"
          // (quotes kept) and then E; an unclosed quote fails the whole line.
          bool quoted = false;
          const size_t start = pos;
          while (pos < line.size() && (quoted || line[pos] != ';')) {
            if (line[pos] == '"') quoted = !quoted;
            ++pos;
          }
          if (quoted) return false;
          cmd.arg = line.substr(start, pos - start);
        }
      }
      // After the name, query or test form only ';' or the end may follow, so +FCLASS?E fails
      // while +FCLASS?;E parses.
      if (pos < line.size() && line[pos] != ';') return false;
    } else if (c == 'D') {
      cmd.name = "D";
      // D swallows everything after it, ';' included, so nothing after D on the line is run as a
      // command.
      cmd.arg = line.substr(pos + 1);
      pos = line.size();
    } else if (c == 'S') {
      const size_t end = Digits(line, pos + 1);
      if (end == pos + 1) return false;
      cmd.name = "S";
      // All digits are consumed, but only the first six go to stoi, so a long number cannot
      // overflow int: S1234567? gives reg 123456.
      cmd.reg = std::stoi(line.substr(pos + 1, std::min<size_t>(end - pos - 1, 6)));
      pos = end;
      if (pos < line.size() && line[pos] == '?') {
        cmd.op = TAtOp::Query;
        ++pos;
      } else if (pos < line.size() && line[pos] == '=') {
        cmd.op = TAtOp::Set;
        const size_t vend = Digits(line, pos + 1);
        cmd.arg = line.substr(pos + 1, vend - pos - 1);
        pos = vend;
      } else {
        // An S command with neither '?' nor '=' after its number fails the line.
        return false;
      }
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '&' || c == '\\') {
      size_t end = pos + 1;
      if (c == '&' || c == '\\') {
        // '&' and '\' need a letter after them, and the name then has two characters, as in &F.
        if (end >= line.size() || !std::isalpha(static_cast<unsigned char>(line[end]))) return false;
        ++end;
      }
      cmd.name = line.substr(pos, end - pos);
      pos = end;
      const size_t nend = Digits(line, pos);
      // The arg keeps at most six digits; further digits are skipped. With no digits the arg is
      // empty, as in E for E0.
      cmd.arg = line.substr(pos, std::min<size_t>(nend - pos, 6));
      pos = nend;
      if (pos < line.size() && line[pos] == '?') {
        cmd.op = TAtOp::Query;
        ++pos;
      }
    } else {
      return false;
    }
    commands.push_back(std::move(cmd));
  }
  return true;
}

// Commas inside quotes do not split, and the result always has at least one field: "" gives one
// empty field, and a,,b gives three.
std::vector<std::string> SplitArgs(std::string_view arg) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (const char c : arg) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

std::string Unquote(std::string_view text) {
  // Quotes are removed only when the text both starts and ends with one; a lone '"' comes back
  // unchanged.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

}  // namespace orv::emu
