// orvfax table info | dump: a table's structure and tags, or its rows as CSV
// in record order or in a tag's order.
#include <cstdio>
#include <iostream>

#include "arguments.h"
#include "command.h"
#include "tables/engine_switches.h"
#include "tables/table.h"
#include "tables/table_error.h"

namespace orv::cli {
namespace {

const char* kUsage =
    "Usage: orvfax table info FILE.DBF\n"
    "       orvfax table dump FILE.DBF [--tag NAME] [--deleted]\n\n"
    "info lists the fields, the record count and the tags of the table's index\n"
    "with their keys, FOR conditions and directions.\n"
    "dump writes the rows as CSV (a header line of field names first), in\n"
    "record order or in the order of tag NAME. Memo fields are written as\n"
    "their text, dates as YYYY-MM-DD. Deleted rows are left out unless\n"
    "--deleted is given; then a first column DELETED marks them with \"*\".\n"
    "The table is opened exclusively, so it must not be open in the program.";

// Known version bytes come with a description; any other byte is printed as two upper-case hex
// digits, so 7 gives "0x07".
std::string VersionText(uint8_t version) {
  switch (version) {
    case 0x03: return "0x03 (FoxBASE+/dBASE III, no memo)";
    case 0xF5: return "0xF5 (FoxPro 2.x with FPT memo)";
    case 0x30: return "0x30 (Visual FoxPro)";
    case 0x83: return "0x83 (dBASE III with memo)";
    default: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%02X", version);
      return buf;
    }
  }
}

// Prints only header data, the record count and the tag list; no rows are read.
int Info(tables::Table& table) {
  const auto& h = table.Header();
  std::cout << "Table:   " << table.Path() << "\n"
            << "Version: " << VersionText(h.version) << "\n"
            << "Records: " << table.RecCount() << "\n"
            << "Fields:  " << h.fields.size() << " (record length " << h.recordLength << ")\n";
  for (const auto& f : h.fields) {
    char line[80];
    // Fixed columns: the name padded to 10, the type letter, the length in 4 and the decimals in
    // 2, then the type's name. The 80-byte buffer cuts longer lines short.
    std::snprintf(line, sizeof line, "  %-10s %c %4d %2d  %s\n", f.name.c_str(), f.type, f.length, f.decimals,
                  tables::FieldTypeName(f.type).c_str());
    std::cout << line;
  }
  const auto tags = table.Tags();
  // Without tags the index path is not printed and the function ends here.
  if (tags.empty()) {
    std::cout << "Tags:    none\n";
    return 0;
  }
  std::cout << "Index:   " << table.IndexPath() << "\n"
            << "Tags:    " << tags.size() << "\n";
  for (const auto& t : tags) {
    std::cout << "  " << t.name << "  key \"" << t.keyExpression << "\"";
    if (!t.forExpression.empty()) std::cout << "  for \"" << t.forExpression << "\"";
    std::cout << "  " << (t.descending ? "descending" : "ascending") << "\n";
  }
  return 0;
}

// Quotes the text only when it holds a comma, quote, CR or LF, doubling each inner quote. So say
// "hi" becomes "say ""hi""", a,b becomes "a,b", and other text is returned unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string DumpText(tables::Table& table, const tables::FieldDef& field) {
  switch (field.type) {
    case 'D': {
      const std::string d = table.GetString(field.name);
      // The eight stored characters are split 4-2-2 with hyphens. An all-blank date, or a value of
      // any other length, gives an empty cell.
      return d.size() == 8 && d != "        " ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) : "";
    }
    case 'M':
      try {
        return table.GetMemo(field.name);
      } catch (const tables::TableError& e) {
        return std::string("<") + e.what() + ">";
      }
    default: return table.GetString(field.name);
  }
}

int Dump(tables::Table& table, const TArguments& a) {
  const bool withDeleted = a.Has("deleted");
  // The engine-wide switch is set before SetOrder and GoTop, so the walk below already hides or
  // shows deleted rows as --deleted asks.
  tables::Switches().deleted = !withDeleted;
  if (auto tag = a.Value("tag")) {
    if (!table.SetOrder(*tag)) return Fail("table has no tag \"" + *tag + "\"");
  }
  std::string header = withDeleted ? "DELETED" : "";
  // Field names are joined with commas; with --deleted the DELETED column comes first.
  for (const auto& f : table.Fields()) header += (header.empty() ? "" : ",") + f.name;
  std::cout << header << "\n";
  // Rows come in the order of the tag when --tag was given, otherwise in record order.
  for (table.GoTop(); !table.Eof(); table.Skip()) {
    // With --deleted each line starts with "*" or nothing and first is false, so a comma follows
    // even an empty mark. A deleted row reads "*,A,B" and a live one ",A,B"; without --deleted the
    // line starts at the first field.
    std::string line = withDeleted ? (table.Deleted() ? "*" : "") : "";
    bool first = !withDeleted;
    for (const auto& f : table.Fields()) {
      if (!first) line += ',';
      first = false;
      line += CsvField(DumpText(table, f));
    }
    std::cout << line << "\n";
  }
  return 0;
}

int TableCommand(const std::vector<std::string>& args) {
  TArguments a({"deleted"}, {"tag"});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  const auto& p = a.Positionals();
  // Exactly two positionals are needed: the subcommand and the file.
  if (p.size() != 2 || (p[0] != "info" && p[0] != "dump"))
    return Fail("table needs \"info\" or \"dump\" and one DBF file (see --help)");
  // The dump-only options are refused for info rather than ignored.
  if (p[0] == "info" && (a.Has("tag") || a.Has("deleted"))) return Fail("--tag and --deleted belong to dump");
  // Messages from the table engine go to standard error with the same prefix as Fail.
  tables::SetTableLog([](const std::string& text) { std::cerr << "orvfax: " << text << "\n"; });
  auto table = tables::Table::Open(p[1]);
  return p[0] == "info" ? Info(*table) : Dump(*table, a);
}

const OrvfaxCommandRegistrar kTable({"table", "Show a table's fields and tags, or dump its rows as CSV", kUsage,
                                     TableCommand});

}  // namespace
}  // namespace orv::cli
