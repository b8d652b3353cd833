// The program's four tables in the program folder: first start, the tags
// created at open and by Rebuild Indexes, soft delete until the pack, the
// calculated fields, closing and reopening.
#include "core/fax_tables.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../core/temp_home.h"
#include "core/program_folder.h"
#include "tables/engine_switches.h"

namespace orv {
namespace {

using tables::JulianFromYmd;

// Names in the order Tags() lists them.
std::vector<std::string> TagNames(TTableEngine& engine) {
  std::vector<std::string> names;
  for (const auto& t : engine.Data()->Tags()) names.push_back(t.name);
  return names;
}

// Appends and posts one outgoing fax; RECIPIENT follows the subject so rows stay distinguishable.
void AddFax(TTableEngine& engine, const std::string& subject, int32_t date, const std::string& time, bool sent) {
  auto* t = engine.Data();
  t->Append();
  t->SetString("SUBJECT", subject);
  t->SetDate("DATESENT", date);
  t->SetString("TIMESENT", time);
  t->SetLogical("SENT", sent);
  t->SetString("RECIPIENT", "to " + subject);
  t->Post();
}

// Walks from GoTop in the current order, so rows the filter or the deleted switch hide are left
// out.
std::vector<std::string> SubjectsInOrder(TTableEngine& engine) {
  std::vector<std::string> subjects;
  auto* t = engine.Data();
  for (t->GoTop(); !t->Eof(); t->Skip()) subjects.push_back(t->GetString("SUBJECT"));
  return subjects;
}

// home is declared before tables, so it is constructed first and destroyed last; TearDown restores
// default engine switches so one test's settings do not reach the next.
class FaxTables : public ::testing::Test {
 protected:
  void TearDown() override { tables::Switches() = tables::EngineSwitches{}; }
  testing::TempHome home;
  TFaxLogTables tables;
  bool Exists(const char* name) { return std::filesystem::exists(home.File(name)); }
};

TEST_F(FaxTables, FirstStartCreatesBothLogsWithOneTagEach) {
  // An empty answer from CheckTableEngine means no problem was reported.
  EXPECT_EQ(CheckTableEngine(), "");
  ASSERT_TRUE(tables.OpenFaxDBF());
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  // The received log gets no memo file, and opening the logs creates neither the cover nor the
  // phone table.
  for (const char* f : {"ORV.DBF", "ORV.FPT", "ORV.CDX", "ORVREC.DBF", "ORVREC.CDX"}) EXPECT_TRUE(Exists(f)) << f;
  EXPECT_FALSE(Exists("ORVCOV.DBF"));
  EXPECT_FALSE(Exists("ORVPB.DBF"));
  const auto faxTags = tables.FaxEngine.Data()->Tags();
  // A freshly made log carries only its first tag; DATEND, SUBJECT and the rest come from
  // RebuildIndexes.
  ASSERT_EQ(faxTags.size(), 1u);
  EXPECT_EQ(faxTags[0].name, "DATESENT");
  EXPECT_EQ(faxTags[0].keyExpression, "DTOS(DATESENT)+TIMESENT");
  EXPECT_EQ(faxTags[0].forExpression, ".not. deleted()");
  EXPECT_TRUE(faxTags[0].descending);
  EXPECT_EQ(TagNames(tables.RecEngine), std::vector<std::string>{"DATETIME"});
  EXPECT_TRUE(tables.RecEngine.Data()->Tags()[0].descending);
  // The outgoing log opens filtered to undeleted rows, with the deleted switch on.
  EXPECT_EQ(tables.FaxEngine.Filter(), ".not. deleted()");
  EXPECT_TRUE(tables.EngineEnv.Deleted());
  EXPECT_EQ(tables.FaxEngine.Alias(), "ORV");
  EXPECT_EQ(tables.RecEngine.Alias(), "ORVREC");

  const auto& fields = tables.FaxEngine.Data()->Fields();
  // Field indexes are zero-based: [7] is the eighth field.
  ASSERT_EQ(fields.size(), 10u);
  EXPECT_EQ(fields[7].name, "LASTRESULT");
  EXPECT_EQ(fields[7].length, 100);
  EXPECT_EQ(fields[9].type, 'M');
  EXPECT_EQ(tables.RecEngine.Data()->Fields()[2].name, "FROM");

  // A second open of a log is refused: the tables are opened exclusively.
  TTableEngine other;
  EXPECT_FALSE(other.Use(ProgramFolder() + kFaxTableName));
  EXPECT_NE(other.LastError().find("in use"), std::string::npos);
}

TEST_F(FaxTables, OutgoingDatesentTagHasTwoKeys) {
  ASSERT_TRUE(tables.OpenFaxDBF());
  const int32_t day = JulianFromYmd(2024, 3, 16);
  AddFax(tables.FaxEngine, "late", day, "17:00", true);
  AddFax(tables.FaxEngine, "early", day, "08:00", true);
  AddFax(tables.FaxEngine, "day before", day - 1, "23:00", true);
  AddFax(tables.FaxEngine, "unsent", 0, "", false);
  ASSERT_TRUE(tables.FaxEngine.SelectOrder("DATESENT"));
  // Created at open: date and time, descending; the empty key last.
  EXPECT_EQ(SubjectsInOrder(tables.FaxEngine),
            (std::vector<std::string>{"late", "early", "day before", "unsent"}));
  // The received log's open result is not checked; the rebuild changes DATESENT's key to the date
  // alone and leaves tag 1 selected.
  tables.OpenRecFaxDBF();
  tables.RebuildIndexes(nullptr);
  EXPECT_EQ(tables.FaxEngine.Data()->Tags()[0].keyExpression, "datesent");
  EXPECT_EQ(tables.FaxEngine.IndexOrd(), 1);
  // Rebuilt: date only, so rows of one day come in descending record order.
  EXPECT_EQ(SubjectsInOrder(tables.FaxEngine),
            (std::vector<std::string>{"early", "late", "day before", "unsent"}));
  // DATEND, added by the rebuild, walks ascending, so the blank-dated row comes first.
  ASSERT_TRUE(tables.FaxEngine.SelectOrder("DATEND"));
  EXPECT_EQ(SubjectsInOrder(tables.FaxEngine),
            (std::vector<std::string>{"unsent", "day before", "early", "late"}));
}

TEST_F(FaxTables, DeletedRowHiddenButPresentUntilRebuild) {
  ASSERT_TRUE(tables.OpenFaxDBF());
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  for (int i = 0; i < 5; ++i) AddFax(tables.FaxEngine, "fax " + std::to_string(i), JulianFromYmd(2024, 1, 1 + i), "10:00", true);
  // Record 3 is "fax 2" because subjects count from 0.
  ASSERT_TRUE(tables.FaxEngine.Go(3));
  ASSERT_TRUE(tables.FaxEngine.Delete());
  EXPECT_TRUE(tables.FaxEngine.Deleted());
  EXPECT_EQ(tables.FaxTableCalcFields().ISDELETED, "Yes");
  // Order 0 is record order and 1 the first tag; both must skip the deleted row.
  for (int order : {0, 1}) {
    tables.FaxEngine.Data()->SetOrder(order);
    const auto subjects = SubjectsInOrder(tables.FaxEngine);
    EXPECT_EQ(subjects.size(), 4u);
    EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "fax 2"), 0);
  }
  // RecCount still counts the deleted row and QueryRecCount does not; closing and reopening keeps
  // it, and only the rebuild removes it.
  EXPECT_EQ(tables.FaxEngine.RecCount(), 5u);
  EXPECT_EQ(tables.FaxEngine.QueryRecCount(), 4u);
  ASSERT_TRUE(tables.FaxTableCloseAndOpen());
  EXPECT_EQ(tables.FaxEngine.RecCount(), 5u);
  tables.RebuildIndexes(nullptr);
  EXPECT_EQ(tables.FaxEngine.RecCount(), 4u);
  EXPECT_EQ(tables.FaxEngine.QueryRecCount(), 4u);
}

TEST_F(FaxTables, RebuildReportsEachStepAndAddsDatend) {
  ASSERT_TRUE(tables.OpenFaxDBF());
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  // TagArea 0 means the tag does not exist yet.
  EXPECT_EQ(tables.FaxEngine.TagArea("DATEND"), 0);
  std::vector<std::string> steps;
  tables.RebuildIndexes([&](const std::string& text) { steps.push_back(text); });
  // Each of the four tables reports a remove step, then a rebuild step, in this order.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "Removing FAX file records marked for deletion", "Rebuilding FAX file indexes",
                       "Removing Received FAX records marked for deletion", "Rebuilding Received FAX indexes",
                       "Removing PHONE file records marked for deletion", "Rebuilding PHONE file indexes",
                       "Removing COVER file records marked for deletion", "Rebuilding COVER file indexes"}));
  EXPECT_EQ(TagNames(tables.FaxEngine), (std::vector<std::string>{"DATESENT", "DATEND", "SUBJECT", "RECIPIENT"}));
  EXPECT_EQ(TagNames(tables.RecEngine), (std::vector<std::string>{"DATETIME", "DATEND", "FROM"}));
  EXPECT_GT(tables.FaxEngine.TagArea("DATEND"), 0);
  EXPECT_GT(tables.RecEngine.TagArea("DATEND"), 0);
  // After the rebuild each log is back on its first tag.
  EXPECT_EQ(tables.FaxEngine.Data()->OrderName(), "DATESENT");
  EXPECT_EQ(tables.RecEngine.Data()->OrderName(), "DATETIME");
  for (const auto& t : tables.FaxEngine.Data()->Tags()) EXPECT_EQ(t.forExpression, ".not. deleted()");
  EXPECT_TRUE(tables.RecEngine.Data()->Tags()[2].descending);  // FROM
  // Phone book and cover templates were opened, rebuilt and closed.
  EXPECT_TRUE(Exists("ORVPB.CDX"));
  EXPECT_TRUE(Exists("ORVCOV.CDX"));
  EXPECT_FALSE(tables.PhoneEngine.Active());
  EXPECT_FALSE(tables.CoverEngine.Active());
  // The rebuilt index set survives a restart.
  ASSERT_TRUE(tables.OpenFaxDBF());
  EXPECT_GT(tables.FaxEngine.TagArea("DATEND"), 0);
  EXPECT_EQ(tables.FaxEngine.IndexOrd(), 0) << "opening with an existing CDX selects no tag";
}

// Both logs are closed before their index files are removed and reopened. Each index is then
// recreated with only the first tag and its original date-and-time key, so DATEND is gone.
TEST_F(FaxTables, IndexDeletedByHandIsRecreatedWithItsFirstTag) {
  ASSERT_TRUE(tables.OpenFaxDBF());
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  tables.RebuildIndexes(nullptr);
  tables.FaxEngine.Close();
  tables.RecEngine.Close();
  std::filesystem::remove(IndexFileName(kFaxTableName));
  std::filesystem::remove(IndexFileName(kRecTableName));
  ASSERT_TRUE(tables.OpenFaxDBF());
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  EXPECT_EQ(TagNames(tables.FaxEngine), std::vector<std::string>{"DATESENT"});
  EXPECT_EQ(tables.FaxEngine.Data()->Tags()[0].keyExpression, "DTOS(DATESENT)+TIMESENT");
  EXPECT_EQ(TagNames(tables.RecEngine), std::vector<std::string>{"DATETIME"});
  EXPECT_EQ(tables.FaxEngine.TagArea("DATEND"), 0);
}

TEST_F(FaxTables, CalculatedFields) {
  ASSERT_TRUE(tables.OpenFaxDBF());
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  // SentYesNo is padded to three characters, so an unsent fax gives "No " rather than "No".
  AddFax(tables.FaxEngine, "unsent", 0, "", false);
  EXPECT_EQ(tables.FaxTableCalcFields().SentYesNo, "No ");
  EXPECT_EQ(tables.FaxTableCalcFields().SentYesNo.size(), 3u);
  EXPECT_EQ(tables.FaxTableCalcFields().ISDELETED, "No ");
  AddFax(tables.FaxEngine, "sent", JulianFromYmd(2024, 5, 1), "12:00", true);
  EXPECT_EQ(tables.FaxTableCalcFields().SentYesNo, "Yes");
  auto* rec = tables.RecEngine.Data();
  rec->Append();
  rec->SetString("FROM", "+1 555 0100");
  rec->Post();
  EXPECT_EQ(tables.RecTableCalcFields().ISDELETED, "No ");
  // The received log's calculated SentYesNo is empty.
  EXPECT_EQ(tables.RecTableCalcFields().SentYesNo, "");
  // The helpers give the same texts on their own.
  EXPECT_EQ(SentYesNo(false), "No ");
  EXPECT_EQ(IsDeletedText(true), "Yes");
}

TEST_F(FaxTables, CoverAndPhoneOpenInTheirTagOrder) {
  ASSERT_TRUE(tables.OpenCoverDBF());
  ASSERT_TRUE(tables.OpenPhoneDBF(tables.PhoneEngine));
  // Each opens on a named tag, DESCRIPT for covers and NAME for the phone book, so the three names
  // below come back in NAME order.
  EXPECT_EQ(tables.CoverEngine.Data()->OrderName(), "DESCRIPT");
  EXPECT_EQ(tables.PhoneEngine.Data()->OrderName(), "NAME");
  auto* phone = tables.PhoneEngine.Data();
  for (const char* name : {"zed", "Adams", "bell"}) {
    phone->Append();
    phone->SetString("NAME", name);
    phone->Post();
  }
  std::vector<std::string> names;
  for (phone->GoTop(); !phone->Eof(); phone->Skip()) names.push_back(phone->GetString("NAME"));
  EXPECT_EQ(names, (std::vector<std::string>{"Adams", "bell", "zed"}));
  // The cover template's RTF memo round-trips through a file.
  auto* cover = tables.CoverEngine.Data();
  cover->Append();
  cover->SetString("DESCRIPT", "Plain");
  cover->Post();
  home.Write("in.rtf", "{\\rtf1 [RECIPIENT]\\par}");
  // kReplaceFromFile loads the file's bytes into the COVER memo and BlobToFile writes them back,
  // so the round trip is compared byte for byte.
  ASSERT_TRUE(tables.CoverEngine.Replace("COVER", TTableEngine::kReplaceFromFile, home.File("in.rtf")));
  ASSERT_TRUE(tables.CoverEngine.BlobToFile("COVER", home.File("out.rtf")));
  EXPECT_EQ(home.Read("out.rtf"), "{\\rtf1 [RECIPIENT]\\par}");
}

TEST_F(FaxTables, CloseAndOpenReturnsToTheRecord) {
  ASSERT_TRUE(tables.OpenFaxDBF());
  for (int i = 0; i < 4; ++i) {
    std::string subject = "f";  // appended, not "f" + ...: gcc 12 warns falsely on that (-Wrestrict)
    subject += std::to_string(i);
    AddFax(tables.FaxEngine, subject, 0, "", false);
  }
  // Record 3 is made current before the close so the reopen can be seen to return to it.
  tables.FaxEngine.Go(3);
  int frozen = 0, messages = 0;
  tables.OnFreezeDisplay = [&](TTableEngine&, bool f) { frozen += f ? 1 : -1; };
  tables.ProcessMessages = [&] { ++messages; };
  ASSERT_TRUE(tables.FaxTableCloseAndOpen());
  EXPECT_EQ(tables.FaxEngine.RecNo(), 3u);
  // frozen back at 0 means each freeze was matched by an unfreeze; the message pump runs exactly
  // once during the reopen.
  EXPECT_EQ(frozen, 0);
  EXPECT_EQ(messages, 1);
  // The undeleted filter is set again after the reopen.
  EXPECT_EQ(tables.FaxEngine.Filter(), ".not. deleted()");
}

TEST_F(FaxTables, UnwritableFolderMakesOpenFail) {
  home.Write("plain-file", "");  // a "folder" that cannot hold files
  ::setenv("ORVELLE_HOME", home.File("plain-file").c_str(), 1);
  // The program folder is reset after the variable changes, so the opens below use the plain file
  // as their folder and each one fails.
  ResetProgramFolder();
  EXPECT_FALSE(tables.MakeFaxDBF());
  EXPECT_FALSE(tables.OpenFaxDBF());
  EXPECT_FALSE(tables.OpenCoverDBF());
  EXPECT_FALSE(tables.OpenPhoneDBF(tables.PhoneEngine));
}

TEST(FaxTableNames, IndexFileNameRule) {
  testing::TempHome home;
  // The index name is the table's base name with .CDX, in the program folder.
  EXPECT_EQ(IndexFileName("ORV.DBF"), ProgramFolder() + "ORV.CDX");
  EXPECT_EQ(IndexFileName("ORVREC.DBF"), ProgramFolder() + "ORVREC.CDX");
  EXPECT_EQ(MakeAlias("/x/ORVPB.DBF", {}), "ORVPB");
  // The alias is the upper-cased base name cut to eight characters, with '-', '~' and the space
  // turned into '_': "my-fax~log 1" gives MY_FAX_L.
  EXPECT_EQ(MakeAlias("/x/my-fax~log 1.dbf", {}), "MY_FAX_L");
  // A taken alias gets the first free numeric suffix: ORV and ORV_1 are used, so ORV_2.
  EXPECT_EQ(MakeAlias("/x/ORV.DBF", {"ORV", "ORV_1"}), "ORV_2");
}

}  // namespace
}  // namespace orv
