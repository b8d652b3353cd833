/*
 * Holds the print options dialog, the print flow around it and the fax viewer window.
 * PrintWithOptions seeds TPrePrintForm from Settings and the printer, stores the choices back in
 * Settings and, on Ok, sets the printer's range, scale and captions before printing. TFaxViewer
 * builds its menus and button bar, registering each action and button by object name in actions_
 * and buttons_; handlers later find them by those names, and page export takes its format from
 * them. The fax is loaded on the first show, after layout; zoom, rotation and page export then
 * drive the TFxFaxViewer control, whole-fax export goes through ExportOfaFile and printing through
 * one TFxFaxPrinter.
 */
#include "faximage/windows/fax_view_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/error_text.h"
#include "base/fx_exception.h"
#include "faximage/export/fax_export.h"
#include "ui_base/modal.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "faximage/view/view_geometry.h"
#include "ui_base/help.h"
#include "ui_base/window_helpers.h"

namespace orv {

// ---------------------------------------------------------------- print options

TPrePrintForm::TPrePrintForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TPrePrintForm");
  setWindowTitle("Print");
  auto* layout = new QVBoxLayout(this);
  auto* range = new QGridLayout;
  FromPage = new QSpinBox(this);
  FromPage->setObjectName("FromPage");
  ToPage = new QSpinBox(this);
  ToPage->setObjectName("ToPage");
  // 1000 is the ceiling; PrintWithOptions lowers both maxima to the page count.
  for (QSpinBox* box : {FromPage, ToPage}) box->setRange(1, 1000);
  range->addWidget(new QLabel("From Page:", this), 0, 0);
  range->addWidget(FromPage, 0, 1);
  range->addWidget(new QLabel("To Page:", this), 1, 0);
  range->addWidget(ToPage, 1, 1);
  layout->addLayout(range);
  PrintHeader = new QCheckBox("Print Header", this);
  PrintHeader->setObjectName("PrintHeader");
  PrintFooter = new QCheckBox("Print Footer", this);
  PrintFooter->setObjectName("PrintFooter");
  MultiPage = new QCheckBox("Print 4 faxes to a page", this);
  MultiPage->setObjectName("MultiPage");
  Stretch = new QCheckBox("Stretch/shrink faxes to fit on page", this);
  Stretch->setObjectName("Stretch");
  for (QCheckBox* box : {PrintHeader, PrintFooter, MultiPage, Stretch}) layout->addWidget(box);
  auto* buttons = new QHBoxLayout;
  OkButton = new QPushButton("Ok", this);
  OkButton->setObjectName("OkButton");
  OkButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
}

void TPrePrintForm::OkButtonClick() {
  // When the range boxes are disabled for a single page the check is skipped; a reversed range
  // only beeps and keeps the dialog open.
  if (ToPage->isEnabled() && ToPage->value() < FromPage->value()) {
    Beep();
    return;
  }
  done(kModalOk);
}

void SetUpFaxPrinter(TFxFaxPrinter& printer, QWidget* statusParent) {
  printer.Caption = kPrinterCaption;
  printer.FaxHeader.Font = QFont("Arial", 10);
  printer.FaxFooter.Caption = kFooterCaption;
  printer.FaxFooter.Font = QFont("Arial", 10);
  // The status display is created once; later calls keep the existing one.
  if (!printer.StatusDisplay) printer.StatusDisplay = new TFxFaxPrinterStatus(statusParent);
}

bool PrintWithOptions(TFxFaxPrinter& printer, const QString& headerCaption, int currentPage, QWidget* parent) {
  const int count = printer.PageCount();
  // No pages means no dialog and a false result, as does Cancel.
  if (count <= 0) return false;
  LoadPrintSettings();
  TPrePrintForm form(parent);
  form.FromPage->setMaximum(std::min(1000, count));
  form.ToPage->setMaximum(std::min(1000, count));
  // A positive currentPage prints just that page: both range boxes are fixed to it and disabled,
  // and four-to-a-page is forced off and disabled.
  const bool single = currentPage > 0;
  // max guards a stored range of 0, which PrintButtonClick stores for a file without pages.
  form.FromPage->setValue(single ? currentPage : std::max(1, printer.FirstPageToPrint));
  form.ToPage->setValue(single ? currentPage : std::max(1, printer.LastPageToPrint));
  form.FromPage->setEnabled(!single);
  form.ToPage->setEnabled(!single);
  form.PrintHeader->setChecked(Settings.PrintHeader);
  form.PrintFooter->setChecked(Settings.PrintFooter);
  form.MultiPage->setChecked(!single && Settings.PrintMultiPage);
  form.MultiPage->setEnabled(!single);
  form.Stretch->setChecked(Settings.PrintStretch);
  CenterWindow(&form);
  const bool ok = ShowModal(form) == kModalOk;
  // The checkboxes are saved whether the dialog was accepted or cancelled; in single-page mode the
  // multi-page setting is left alone because its box was forced off.
  Settings.PrintHeader = form.PrintHeader->isChecked();
  Settings.PrintFooter = form.PrintFooter->isChecked();
  if (!single) Settings.PrintMultiPage = form.MultiPage->isChecked();
  Settings.PrintStretch = form.Stretch->isChecked();
  SavePrintSettings();
  if (!ok) return false;
  printer.FirstPageToPrint = form.FromPage->value();
  printer.LastPageToPrint = form.ToPage->value();
  printer.PrintScale = form.Stretch->isChecked() ? psFitToPage : psNone;
  printer.MultiPage = !single && form.MultiPage->isChecked();
  printer.FaxHeader.Enabled = form.PrintHeader->isChecked();
  // A disabled header or footer gets an empty caption rather than the previous one.
  printer.FaxHeader.Caption = printer.FaxHeader.Enabled ? headerCaption : QString();
  printer.FaxFooter.Enabled = form.PrintFooter->isChecked();
  printer.FaxFooter.Caption = printer.FaxFooter.Enabled ? QString(kFooterCaption) : QString();
  printer.PrintFax();
  // A single-page print restores the full range so the next full print does not offer just that
  // page, e.g. 3 to 3 becomes 1 to count.
  if (single) {
    printer.FirstPageToPrint = 1;
    printer.LastPageToPrint = count;
  }
  return true;
}

// ---------------------------------------------------------------- view window

TFaxViewer::TFaxViewer(const QString& fileName, const QString& information, const QString& prefix, QWidget* parent)
    : QDialog(parent), fileName_(fileName), information_(information), prefix_(prefix) {
  setObjectName("TFaxViewer");
  setWindowTitle("Fax Viewer ");
  setSizeGripEnabled(true);
  resize(760, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* menus = new QMenuBar(this);
  layout->setMenuBar(menus);
  QMenu* view = menus->addMenu("&View");
  auto* zoomGroup = new QActionGroup(this);
  // Zoom actions are named Zoom25 to Zoom200; SetZoom checks the item by rebuilding that name.
  for (int z : kZoomSteps) {
    QAction* a = view->addAction(QString("%1%").arg(z));
    a->setObjectName(QString("Zoom%1").arg(z));
    a->setCheckable(true);
    zoomGroup->addAction(a);
    actions_[a->objectName()] = a;
    connect(a, &QAction::triggered, this, [this, z] { SetZoom(z); });
  }
  QMenu* rotation = menus->addMenu("&Rotation");
  auto* rotationGroup = new QActionGroup(this);
  const char* rotations[] = {"No rotation", "Rotate 90 degrees", "Rotate 180 degrees", "Rotate 270 degrees"};
  // Index r counts quarter turns: r = 3 is named Rotate270, and SetRotation(3) looks that name up
  // again.
  for (int r = 0; r < 4; ++r) {
    QAction* a = rotation->addAction(rotations[r]);
    a->setObjectName(QString("Rotate%1").arg(r * 90));
    a->setCheckable(true);
    rotationGroup->addAction(a);
    actions_[a->objectName()] = a;
    connect(a, &QAction::triggered, this, [this, r] { SetRotation(r); });
  }
  QMenu* exportMenu = menus->addMenu("&Export");
  // ExportClick cuts the Export prefix off the object name to get BMP, PCX or DCX, so these names
  // decide the format.
  for (const char* kind : {"BMP", "PCX", "DCX"}) {
    QAction* a = exportMenu->addAction(QString("Page as %1").arg(kind));
    a->setObjectName(QString("Export%1").arg(kind));
    actions_[a->objectName()] = a;
    connect(a, &QAction::triggered, this, [this, a] { ExportClick(a); });
  }
  exportMenu->addSeparator();
  // ExportFaxClick preselects PDF only for the action named ExportPDF.
  for (const char* kind : {"TIFF", "PDF"}) {
    QAction* a = exportMenu->addAction(QString("Fax as %1...").arg(kind));
    a->setObjectName(QString("Export%1").arg(kind));
    actions_[a->objectName()] = a;
    connect(a, &QAction::triggered, this, [this, a] { ExportFaxClick(a); });
  }

  auto* bar = new QWidget(this);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(4, 4, 4, 4);
  // Buttons go through AddButton so Button(name) finds them; FormActivate and LoadFile use the
  // pointer it returns directly, so those names must match the ones given here.
  auto add = [&](const QString& name, const QString& caption, const QString& hint) {
    QPushButton* b = AddButton(name, caption, hint);
    barLayout->addWidget(b);
    return b;
  };
  connect(add("FirstPageButton", "|<", "First page"), &QPushButton::clicked, this, [this] { FaxViewer1->FirstPage(); });
  connect(add("PrevPageButton", "<", "Previous page"), &QPushButton::clicked, this, [this] { FaxViewer1->PrevPage(); });
  connect(add("NextPageButton", ">", "Next page"), &QPushButton::clicked, this, [this] { FaxViewer1->NextPage(); });
  connect(add("LastPageButton", ">|", "Last page"), &QPushButton::clicked, this, [this] { FaxViewer1->LastPage(); });
  connect(add("ZoomInButton", "Zoom &In", "Zoom in"), &QPushButton::clicked, this, [this] { ZoomInClick(); });
  connect(add("ZoomOutButton", "Zoom &Out", "Zoom out"), &QPushButton::clicked, this, [this] { ZoomOutClick(); });
  connect(add("PrintButton", "&Print", "Print the fax"), &QPushButton::clicked, this, [this] { PrintButtonClick(); });
  connect(add("PrintCurrentPageButton", "Print current page", "Print the page shown"), &QPushButton::clicked, this,
          [this] { PrintCurrentPageClick(); });
  connect(add("PrinterSetupButton", "Printer setup", "Choose and set up the printer"), &QPushButton::clicked, this,
          [this] { PrinterSetupClick(); });
  barLayout->addStretch();
  connect(add("HelpButton", "&Help", "Help"), &QPushButton::clicked, this,
          [] { OpenHelpContext(kFaxViewerHelpContext); });
  connect(add("CloseButton", "&Close", "Close the viewer"), &QPushButton::clicked, this, [this] { close(); });
  layout->addWidget(bar);

  FaxViewer1 = new TFxFaxViewer(this);
  FaxViewer1->setObjectName("FaxViewer1");
  // The viewer control merges pixel pairs on standard-resolution pages; page export sets its
  // unpacker to asNone instead.
  FaxViewer1->SetAutoScaleMode(TAutoScaleMode::asHalfWidth);
  FaxViewer1->SetBusyCursor(QCursor(Qt::WaitCursor));
  FaxViewer1->OnPageChange = [this](TFxFaxViewer&) { ShowPageStatus(); };
  FaxViewer1->OnViewerError = [](TFxFaxViewer&, int code) { ShowInformation(QString("Viewer error %1").arg(code)); };
  layout->addWidget(FaxViewer1, 1);

  StatusPanel = new QLabel(this);
  StatusPanel->setObjectName("StatusPanel");
  StatusPanel->setFrameShape(QFrame::StyledPanel);
  StatusPanel->setContentsMargins(4, 2, 4, 2);
  layout->addWidget(StatusPanel);

  FxFaxPrinter1 = new TFxFaxPrinter(this);
  SetUpFaxPrinter(*FxFaxPrinter1, this);
  log_.LogFileName = ProgramFolder() + "FAXPRINT.LOG";
  FxFaxPrinter1->FaxPrinterLog = &log_;
  // Every status change lets the window system run, so Abort can be clicked.
  FxFaxPrinter1->OnFaxPrintStatus = [](TFxFaxPrinter&, int) { QCoreApplication::processEvents(); };

  // Creation: zoom 100 %, placement restored, no menu item checked.
  zoom_ = 100;
  RestoreWindowPlacement(this);
  // Unchecking everything includes Zoom100; with zoom_ already 100, a starting zoom of 100 later
  // takes SetZoom's early path, which only checks that item and leaves scaling as LoadFile reset
  // it.
  for (auto& [name, action] : actions_) action->setChecked(false);
}

TFaxViewer::~TFaxViewer() = default;

QPushButton* TFaxViewer::AddButton(const QString& name, const QString& caption, const QString& hint) {
  auto* b = MakeButton(this, name, caption, hint);
  buttons_[name] = b;
  return b;
}

QPushButton* TFaxViewer::Button(const QString& name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

QAction* TFaxViewer::Action(const QString& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void TFaxViewer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show loads the file; the queued call runs after this show event returns.
  if (!activated_) {
    activated_ = true;
    // After the layout has given the viewer control its size: the starting
    // zoom depends on its width.
    QMetaObject::invokeMethod(this, [this] { FormActivate(); }, Qt::QueuedConnection);
  }
}

void TFaxViewer::FormActivate() {
  LoadFile();
  // Without a printer the three print buttons are disabled.
  if (!SystemHasPrinter()) {
    Button("PrintButton")->setEnabled(false);
    Button("PrintCurrentPageButton")->setEnabled(false);
    Button("PrinterSetupButton")->setEnabled(false);
  }
  QApplication::restoreOverrideCursor();
}

void TFaxViewer::LoadFile() {
  // Scaling is reset to 1:1 inside one BeginUpdate/EndUpdate batch before the file is opened.
  FaxViewer1->BeginUpdate();
  FaxViewer1->SetScaling(false);
  FaxViewer1->SetHorizMult(1);
  FaxViewer1->SetHorizDiv(1);
  FaxViewer1->SetVertMult(1);
  FaxViewer1->SetVertDiv(1);
  FaxViewer1->EndUpdate();
  try {
    FaxViewer1->SetFileName(fileName_);
  } catch (const std::exception&) {
    // On a failed open the viewer is cleared, ignoring a second failure, and the navigation
    // buttons are hidden.
    try {
      FaxViewer1->SetFileName({});
    } catch (const std::exception&) {
    }
    ShowInformation("Error opening fax file");
    StatusPanel->setText("No file loaded");
    for (const char* name : {"FirstPageButton", "PrevPageButton", "NextPageButton", "LastPageButton"})
      Button(name)->setVisible(false);
    return;
  }
  // The starting zoom comes from the control's current width, which is why FormActivate runs after
  // layout.
  SetZoom(StartingZoom(FaxViewer1->width(), FaxViewer1->PageWidth()));
  ShowPageStatus();
  // Navigation buttons show only for more than one page.
  const bool several = FaxViewer1->PageCount() > 1;
  for (const char* name : {"FirstPageButton", "PrevPageButton", "NextPageButton", "LastPageButton"})
    Button(name)->setVisible(several);
}

void TFaxViewer::ShowPageStatus() {
  // A page number of 0 is treated like no file.
  if (FaxViewer1->FileName().isEmpty() || FaxViewer1->PageNumber() == 0) {
    StatusPanel->setText("No file loaded");
    return;
  }
  const QString pages = QString("Page %1 of %2").arg(FaxViewer1->PageNumber()).arg(FaxViewer1->PageCount());
  // With prefix "X" the panel reads "X: Page 2 of 5".
  StatusPanel->setText(prefix_.isEmpty() ? pages : prefix_ + ": " + pages);
}

void TFaxViewer::SetZoom(int zoom) {
  // Re-selecting the current zoom only re-checks its menu item; the viewer is not touched.
  if (zoom == zoom_) {
    if (QAction* a = Action(QString("Zoom%1").arg(zoom))) a->setChecked(true);
    return;
  }
  zoom_ = zoom;
  // At 100 scaling is turned off and the old factors are left as they are; any other zoom z sets
  // both factor pairs to z/100, e.g. 150 gives 150/100.
  if (zoom == 100) {
    FaxViewer1->SetScaling(false);
  } else {
    FaxViewer1->BeginUpdate();
    FaxViewer1->SetScaling(true);
    FaxViewer1->SetHorizMult(zoom);
    FaxViewer1->SetHorizDiv(100);
    FaxViewer1->SetVertMult(zoom);
    FaxViewer1->SetVertDiv(100);
    FaxViewer1->EndUpdate();
  }
  if (QAction* a = Action(QString("Zoom%1").arg(zoom))) a->setChecked(true);
}

void TFaxViewer::ZoomInClick() {
  bool atEnd = false;
  const int z = ZoomIn(zoom_, atEnd);
  // atEnd at 200 going in, or 25 going out, keeps the zoom and beeps.
  if (atEnd)
    Beep();
  else
    SetZoom(z);
}

void TFaxViewer::ZoomOutClick() {
  bool atEnd = false;
  const int z = ZoomOut(zoom_, atEnd);
  if (atEnd)
    Beep();
  else
    SetZoom(z);
}

void TFaxViewer::SetRotation(int rotation) {
  try {
    FaxViewer1->SetRotation(rotation);
  } catch (const std::bad_alloc&) {
    ShowInformation(QString("Viewer error %1").arg(-8));
    return;
  }
  if (QAction* a = Action(QString("Rotate%1").arg(rotation * 90))) a->setChecked(true);
}

void TFaxViewer::ExportClick(QAction* item) {
  // The kind comes from the action name, e.g. ExportPCX gives PCX; any kind but PCX or DCX writes
  // BMP.
  const QString kind = item->objectName().mid(QString("Export").size());
  if (FaxViewer1->PageNumber() == 0) return;
  QFileDialog dialog(this, "Export page", {}, QString("%1 File (*.%1)").arg(kind));
  dialog.setObjectName("ExportDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.selectFile("*." + kind);
  if (ShowModal(dialog) != kModalOk || dialog.selectedFiles().isEmpty()) return;
  TFxFaxUnpacker unpacker;
  unpacker.WhitespaceCompression = FaxViewer1->WhitespaceCompression();
  unpacker.WhitespaceFrom = FaxViewer1->WhitespaceFrom();
  unpacker.WhitespaceTo = FaxViewer1->WhitespaceTo();
  // The export copies the viewer's blank-line squeezing but turns off aspect correction, so lines
  // are neither doubled nor halved.
  unpacker.AutoScaleMode = TAutoScaleMode::asNone;
  // The input name is set before the output name because SetInFileName may overwrite OutFileName
  // with the input's base name.
  unpacker.SetInFileName(FaxViewer1->FileName().toStdString());
  unpacker.SetOutFileName(dialog.selectedFiles().first().toStdString());
  try {
    const int page = FaxViewer1->PageNumber();
    if (kind == "PCX")
      unpacker.PageToPcx(page);
    else if (kind == "DCX")
      unpacker.PageToDcx(page);
    else
      unpacker.PageToBmp(page);
  } catch (const std::exception& e) {
    // Unpacker failures arrive as exceptions and are shown by their message.
    ShowInformation(QString::fromStdString(e.what()));
  }
}

bool ExportFormatOfName(const QString& fileName, const QString& filter, TExportFormat& format, QString& target) {
  // The extension is compared in lower case: scan.TIFF is TIFF and keeps its name, scan with the
  // PDF filter becomes scan.pdf, and scan.txt returns false.
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  target = fileName;
  if (suffix == "tif" || suffix == "tiff") {
    format = TExportFormat::Tiff;
  } else if (suffix == "pdf") {
    format = TExportFormat::Pdf;
  } else if (suffix.isEmpty()) {
    // No extension typed: the chosen filter decides and gives its extension.
    const bool pdf = filter == kExportPdfFilter;
    format = pdf ? TExportFormat::Pdf : TExportFormat::Tiff;
    target += pdf ? ".pdf" : ".tif";
  } else {
    return false;
  }
  return true;
}

void TFaxViewer::ExportFaxClick(QAction* item) {
  if (FaxViewer1->PageNumber() == 0) return;
  const QString source = FaxViewer1->FileName();
  QFileDialog dialog(this, "Export fax", {}, QString(kExportTiffFilter) + ";;" + kExportPdfFilter);
  dialog.setObjectName("ExportFaxDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The menu item only chooses the preselected filter and the default name, the source's base name
  // with .tif or .pdf; the final format still follows the typed name.
  const bool pdfFirst = item && item->objectName() == "ExportPDF";
  dialog.selectNameFilter(pdfFirst ? kExportPdfFilter : kExportTiffFilter);
  dialog.selectFile(QFileInfo(source).completeBaseName() + (pdfFirst ? ".pdf" : ".tif"));
  if (ShowModal(dialog) != kModalOk || dialog.selectedFiles().isEmpty()) return;
  TExportFormat format = TExportFormat::Tiff;
  QString target;
  if (!ExportFormatOfName(dialog.selectedFiles().first(), dialog.selectedNameFilter(), format, target)) {
    ShowInformation("Export as TIFF (.tif, .tiff) or PDF (.pdf): the file name's extension gives the format");
    return;
  }
  // A wait cursor covers the export, which runs before this call returns; a negative code is shown
  // with its error text.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int rc = ExportOfaFile(source.toStdString(), format, target.toStdString());
  QApplication::restoreOverrideCursor();
  if (rc < 0) {
    QString text = "Error exporting the fax to ";
    text += target;
    text += ": ";
    text += QString::fromStdString(ErrorText(rc));
    ShowInformation(text);
  }
}

void TFaxViewer::PrintButtonClick() {
  FxFaxPrinter1->SetFileName(FaxViewer1->FileName());
  // Only the first print, before any printer setup, resets the range to all pages (or 0 to 0
  // without pages); later prints offer the last range used.
  if (!printedBefore_) {
    FxFaxPrinter1->FirstPageToPrint = FxFaxPrinter1->PageCount() > 0 ? 1 : 0;
    FxFaxPrinter1->LastPageToPrint = FxFaxPrinter1->PageCount();
    printedBefore_ = true;
  }
  PrintWithOptions(*FxFaxPrinter1, information_, 0, this);
}

void TFaxViewer::PrintCurrentPageClick() {
  // With no page shown nothing is printed; otherwise only the current page is offered.
  if (FaxViewer1->PageNumber() == 0) return;
  FxFaxPrinter1->SetFileName(FaxViewer1->FileName());
  PrintWithOptions(*FxFaxPrinter1, information_, FaxViewer1->PageNumber(), this);
}

void TFaxViewer::PrinterSetupClick() {
  FxFaxPrinter1->SetFileName(FaxViewer1->FileName());
  FxFaxPrinter1->PrintSetup(this);
  printedBefore_ = true;  // the range chosen there is kept
}

void TFaxViewer::done(int result) {
  // accept, reject and done calls all pass here, so the window placement is saved on every close
  // through them.
  SaveWindowPlacement(this);
  QDialog::done(result);
}

}  // namespace orv
