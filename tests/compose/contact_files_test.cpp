// Phone book import and export: vCard as common address books write it,
// CSV with headers, quotes, separators and both text encodings, hostile
// input, duplicates, and what the writers write reading back the same.
#include "compose/contact_files.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using Contacts = std::vector<TContact>;
using Problems = std::vector<TContactProblem>;

// One reader input, with the contacts and the problems (line and text) expected from it.
struct Case {
  const char* what;
  std::string input;
  Contacts contacts;
  Problems problems;
};

// The size is asserted before the loop, so a short list is never indexed. The assertion ends only
// this helper, and the test goes on to the next case.
void Check(const Case& c, const TContactReadResult& r) {
  EXPECT_EQ(r.Contacts, c.contacts) << c.what;
  ASSERT_EQ(r.Problems.size(), c.problems.size()) << c.what;
  for (size_t i = 0; i < c.problems.size(); ++i) {
    EXPECT_EQ(r.Problems[i].Line, c.problems[i].Line) << c.what << ": " << r.Problems[i].Text;
    EXPECT_EQ(r.Problems[i].Text, c.problems[i].Text) << c.what;
  }
}

// Covers cards as address books write them: groups, versions 2.1 to 4.0, folding, quoted-printable
// and escapes. A fax-typed number wins over others, and without one the preferred number is taken.
// The name comes from FN, or else from N in reading order, or else from ORG. Bad lines are
// numbered by the first line of the card or the line that was read.
TEST(VCard, CardsAsAddressBooksWriteThem) {
  const Case cases[] = {
      {"macOS Contacts, 3.0 with groups and pref",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Example;Ann;;;\r\nFN:Ann Example\r\nORG:Example Ltd;\r\n"
       "item1.TEL;type=WORK;type=VOICE;type=pref:+1 555 0100\r\nitem2.TEL;type=WORK;type=FAX:+1 555 0101\r\n"
       "END:VCARD\r\n",
       {{"Ann Example", "+1 555 0101"}},
       {}},
      {"Outlook 2.1, bare FAX parameter, quoted-printable name over two lines",
       "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=utf-8:M\xC3\xBCller;J\xC3\xBCrgen\n"
       "FN;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=\nller\n"
       "TEL;WORK;VOICE:555 0200\nTEL;WORK;FAX:555 0201\nEND:VCARD\n",
       {{"J\xC3\xBCrgen M\xC3\xBCller", "555 0201"}},
       {}},
      {"4.0, quoted TYPE list and tel: URI, folded FN, escapes",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Smith\\, Jones \r\n & Co\r\n"
       "TEL;VALUE=uri;TYPE=\"voice,work\":tel:+1-555-0300\r\n"
       "TEL;VALUE=uri;TYPE=\"fax,work\";PREF=1:tel:+1-555-0301;ext=7\r\nEND:VCARD\r\n",
       {{"Smith, Jones & Co", "+1-555-0301"}},
       {}},
      {"no FN: N in reading order, then ORG; no fax: the preferred TEL",
       "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;Q.;Dr.;Jr.\nTEL:1\nTEL;TYPE=pref:2\nEND:VCARD\n"
       "BEGIN:VCARD\nVERSION:3.0\nORG:Acme Corp;Sales\nTEL;TYPE=work:3\nEND:VCARD\n",
       {{"Dr. John Q. Doe Jr.", "2"}, {"Acme Corp", "3"}},
       {}},
      {"bad lines are reported by number and the import goes on",
       "junk before\nBEGIN:VCARD\nFN:No Number\nEND:VCARD\nBEGIN:VCARD\nno colon here\nFN:Good\nTEL:9\n"
       "END:VCARD\nEND:VCARD\nBEGIN:VCARD\nFN:Cut Off\nTEL:8\n",
       {{"Good", "9"}, {"Cut Off", "8"}},
       {{1, "text outside BEGIN:VCARD ... END:VCARD"},
        {2, "\"No Number\" has no telephone number; skipped"},
        {6, "line without ':' (not a vCard property)"},
        {10, "END:VCARD without BEGIN:VCARD"},
        {11, "card not ended with END:VCARD at the end of the file"}}},
      {"Windows-1252 bytes", "BEGIN:VCARD\nFN:Ren\xE9 \x80uro\nTEL;FAX:1\nEND:VCARD\n",
       {{"Ren\xC3\xA9 \xE2\x82\xACuro", "1"}},
       {}},
  };
  // Every case goes through the vCard reader alone, without format guessing.
  for (const Case& c : cases) Check(c, ReadVCards(c.input));
}

// Outlook and Google headers, quoting with embedded separators and line breaks, semicolon
// separators, a byte-order mark and Windows-1252. With a Google cell holding several numbers, only
// the first is taken. Problem lines count physical lines, so blank rows count too.
TEST(Csv, HeadersQuotesSeparatorsAndEncodings) {
  const Case cases[] = {
      {"Outlook: first and last name, business fax before phone",
       "First Name,Middle Name,Last Name,Company,Business Phone,Business Fax\r\n"
       "Ann,,Example,Example Ltd,555 0100,555 0101\r\n,,,Acme Corp,555 0200,\r\n",
       {{"Ann Example", "555 0101"}, {"Acme Corp", "555 0200"}},
       {}},
      {"quotes with commas, doubled quotes and a line break",
       "Name,Fax Number\n\"Smith, Jones & Co\",\"555 \"\"0300\"\"\"\n\"Two\nLines\",1\nPlain,2\n",
       {{"Smith, Jones & Co", "555 \"0300\""}, {"Two\nLines", "1"}, {"Plain", "2"}},
       {}},
      {"semicolons, UTF-8 byte-order mark", "\xEF\xBB\xBFName;Phone\nZo\xC3\xAB;7\n", {{"Zo\xC3\xAB", "7"}}, {}},
      {"Windows-1252 text", "Name,Fax\nFran\xE7ois,8\n", {{"Fran\xC3\xA7ois", "8"}}, {}},
      {"Google: typed phone pairs, several numbers in one cell",
       "Name,Given Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\n"
       "Ann Example,Ann,Mobile,555 1,Work Fax,555 2 ::: 555 3\nBob,Bob,Home,555 4,,\n",
       {{"Ann Example", "555 2"}, {"Bob", "555 4"}},
       {}},
      {"bad rows by line number, blank rows skipped",
       "Name,Fax\n\nNo Number,\n,\nGood,1\n\"Open,2\nmore\n",
       {{"Good", "1"}},
       {{3, "\"No Number\" has no telephone number; skipped"},
        {6, "a quoted field is not closed; the rest of the file is not read"}}},
      {"a header without usable columns", "Colour,Size\nred,1\n", {}, {{1, "the header row names no name, phone or fax column"}}},
  };
  // Every case goes through the CSV reader alone.
  for (const Case& c : cases) Check(c, ReadCsvContacts(c.input));
}

// Input past kMaxContactFileBytes is refused with a single problem. The problem list is capped:
// 1000 junk lines give 200 listed problems plus one summary (1000 − 200 = 800 further), placed at
// the last line. An over-long logical line is dropped but the card goes on.
TEST(ContactFiles, HostileInputIsBounded) {
  EXPECT_EQ(ReadVCards(std::string(kMaxContactFileBytes + 1, 'x')).Problems.size(), 1u);
  EXPECT_EQ(ReadCsvContacts(std::string(kMaxContactFileBytes + 1, 'x')).Problems.size(), 1u);
  // Many bad lines: the list is capped and says how many more there were.
  std::string junk;
  for (int i = 0; i < 1000; ++i) junk += "junk\n";
  const TContactReadResult r = ReadVCards(junk);
  ASSERT_EQ(r.Problems.size(), 201u);
  EXPECT_EQ(r.Problems.back().Text, "800 further problems not listed");
  EXPECT_EQ(r.Problems.back().Line, 1000);
  // A logical line past 64 KiB is refused, not kept.
  const std::string longLine = "BEGIN:VCARD\nFN:" + std::string(kMaxLogicalLineBytes + 10, 'a') + "\nTEL:1\nEND:VCARD\n";
  const TContactReadResult l = ReadVCards(longLine);
  ASSERT_EQ(l.Problems.size(), 1u);
  EXPECT_EQ(l.Problems[0].Text, "line longer than 64 KiB; ignored");
  EXPECT_EQ(l.Contacts, (Contacts{{"", "1"}})) << "a number without a name is kept";
  // Bytes of every value, lone quotes and separators do not upset the readers.
  std::string bytes;
  // Every byte value from 0 to 255. No result is checked; the readers only have to return.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  ReadVCards(bytes);
  ReadCsvContacts("\"" + bytes);
  ReadCsvContacts("Name,Fax\n" + bytes);
}

// A duplicate means the same name in any case and the same number, whether it is already in the
// book or earlier in the file. An entry with neither name nor number is dropped without being
// counted. The other entries are cut to 35 name and 25 number characters.
TEST(ContactFiles, PlanImportSkipsDuplicatesAndCutsToTheFields) {
  const Contacts existing = {{"Ann Example", "555 0100"}};
  const Contacts incoming = {{"ANN EXAMPLE", "555 0100"},  // same name (any case) and number
                             {"Ann Example", "555 0199"},  // another number: new
                             {std::string(40, 'n'), std::string(30, '1')},
                             {std::string(40, 'n'), std::string(30, '1')},  // twice in the file
                             {"", ""}};
  const TImportPlan plan = PlanImport(existing, incoming);
  // "ANN EXAMPLE" matching the book, plus the second 40-'n' entry, make 2.
  EXPECT_EQ(plan.Duplicates, 2);
  EXPECT_EQ(plan.ToAdd, (Contacts{{"Ann Example", "555 0199"}, {std::string(35, 'n'), std::string(25, '1')}}));
  // Outer spaces are trimmed and the width counts characters, so three two-byte characters cut to
  // 2 keep 4 bytes.
  EXPECT_EQ(CutToWidth("  \xC3\xBC\xC3\xBC\xC3\xBC  ", 2), "\xC3\xBC\xC3\xBC") << "characters, not bytes";
}

// Writing and reading back must give the same contacts in both formats. The first contact's
// separators and quotes must survive quoting. The long third name must survive vCard folding,
// which splits it across lines.
TEST(ContactFiles, WrittenFilesReadBackTheSame) {
  const Contacts contacts = {{"Smith, Jones; \"Co\"", "555 0100"},
                             {"J\xC3\xBCrgen", ""},
                             {std::string(30, 'x') + " \xE2\x82\xAC " + std::string(40, 'y'), "+1 (555) 0101"}};
  const std::string vcf = WriteVCards(contacts);
  EXPECT_EQ(vcf.find("\r\n") != std::string::npos, true);
  // Each physical line between CRLFs must be at most 75 bytes long.
  for (size_t start = 0, end; (end = vcf.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 75u) << "folded at 75 bytes";
  const TContactReadResult v = ReadVCards(vcf);
  // The entry without a number is written but, having none, not read back.
  EXPECT_EQ(v.Contacts, (Contacts{contacts[0], contacts[2]}));
  const TContactReadResult c = ReadCsvContacts(WriteCsvContacts(contacts));
  EXPECT_EQ(c.Contacts, (Contacts{contacts[0], contacts[2]}));
  // The extension is matched in any case. Otherwise the content decides, even after a byte-order
  // mark and a space, with "begin:vcard" in lower case.
  EXPECT_EQ(GuessContactFormat("x.VCF", ""), TContactFormat::cfVCard);
  EXPECT_EQ(GuessContactFormat("x.txt", "\xEF\xBB\xBF begin:vcard"), TContactFormat::cfVCard);
  EXPECT_EQ(GuessContactFormat("x.txt", "Name,Fax"), TContactFormat::cfCsv);
}

}  // namespace
}  // namespace orv
