// Deleting log entries on real tables: one at a time with the next-entry
// rule, and in bulk by condition (natural order, deleted rows not counted
// again, order and position put back), the received fax's file going with
// its entry, and the saved filters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../core/temp_home.h"
#include "log_rows.h"
#include "maintenance/log_cleanup.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Each test opens both logs and creates the receive folder, from which deleting a received entry
// removes its fax file.
class LogCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables_.OpenFaxDBF());
    ASSERT_TRUE(tables_.OpenRecFaxDBF());
    fs::create_directories(home_.File("receive"));
  }
  TTableEngine& Fax() { return tables_.FaxEngine; }
  TTableEngine& Rec() { return tables_.RecEngine; }
  // "<end>" at Eof lets the tests check the position even after the last row is deleted.
  std::string Current(TTableEngine& engine, const std::string& field = "SUBJECT") {
    return engine.Data()->Eof() ? "<end>" : engine.Data()->GetString(field);
  }
  // Scans from the top in the current order. FAIL() returns only from this helper, so the test
  // carries on from Eof.
  void GoToSubject(const std::string& subject) {
    tables::Table& t = *Fax().Data();
    for (t.GoTop(); !t.Eof(); t.Skip(1))
      if (t.GetString("SUBJECT") == subject) return;
    FAIL() << subject << " not found";
  }

  testing::TempHome home_;
  TFaxLogTables tables_;
};

TEST_F(LogCleanupTest, BulkDeleteCountsOnlyNewMatchesAndPutsBackOrderAndPosition) {
  testing::AddOutRows(Fax(), testing::SampleOutRows());
  ASSERT_TRUE(Fax().SelectOrder("DATESENT"));
  GoToSubject("g");
  TLogCleanup cleanup(tables_.EngineEnv, Fax(), Rec());
  // The position is set again after the filters are cleared, so the test does not depend on where
  // clearing leaves it.
  cleanup.SaveAndClearFilters();
  GoToSubject("g");

  // Exact "smith" deletes b, c and g. With DATESENT descending, the entry after g is e.
  EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Outgoing, MatchCondition(TMatchField::Recipient, "smith", true)), 3);
  EXPECT_EQ(Current(Fax()), "e");  // g is gone: the first entry in DATESENT order
  EXPECT_EQ(Fax().Data()->OrderName(), "DATESENT");
  // The shared environment's Deleted flag is raised once rows are actually deleted.
  EXPECT_TRUE(tables_.EngineEnv.Deleted());
  EXPECT_TRUE(cleanup.DeletedAnything());
  EXPECT_EQ(testing::DeletedSubjects(Fax()), "bcg");

  // Rows deleted before are not counted again.
  EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Outgoing, MatchCondition(TMatchField::Recipient, "smith", false)), 2);
  // Partial "smith" matches abcdg, but b, c and g were already deleted, so only a and d are
  // counted (2).
  EXPECT_EQ(testing::DeletedSubjects(Fax()), "abcdg");
  GoToSubject("f");
  // Only c is unsent and it is already deleted, so 0 is returned and the position on f is left
  // alone.
  EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Outgoing, kNotSentCondition), 0);
  EXPECT_EQ(Current(Fax()), "f");
}

TEST_F(LogCleanupTest, ZeroMatchesLeaveTheDeletedFlagClear) {
  testing::AddOutRows(Fax(), testing::SampleOutRows());
  TLogCleanup cleanup(tables_.EngineEnv, Fax(), Rec());
  // No sample row is older than 1949, and the received log has no rows, so both calls return 0.
  EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Outgoing, BeforeDateCondition(TLogKind::Outgoing, 1940, 1, 1)), 0);
  EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Received, kAllCondition), 0);  // empty log
  EXPECT_FALSE(cleanup.DeletedAnything());
  EXPECT_EQ(testing::DeletedSubjects(Fax()), "");
}

TEST_F(LogCleanupTest, AnUnusableExpressionDeletesNothing) {
  testing::AddOutRows(Fax(), testing::SampleOutRows());
  TLogCleanup cleanup(tables_.EngineEnv, Fax(), Rec());
  // An unknown field and an expression that is not logical both return -1, set LastError and
  // delete nothing.
  EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Outgoing, "NOSUCHFIELD=1"), -1);
  EXPECT_FALSE(cleanup.LastError().empty());
  EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Outgoing, "RECIPIENT"), -1);  // not logical
  EXPECT_FALSE(cleanup.DeletedAnything());
  EXPECT_TRUE(tables_.EngineEnv.Deleted());
}

TEST_F(LogCleanupTest, DeleteCurrentMovesToTheFollowingEntryOrStaysValidAtTheEnd) {
  testing::AddOutRows(Fax(), {{"one", "A", "1", "20010101"}, {"two", "B", "2", "20010102"},
                              {"three", "C", "3", "20010103"}});
  // An empty order name selects record order.
  Fax().SelectOrder("");  // record order: one, two, three
  TLogCleanup cleanup(tables_.EngineEnv, Fax(), Rec());
  cleanup.SaveAndClearFilters();
  struct Step {
    const char* deleteSubject;
    const char* deleted;   // deleted rows afterwards
    const char* current;   // current entry afterwards
  } steps[] = {
      {"two", "two", "three"},          // the entry that followed
      {"three", "twothree", "one"},     // was last: the new last entry
      {"one", "onetwothree", "<end>"},  // log empty: at the end
  };
  // Each step checks the next-entry rule. After deleting two, three follows. After deleting three,
  // which was last, the new last entry (one) is current. Once every row is gone, the position is
  // Eof.
  for (const Step& s : steps) {
    GoToSubject(s.deleteSubject);
    EXPECT_TRUE(cleanup.DeleteCurrent(TLogKind::Outgoing));
    EXPECT_EQ(Current(Fax()), s.current) << s.deleteSubject;
    EXPECT_EQ(testing::DeletedSubjects(Fax()), s.deleted);
  }
  EXPECT_FALSE(cleanup.HasEntries(TLogKind::Outgoing));
  // With no live entries left, DeleteCurrent returns false rather than failing.
  EXPECT_FALSE(cleanup.DeleteCurrent(TLogKind::Outgoing));  // nothing left: no error, no change
}

TEST_F(LogCleanupTest, DeleteCurrentFollowsTheIndexOrder) {
  testing::AddOutRows(Fax(), {{"old", "A", "1", "20010101"}, {"new", "B", "2", "20050101"},
                              {"mid", "C", "3", "20030101"}});
  // The DATESENT order is descending, so deleting "new" makes "mid" current rather than following
  // record order.
  ASSERT_TRUE(Fax().SelectOrder("DATESENT"));  // descending: new, mid, old
  TLogCleanup cleanup(tables_.EngineEnv, Fax(), Rec());
  GoToSubject("new");
  EXPECT_TRUE(cleanup.DeleteCurrent(TLogKind::Outgoing));
  EXPECT_EQ(Current(Fax()), "mid");
  EXPECT_EQ(testing::DeletedSubjects(Fax()), "new");
}

TEST_F(LogCleanupTest, AReceivedEntryTakesItsFaxFileAndNothingElse) {
  for (const char* name : {"FAX0001.OFA", "FAX0002.OFA", "KEEP.OFA"})
    std::ofstream(home_.File("receive/") + name) << "fax";
  testing::AddRecRows(Rec(), {{"one", "20010101", "FAX0001.OFA"},
                              {"two", "20010102", "FAX0002.OFA"},
                              {"blank", "20010103", ""},
                              {"escape", "20010104", "../ORV.DBF"}});
  Rec().SelectOrder("");  // record order: "one" first
  TLogCleanup cleanup(tables_.EngineEnv, Fax(), Rec());
  cleanup.SaveAndClearFilters();
  Rec().Data()->GoTop();
  EXPECT_TRUE(cleanup.DeleteCurrent(TLogKind::Received));
  EXPECT_FALSE(fs::exists(home_.File("receive/FAX0001.OFA")));
  EXPECT_TRUE(fs::exists(home_.File("receive/FAX0002.OFA")));
  // "one" is already deleted, so only the other three rows count.
  EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Received, kAllCondition), 3);
  EXPECT_FALSE(fs::exists(home_.File("receive/FAX0002.OFA")));
  // A blank name or a path never removes the folder or a file outside it.
  EXPECT_TRUE(fs::exists(home_.File("receive/KEEP.OFA")));
  EXPECT_TRUE(fs::exists(home_.File("ORV.DBF")));
  EXPECT_EQ(testing::DeletedSubjects(Rec(), "FROM"), "onetwoblankescape");
}

TEST_F(LogCleanupTest, TheReceiveFolderIsFoundWhateverItsLetterCase) {
  fs::remove(home_.File("receive"));
  fs::create_directories(home_.File("Receive"));
  std::ofstream(home_.File("Receive/FAX0009.OFA")) << "fax";
  testing::AddRecRows(Rec(), {{"one", "20010101", "FAX0009.OFA"}});
  TLogCleanup cleanup(tables_.EngineEnv, Fax(), Rec());
  Rec().Data()->GoTop();
  // The fax file is found in "Receive" even though the entry gives no folder case.
  EXPECT_TRUE(cleanup.DeleteEntry(TLogKind::Received));
  EXPECT_FALSE(fs::exists(home_.File("Receive/FAX0009.OFA")));
}

TEST_F(LogCleanupTest, FiltersAreClearedAndPutBack) {
  testing::AddOutRows(Fax(), {{"one", "A", "1", ""}});
  TLogCleanup cleanup(tables_.EngineEnv, Fax(), Rec());
  // Clearing empties both filters, and HasEntries then sees the one outgoing row and an empty
  // received log.
  cleanup.SaveAndClearFilters();
  EXPECT_EQ(Fax().Filter(), "");
  EXPECT_EQ(Rec().Filter(), "");
  EXPECT_TRUE(cleanup.HasEntries(TLogKind::Outgoing));
  EXPECT_FALSE(cleanup.HasEntries(TLogKind::Received));
  // Restoring puts kNotDeletedFilter back on both tables.
  cleanup.RestoreFilters();
  EXPECT_EQ(Fax().Filter(), kNotDeletedFilter);
  EXPECT_EQ(Rec().Filter(), kNotDeletedFilter);
}

}  // namespace
}  // namespace orv
