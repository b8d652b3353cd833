// File: faximage/ui/fax_printer.h
//
// The fax printer: prints pages of an OFA file on one of the system's
// printers (QPrinter; CUPS, or a PDF file), one page to a sheet or four to a
// portrait sheet (two to a landscape sheet), each with an optional header and
// footer line whose "$" macros are filled per page. A status window shows
// progress and offers Abort; a print log records each job.
//
// Pages come from an unpacker with its default settings, so standard
// resolution pages are doubled in height and all pages print at 200 pixels
// to the inch both ways.
#pragma once

#include <QDialog>
#include <QFont>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "faximage/print/print_layout.h"
#include "faximage/print/print_log.h"
#include "faximage/unpack/fax_unpacker.h"

class QLabel;
class QPrinter;
class QPushButton;
class QWidget;

namespace orv {

// True when the system has at least one printer. Tests replace the answer
// through the hook (nullptr puts the real check back).
bool SystemHasPrinter();
void SetSystemHasPrinterHook(std::function<bool()> hook);

// A header or footer line.
struct TFxFaxPrinterMargin {
  QString Caption;
  bool Enabled = true;
  QFont Font;
};

class TFxFaxPrinter;

// The status window, "Print Status".
class TFxFaxPrinterStatus : public QDialog {
  Q_OBJECT
 public:
  explicit TFxFaxPrinterStatus(QWidget* parent = nullptr);
  // Shows the printer's file, pages and status.
  void UpdateDisplay(const TFxFaxPrinter& printer);
  QString StatusLine() const;
  QString FieldText(const QString& name) const;
  QPushButton* AbortButton() const { return abort_; }
  // Set by the printer the window belongs to.
  std::function<void()> OnAbort;

 private:
  QLabel* Field(const QString& name) const;
  QLabel* status_ = nullptr;
  QPushButton* abort_ = nullptr;
};

class TFxFaxPrinter : public QObject {
  Q_OBJECT
 public:
  explicit TFxFaxPrinter(QObject* parent = nullptr);
  ~TFxFaxPrinter() override;

  QString Caption = "Fax Printer";
  TFxFaxPrinterMargin FaxHeader;
  TFxFaxPrinterMargin FaxFooter;
  TFxFaxPrinterLog* FaxPrinterLog = nullptr;
  bool MultiPage = false;
  TFaxPrintScale PrintScale = psFitToPage;
  TFxFaxPrinterStatus* StatusDisplay = nullptr;

  // (Sender, page, page count) before each page.
  std::function<void(TFxFaxPrinter&, int cp, int tp)> OnNextPage;
  std::function<void(TFxFaxPrinter&, TFaxPLCode code)> OnFaxPrintLog;
  std::function<void(TFxFaxPrinter&, int status)> OnFaxPrintStatus;

  QString FileName() const { return fileName_; }
  // A changed name reads the file header: page count, page 1's flags; the
  // range becomes 1..count (0..0 for an empty or unreadable file).
  void SetFileName(const QString& name);
  int PageCount() const { return pageCount_; }
  bool FirstPageFine() const { return firstFine_; }
  bool FirstPageWide() const { return firstWide_; }
  int FirstPageToPrint = 0;
  int LastPageToPrint = 0;
  int CurrentPage() const { return currentPage_; }
  int LastStatus() const { return status_; }
  bool Printing() const { return printing_; }

  // The printer jobs go to (the system default at first).
  QPrinter& Printer() { return *printer_; }
  // The system's print dialog over the range; on OK its pages become the
  // range. True on OK.
  bool PrintSetup(QWidget* parent = nullptr);
  // Prints FirstPageToPrint..LastPageToPrint.
  void PrintFax();
  // Stops a job that is printing: decoding, the job, the window; logs 2.
  void Abort();

 private:
  void SetStatus(int status);
  void Log(TFaxPLCode code);
  void DrawMargin(class QPainter& painter, TPrintArea& area, const TFxFaxPrinterMargin& margin, bool header,
                  int page);
  void Pause();

  std::unique_ptr<QPrinter> printer_;
  TFxFaxUnpacker unpacker_;
  QString fileName_;
  int pageCount_ = 0;
  bool firstFine_ = false, firstWide_ = false;
  int currentPage_ = 0;
  int status_ = ppIdle;
  bool printing_ = false;
  bool aborted_ = false;
};

}  // namespace orv
