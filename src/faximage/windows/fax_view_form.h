// File: faximage/windows/fax_view_form.h
//
// The view and print window, "Fax Viewer ": a fax viewer control over the
// client area (standard-resolution pages at half width), a status panel, a
// button bar (first, previous, next and last page, zoom in and out, Print,
// Print current page, Printer setup, Help, Close) and the menus View (zoom
// 25 % to 200 %), Rotation and Export (the current page as BMP, PCX or DCX,
// the whole fax as TIFF-F or PDF through the fax export engine).
//
// Also the print options dialog TPrePrintForm ("Print") and the print path
// the view window and the main window share: the options remembered in the
// [Printing] section, the dialog, and the fax printer's settings from it.
#pragma once

#include <QDialog>
#include <QString>
#include <map>

#include "faximage/export/fax_export.h"
#include "faximage/ui/fax_printer.h"
#include "faximage/ui/fax_viewer.h"

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace orv {

inline constexpr int kFaxViewerHelpContext = 1021;
inline constexpr const char* kFooterCaption = "Page: $P of $N";
inline constexpr const char* kPrinterCaption = "Orvelle Fax Printer";

inline constexpr const char* kExportTiffFilter = "TIFF Fax File (*.tif *.tiff)";
inline constexpr const char* kExportPdfFilter = "PDF File (*.pdf)";

// The export format of a file name chosen in the export dialog: its
// extension (.tif, .tiff, .pdf, any case) decides; a name without one takes
// the chosen filter's format and extension (`target`). False for another
// extension.
bool ExportFormatOfName(const QString& fileName, const QString& filter, TExportFormat& format, QString& target);

class TPrePrintForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPrePrintForm(QWidget* parent = nullptr);
  QSpinBox* FromPage = nullptr;
  QSpinBox* ToPage = nullptr;
  QCheckBox* PrintHeader = nullptr;
  QCheckBox* PrintFooter = nullptr;
  QCheckBox* MultiPage = nullptr;
  QCheckBox* Stretch = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  // Beeps and stays open when To Page (enabled) is below From Page.
  void OkButtonClick();
};

// The printer as the program's forms set it up: caption, footer font, the
// status window and the print log in the program folder.
void SetUpFaxPrinter(TFxFaxPrinter& printer, QWidget* statusParent);

// The print options dialog over the printer's file and range, with the
// remembered options; on OK prints. `currentPage` > 0 prints only that page
// (range fixed, never four to a sheet) and resets the range afterwards.
// True when the user chose OK.
bool PrintWithOptions(TFxFaxPrinter& printer, const QString& headerCaption, int currentPage, QWidget* parent);

class TFaxViewer : public QDialog {
  Q_OBJECT
 public:
  // The file, the information line printed as the header, and a prefix for
  // the page display (empty in the program).
  TFaxViewer(const QString& fileName, const QString& information, const QString& prefix = {},
             QWidget* parent = nullptr);
  ~TFaxViewer() override;

  TFxFaxViewer* FaxViewer1 = nullptr;
  TFxFaxPrinter* FxFaxPrinter1 = nullptr;
  QLabel* StatusPanel = nullptr;
  QPushButton* Button(const QString& name) const;
  QAction* Action(const QString& name) const;
  int Zoom() const { return zoom_; }

  void LoadFile();
  void SetZoom(int zoom);
  void ZoomInClick();
  void ZoomOutClick();
  void SetRotation(int rotation);
  // The kind ("BMP", "PCX", "DCX") comes from the menu item's name.
  void ExportClick(QAction* item);
  // The whole fax as TIFF-F or PDF: the item ("ExportTIFF", "ExportPDF")
  // picks the dialog's first filter, the name chosen there the format; a
  // failure shows the error's text and leaves no file.
  void ExportFaxClick(QAction* item);
  void PrintButtonClick();
  void PrintCurrentPageClick();
  void PrinterSetupClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void FormActivate();
  void ShowPageStatus();
  QPushButton* AddButton(const QString& name, const QString& caption, const QString& hint);

  QString fileName_, information_, prefix_;
  int zoom_ = 100;
  bool activated_ = false;
  bool printedBefore_ = false;
  std::map<QString, QPushButton*> buttons_;
  std::map<QString, QAction*> actions_;
  TFxFaxPrinterStatus* status_ = nullptr;
  TFxFaxPrinterLog log_;
};

}  // namespace orv
