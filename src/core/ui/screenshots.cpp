#include "core/ui/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "core/program_folder.h"
#include "core/ui/log_table_model.h"
#include "core/ui/main_screen.h"
#include "ui_base/window_helpers.h"
#include "tables/xbase_value.h"

namespace orv {
namespace {

bool Save(QWidget& window, const QString& folder) {
  window.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QString name = WindowClassName(&window);
  const QString path = QDir(folder).filePath(name + ".png");
  const bool ok = window.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

void AddSampleRows(TFaxLogTables& tables) {
  struct Out {
    const char* subject;
    const char* recipient;
    const char* phone;
    bool sent;
    int pages;
    const char* result;
  };
  const Out outgoing[] = {{"Quarterly figures", "Ann Example", "555 0100", true, 3, "Fax sent successfully"},
                          {"Order 4711", "Bob Sample", "555 0199", false, 0, "Line busy"},
                          {"Meeting notes", "Carla Test", "555 0142", true, 1, "Fax sent successfully"}};
  tables::Table& out = *tables.FaxEngine.Data();
  int day = 0;
  for (const Out& o : outgoing) {
    out.Append();
    out.SetString("SUBJECT", o.subject);
    out.SetString("RECIPIENT", o.recipient);
    out.SetString("PHONE", o.phone);
    out.SetLogical("SENT", o.sent);
    if (o.sent) {
      out.SetDate("DATESENT", tables::TodayJulian() - day++);
      out.SetString("TIMESENT", "10:2" + std::to_string(day));
    }
    out.SetNumber("PAGES", o.pages);
    out.SetString("LASTRESULT", o.result);
    out.Post();
  }
  tables::Table& rec = *tables.RecEngine.Data();
  rec.Append();
  rec.SetDate("DATEREC", tables::TodayJulian());
  rec.SetString("TIMEREC", "09:15");
  rec.SetString("FROM", "+1 555 0177");
  rec.SetNumber("PAGES", 2);
  rec.SetString("FAXFILE", "FAX0001.OFA");
  rec.SetString("NOTES", "Signed contract");
  rec.Post();
}

}  // namespace

int WriteScreenshots(const QString& folder) {
  QDir().mkpath(folder);
  QTemporaryDir home;
  qputenv("ORVELLE_HOME", home.path().toUtf8());
  ResetProgramFolder();
  SetMessageResponder([](const QString&, const QString&) { return false; });
  bool ok = true;
  {
    TMainScreen main;
    AddSampleRows(main.Tables());
    main.FaxModel().Refresh();
    main.RecModel().Refresh();
    main.resize(900, 520);
    ok &= Save(main, folder);
    main.TabSet1Click(1);
    TRebuildInd rebuild(main.Tables(), &main);
    rebuild.setAttribute(Qt::WA_DontShowOnScreen);
    TStartingFaxForm starting(&main);
    ok &= Save(starting, folder);
    main.close();
  }
  SetMessageResponder(nullptr);
  return ok ? 0 : 1;
}

}  // namespace orv
