// A real peer: after a bulk delete by condition, python3-dbf (Debian's
// /usr/bin/python3) reads the outgoing log written by the engine with the
// deleted mark on exactly the matching rows and every other row intact.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../core/temp_home.h"
#include "log_rows.h"
#include "maintenance/log_cleanup.h"

namespace orv {
namespace {

const char* kPython = "/usr/bin/python3";

bool PeerPresent() {
  const std::string command = std::string(kPython) + " -c 'import dbf' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// One line per row: "*" or " ", the subject, the recipient, the date sent.
std::string PeerRows(const std::string& table) {
  const std::string script =
      "import dbf,sys\n"
      "t=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
      "for r in t:\n"
      "  d=r['datesent']\n"
      "  print(('*' if dbf.is_deleted(r) else ' ')+r['subject'].rstrip()+'|'+r['recipient'].rstrip()+'|'"
      "+(d.strftime('%Y%m%d') if d else ''))\n"
      "t.close()\n";
  const std::string command = std::string(kPython) + " -c \"$ORV_PEER_SCRIPT\" '" + table + "' 2>&1";
  ::setenv("ORV_PEER_SCRIPT", script.c_str(), 1);
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  for (int c; (c = fgetc(pipe)) != EOF;) out += static_cast<char>(c);
  EXPECT_EQ(pclose(pipe), 0) << out;
  return out;
}

TEST(PeerCleanup, DeletedMarksReadTheSameInPythonDbf) {
  if (!PeerPresent()) GTEST_SKIP() << "python3-dbf is not installed";
  testing::TempHome home;
  {
    TFaxLogTables tables;
    ASSERT_TRUE(tables.OpenFaxDBF());
    ASSERT_TRUE(tables.OpenRecFaxDBF());
    testing::AddOutRows(tables.FaxEngine, testing::SampleOutRows());
    TLogCleanup cleanup(tables.EngineEnv, tables.FaxEngine, tables.RecEngine);
    cleanup.SaveAndClearFilters();
    EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Outgoing, BeforeDateCondition(TLogKind::Outgoing, 2001, 1, 1)), 3);
    EXPECT_EQ(cleanup.DeleteWhere(TLogKind::Outgoing, MatchCondition(TMatchField::Recipient, "smith", true)), 3);
    cleanup.RestoreFilters();
    tables.FaxEngine.Close();
    tables.RecEngine.Close();
  }
  EXPECT_EQ(PeerRows(home.File("ORV.DBF")),
            "*a|John Smith|19991231\n"
            "*b|SMITH|20260105\n"
            "*c|  smith|\n"
            "*d|Smithers & Co|20001231\n"
            " e|Ann \"Q\" Lee|20010101\n"
            "*f|Bob|19490601\n"
            "*g|smith|20010102\n");
}

}  // namespace
}  // namespace orv
