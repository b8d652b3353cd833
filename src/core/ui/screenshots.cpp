/*
 * Renders each window of the program to a PNG named after its class, offscreen and with sample
 * data. WriteScreenshots points ORVELLE_HOME at a temporary folder, builds one TMainScreen, fills
 * its log tables through AddSampleRows and then runs the Save* groups in a fixed order; the
 * windows are parented to that main screen or to one of its children and work on its
 * TFaxLogTables. Each Save call shows, settles, grabs and writes one window, and the results are
 * and-ed, so one failure turns the exit status into 1 without stopping the remaining windows.
 * SaveSetupWindows runs last and rewrites the port slots in the ini file before reloading the
 * settings.
 */
#include "core/ui/screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdio>

#include "compose/ui/cover_browse.h"
#include "compose/ui/fax_editor.h"
#include "compose/ui/paragraph_prop_dlg.h"
#include "compose/ui/phone_book.h"
#include "compose/ui/send_fax_form.h"
#include "compose/ui/qt_event_marshaller.h"
#include "compose/ui/show_error_form.h"
#include "ui_base/table_grid_model.h"
#include "core/program_folder.h"
#include "core/ui/log_table_model.h"
#include "core/ui/main_screen.h"
#include "core/ui/receive_mode.h"
#include "diagnostics/ui/configuration_info.h"
#include "faximage/ofa_file.h"
#include "faximage/t4_coder.h"
#include "faximage/windows/fax_view_form.h"
#include "maintenance/ui/date_selector.h"
#include "maintenance/ui/delete_for_conditions.h"
#include "maintenance/ui/dm_form.h"
#include "core/ini_file.h"
#include "core/settings.h"
#include "faxmodem/session/send_fax.h"
#include "setup/ui/check_fax_class_form.h"
#include "setup/ui/find_modem_form.h"
#include "setup/ui/modem_init_string_helper_form.h"
#include "setup/ui/preferences.h"
#include "setup/ui/quick_setup_form.h"
#include "setup/ui/setup_ui.h"
#include "spelling/ui/spell_check_dialog.h"
#include "ui_base/window_helpers.h"
#include "tables/xbase_value.h"

namespace orv {
namespace {

// Running the event loop five times after show() handles the pending layout and paint events
// before grab(); the file is <folder>/<class name>.png, and a "wrote" or "FAILED" line goes to
// stdout for each window.
bool Save(QWidget& window, const QString& folder) {
  window.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QString name = WindowClassName(&window);
  const QString path = QDir(folder).filePath(name + ".png");
  const bool ok = window.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// Three outgoing rows go into the FaxEngine table and one received row into RecEngine; each row is
// appended, filled and posted in turn.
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
      // day advances only for sent rows: the first row gets today and TIMESENT "10:21", the unsent
      // second row gets neither date nor time, and the third gets yesterday and "10:22".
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

// The fax editor on its document page, the paragraph dialog, the template
// browser and editor, the phone book with its entry editor and import preview.
bool SaveComposingWindows(TMainScreen& main, const QString& folder) {
  bool ok = true;
  TFaxLogTables& tables = main.Tables();
  {
    // The editor is shown before DocumentButtonClick switches it to its document page; the
    // paragraph and spelling dialogs are built on the editor's WPDoc, so they work on the text
    // inserted before them.
    TFaxEditor editor(&tables, &main);
    editor.Recipient->setText("Ann Example");
    editor.FaxNumber->setText("555 0100");
    editor.Subject->setText("Quarterly figures");
    editor.show();
    editor.DocumentButtonClick();
    editor.WPDoc->textCursor().insertText("Dear Ann,\n\nthe figures you asked for are attached.");
    ok &= Save(editor, folder);
    TParagraphPropDlg paragraph(*editor.WPDoc, &editor);
    ok &= Save(paragraph, folder);
    // This second insertion, with its misspelt word, lands in the document after the paragraph
    // dialog's capture and before the spelling dialog is built.
    editor.WPDoc->textCursor().insertText(" Plaese call me.");
    TSpellCheckDialog spelling(*editor.WPDoc, &editor);
    ok &= Save(spelling, folder);
    editor.hide();
  }
  // The cover windows are skipped when the cover table cannot be opened; the table is closed only
  // after both cover windows have gone out of scope.
  if (tables.OpenCoverDBF()) {
    tables::Table& t = *tables.CoverEngine.Data();
    for (const char* description : {"Company letterhead", "Short note"}) {
      t.Append();
      t.SetString("DESCRIPT", description);
      t.Post();
    }
    {
      TCoverBrowse browser(tables, &main);
      browser.Model->Refresh();
      browser.SetPickMode(false);
      ok &= Save(browser, folder);
    }
    {
      TCoverEditor editor(&main);
      editor.CoverDescription->setText("Company letterhead");
      editor.WPCover->textCursor().insertText("FAX\nTo: ");
      editor.InsertMenuItemClick("Recipient");
      ok &= Save(editor, folder);
    }
    tables.CoverEngine.Close();
  }
  {
    TPhoneBook book(&main);
    // The phone book windows exist only when the phone table opens into the book's own engine;
    // TableOpened is called after the two entries are posted.
    if (tables.OpenPhoneDBF(book.PhoneEngine)) {
      tables::Table& t = *book.PhoneEngine.Data();
      const std::pair<const char*, const char*> entries[] = {{"Ann Example", "555 0100"}, {"Bob Sample", "555 0199"}};
      for (const auto& entry : entries) {
        t.Append();
        t.SetString("NAME", entry.first);
        t.SetString("PHONE", entry.second);
        t.Post();
      }
      book.TableOpened();
      ok &= Save(book, folder);
      TPhoneBookEditor entry(&book);
      entry.Name->setText("Carla Test");
      entry.Number->setText("555 0142");
      ok &= Save(entry, folder);
      // The import preview gets a plan of two contacts to add and one duplicate, plus one
      // skipped-entry message tagged 12.
      TImportPlan plan;
      plan.ToAdd = {{"Dora Demo", "+1 555 0300"}, {"Eve Example", "+1 555 0301"}};
      plan.Duplicates = 1;
      TPhoneImportPreview preview("contacts.vcf", plan, {{12, "\"Frank\" has no telephone number; skipped"}}, &book);
      ok &= Save(preview, folder);
    }
  }
  return ok;
}

// The log clean-up window on its outgoing tab, the date selector and the
// condition dialog as the clean-up opens them.
bool SaveCleanupWindows(TMainScreen& main, const QString& folder) {
  bool ok = true;
  TFaxLogTables& tables = main.Tables();
  // The clean-up window works on the shared engine environment and both log engines; the date
  // selector and condition dialog are its children and are destroyed before it is closed.
  TDMForm form(tables.EngineEnv, tables.RecEngine, tables.FaxEngine, &main);
  ok &= Save(form, folder);
  {
    TDateSelector selector(&form);
    selector.setWindowTitle("Delete all before...");
    selector.SetDate(QDate::currentDate());
    ok &= Save(selector, folder);
  }
  {
    TDeleteForConditions conditions(&form);
    conditions.Setup(TLogKind::Outgoing, "Ann Example", "555 0100", {});
    ok &= Save(conditions, folder);
  }
  form.close();
  return ok;
}

// The send dialog, the error window as the no-modem question shows it, and
// the fax status window in the middle of a page.
bool SaveSendingWindows(TMainScreen& main, const QString& folder) {
  bool ok = true;
  TSendFaxForm form(&main);
  form.ToLabel->setText("Ann Example");
  form.Subjectlabel->setText("Quarterly figures");
  form.Number = "555 0100";
  form.sfDialPrefix->setText("9,");
  ok &= Save(form, folder);
  {
    TShowErrorForm error(&form);
    error.setWindowTitle("No Response From Modem");
    // The message uses \r\n line breaks; the window is shown, then fitted to the message height,
    // then saved, with its Continue button visible.
    error.SetMessage(
        "We did not receive a modem response from COM1.\r\n\r\nTo verify the communications port, please click "
        "on the Find Modem button on the Preferences screen.\r\n\r\nIf you are sure there is a modem on COM1, "
        "press CONTINUE\r\nto continue, otherwise press OK to stop the fax session.");
    error.SetContinueShown(true);
    error.show();
    error.FitHeightToMessage();
    ok &= Save(error, folder);
  }
  // The status window belongs to the send form's FxFaxStatus1; its labels are filled by hand with
  // mid-page values and the meter is set to 60 before capture, and it is hidden again while the
  // send form still exists.
  TStandardFaxDisplay& display = *form.FxFaxStatus1.Display();
  display.setWindowTitle("Fax Status");
  const std::pair<QLabel*, const char*> values[] = {
      {display.fsPhoneNumber, "555 0100"}, {display.fsTotalPages, "2"},           {display.fsDialAttempt, "1"},
      {display.fsRemoteID, "+1 555 0100"}, {display.fsConnectBPS, "14400"},       {display.fsResolution, "high"},
      {display.fsWidth, "1728"},           {display.fsErrorControl, "off"},       {display.fsCurrentPage, "1"},
      {display.fsPageLength, "48210"},     {display.fsBytesTransferred, "28926"}, {display.fsElapsedTime, "  0:17"},
      {display.fsStatusMsg, "Sending page data"}};
  for (const auto& [label, text] : values) label->setText(text);
  display.Meter->SetPosition(60);
  ok &= Save(display, folder);
  display.hide();
  return ok;
}

// A two-page fine fax with a few lines of text, for the viewing windows.
std::string WriteSampleFax(const std::string& path) {
  TOfaWriter writer;
  if (writer.Create(path) < 0) return {};
  uint8_t coded[kMaxCodedLineBytes];
  for (int page = 1; page <= 2; ++page) {
    // Each page is a 1728 by 2200 greyscale image painted white with a title, 24 text lines and a
    // border, then coded line by line; 1728 pixels pack into 216 bytes of eight pixels each.
    QImage image(1728, 2200, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      p.setPen(Qt::black);
      p.setFont(QFont("Arial", 36, QFont::Bold));
      p.drawText(QRect(150, 150, 1400, 120), Qt::AlignLeft, QString("Quarterly figures - page %1").arg(page));
      p.setFont(QFont("Arial", 20));
      for (int line = 0; line < 24; ++line)
        p.drawText(QPoint(150, 400 + line * 70), QString("Line %1 of the sample fax, as the viewer shows it.").arg(line + 1));
      p.drawRect(100, 100, 1528, 2000);
    }
    if (writer.StartPage(pfLineRecords | pfFine) < 0) return {};
    TCodeLineOptions options;
    uint8_t bits[216];
    for (int y = 0; y < image.height(); ++y) {
      // Grey below the middle is black (1 in a raster line).
      const uchar* grey = image.constScanLine(y);
      for (int b = 0; b < 216; ++b) {
        uint8_t v = 0;
        // Packs eight pixels most significant bit first: pixel b*8 becomes bit 7, so one black
        // pixel followed by seven white ones gives 0x80.
        for (int i = 0; i < 8; ++i) v = static_cast<uint8_t>(v << 1 | (grey[b * 8 + i] < 128 ? 1 : 0));
        bits[b] = v;
      }
      // Each coded raster line is written as its own line record, matching the pfLineRecords flag
      // the page was started with; coded holds up to kMaxCodedLineBytes and n is the length
      // actually used.
      const size_t n = CodeRasterLine({bits, 216}, options, coded);
      if (writer.WriteLineRecord({coded, n}) < 0) return {};
    }
    if (writer.EndPage() < 0) return {};
  }
  // A failure in Finish also yields "", so callers see either the full path or nothing.
  return writer.Finish("SAMPLE") < 0 ? std::string() : path;
}

// The view and print window at 50 %, the print options dialog and the
// printer's status window.
bool SaveViewingWindows(TMainScreen& main, const QString& folder) {
  bool ok = true;
  // The sample fax is written into the temporary program folder.
  const std::string file = WriteSampleFax(ProgramFolder() + "SAMPLE.OFA");
  // Every printer check answers true while the viewing windows are built, and the hook is removed
  // at the end.
  SetSystemHasPrinterHook([] { return true; });
  {
    TFaxViewer viewer(QString::fromStdString(file),
                      "To: Ann Example             Subject: Quarterly figures             Sent: today", {}, &main);
    viewer.resize(760, 560);
    ok &= Save(viewer, folder);
    viewer.hide();
  }
  {
    TPrePrintForm form(&main);
    form.ToPage->setValue(2);
    form.PrintFooter->setChecked(true);
    form.Stretch->setChecked(true);
    ok &= Save(form, folder);
    form.hide();
  }
  {
    // The status window reads its display from a printer that has only a file name set and is not
    // started here.
    TFxFaxPrinter printer;
    printer.SetFileName(QString::fromStdString(file));
    TFxFaxPrinterStatus status(&main);
    status.UpdateDisplay(printer);
    ok &= Save(status, folder);
    status.hide();
  }
  SetSystemHasPrinterHook(nullptr);
  return ok;
}

// The modem setup windows. Every COM slot names a device that does not
// exist, so the modem search and the class check the windows start when
// shown end at once instead of probing the machine's real ports.
bool SaveSetupWindows(TMainScreen& main, const QString& folder) {
  {
    // The ini writer lives in its own scope, so it is destroyed before LoadSettings reads the
    // settings back.
    TIniFile ini(IniFileName());
    for (int i = 0; i < kComPortCount; ++i)
      ini.WriteString("Ports", "COM" + std::to_string(i + 1), "/dev/orvelle-screenshot-no-modem");
  }
  LoadSettings();
  bool ok = true;
  {
    TQuickSetupForm quick(&main);
    ok &= Save(quick, folder);
  }
  {
    TPreferences preferences(&main);
    ok &= Save(preferences, folder);
  }
  {
    TModemInitStringHelperForm helper("AT&F", true, &main);
    ok &= Save(helper, folder);
  }
  // One port, configured once, is shared by the modem search and the class check windows.
  TFxComPort port;
  ConfigureSetupPort(port);
  {
    TFindModemForm find(port, &main);
    ok &= Save(find, folder);
  }
  {
    // The class check takes a sender, which takes an event marshaller on the main screen; both
    // outlive the form within this scope.
    TQtEventMarshaller marshaller(&main);
    TFxSendFax sender(&marshaller);
    TCheckFaxClassForm check(port, sender, 1, &main);
    ok &= Save(check, folder);
  }
  return ok;
}

}  // namespace

int WriteScreenshots(const QString& folder) {
  QDir().mkpath(folder);
  // The temporary folder is removed when this function returns; ORVELLE_HOME and
  // ResetProgramFolder make ProgramFolder() resolve inside it for the run.
  QTemporaryDir home;
  qputenv("ORVELLE_HOME", home.path().toUtf8());
  ResetProgramFolder();
  // A responder that returns false is installed for the whole run and removed again before
  // returning.
  SetMessageResponder([](const QString&, const QString&) { return false; });
  bool ok = true;
  {
    TMainScreen main;
    AddSampleRows(main.Tables());
    main.FaxModel().Refresh();
    main.RecModel().Refresh();
    main.resize(900, 520);
    ok &= Save(main, folder);
    // The main window's tab set is switched to tab 1 after its own screenshot and before the other
    // windows are created over it.
    main.TabSet1Click(1);
    TStartingFaxForm starting(&main);
    starting.ShowReady();
    ok &= Save(starting, folder);
    TEditReceiveNotes notes(&main);
    notes.FromLabel->setText("From: +1 555 0177");
    notes.Notes->setText("Invoice for March");
    ok &= Save(notes, folder);
    ok &= SaveComposingWindows(main, folder);
    TRebuildInd rebuild(main.Tables(), &main);
    ok &= Save(rebuild, folder);
    ok &= SaveCleanupWindows(main, folder);
    ok &= SaveSendingWindows(main, folder);
    ok &= SaveViewingWindows(main, folder);
    TConfigurationInfo configuration(&main);
    ok &= Save(configuration, folder);
    ok &= SaveSetupWindows(main, folder);
    main.close();
  }
  SetMessageResponder(nullptr);
  // 0 when every window was written, 1 otherwise.
  return ok ? 0 : 1;
}

}  // namespace orv
