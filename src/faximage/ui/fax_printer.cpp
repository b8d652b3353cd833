/*
 * Prints pages of a fax file through Qt's printing classes and shows progress in a small status
 * dialog. PrintFax drives the job: for each page in the range it may start a new sheet, decodes
 * the page to a bitmap through the unpacker, draws the header and footer into that page's part of
 * the sheet, then scales and draws the bitmap, reporting each stage through SetStatus. SetStatus
 * and the unpacker's Yield both process pending events, so the dialog's Abort button can run Abort
 * in the middle of a page. Abort clears printing_, and the loop checks it after each such call. A
 * test hook can answer the printer-presence question instead of the system list.
 */
#include "faximage/ui/fax_printer.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "faximage/print_wait.h"

namespace orv {

namespace {

// A function-local static, so every caller shares one hook object; an empty function means no hook
// is set.
std::function<bool()>& PrinterHook() {
  static std::function<bool()> hook;
  return hook;
}

// Two timer ticks of the original timer (about 110 ms).
constexpr int kPauseMs = 110;

}  // namespace

bool SystemHasPrinter() {
  // A set hook replaces the system query entirely.
  if (PrinterHook()) return PrinterHook()();
  return !QPrinterInfo::availablePrinterNames().isEmpty();
}

void SetSystemHasPrinterHook(std::function<bool()> hook) { PrinterHook() = std::move(hook); }

// ---------------------------------------------------------------- status window

TFxFaxPrinterStatus::TFxFaxPrinterStatus(QWidget* parent) : QDialog(parent) {
  setObjectName("TFxFaxPrinterStatus");
  setWindowTitle("Print Status");
  auto* layout = new QVBoxLayout(this);
  auto* info = new QGroupBox("Fax Information", this);
  auto* form = new QFormLayout(info);
  // Each label's object name is its caption, so Field and FieldText find it again through
  // findChild by that text; a name changed here must also change in UpdateDisplay.
  const char* fields[] = {"Filename", "Total Pages", "Resolution", "Width", "First Page to Print",
                          "Last Page to Print"};
  for (const char* name : fields) {
    auto* value = new QLabel(info);
    value->setObjectName(name);
    value->setMinimumWidth(160);
    form->addRow(QString(name) + ":", value);
  }
  layout->addWidget(info);
  auto* statusBox = new QGroupBox("Status", this);
  auto* statusLayout = new QVBoxLayout(statusBox);
  status_ = new QLabel(statusBox);
  status_->setObjectName("StatusLine");
  status_->setAlignment(Qt::AlignCenter);
  statusLayout->addWidget(status_);
  layout->addWidget(statusBox);
  abort_ = new QPushButton("Abort", this);
  abort_->setObjectName("AbortButton");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(abort_);
  buttons->addStretch();
  layout->addLayout(buttons);
  // The button only forwards to OnAbort, which PrintFax sets; with none set a click does nothing.
  connect(abort_, &QPushButton::clicked, this, [this] {
    if (OnAbort) OnAbort();
  });
}

QLabel* TFxFaxPrinterStatus::Field(const QString& name) const { return findChild<QLabel*>(name); }

QString TFxFaxPrinterStatus::FieldText(const QString& name) const {
  QLabel* label = Field(name);
  return label ? label->text() : QString();
}

QString TFxFaxPrinterStatus::StatusLine() const { return status_->text(); }

void TFxFaxPrinterStatus::UpdateDisplay(const TFxFaxPrinter& p) {
  // Field returns null for an unknown name, so these strings must match the list built in the
  // constructor exactly.
  Field("Filename")->setText(QFileInfo(p.FileName()).fileName().toUpper());
  Field("Total Pages")->setText(QString::number(p.PageCount()));
  Field("Resolution")->setText(p.FirstPageFine() ? "high" : "standard");
  Field("Width")->setText(p.FirstPageWide() ? "2048" : "1728");
  Field("First Page to Print")->setText(QString::number(p.FirstPageToPrint));
  Field("Last Page to Print")->setText(QString::number(p.LastPageToPrint));
  // For example, with current page 3 and last page 5 this reads the status word followed by "3 of
  // 5".
  status_->setText(QString("%1 %2 of %3")
                       .arg(FaxPrintStatusWord(p.LastStatus()))
                       .arg(p.CurrentPage())
                       .arg(p.LastPageToPrint));
}

// ---------------------------------------------------------------- printer

TFxFaxPrinter::TFxFaxPrinter(QObject* parent)
    : QObject(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  FaxHeader.Caption = "FILE: $F";
  FaxFooter.Caption = "PAGE: $P of $N";
  // Decoding lets the window system run (the Abort button among it).
  unpacker_.Yield = [] {
    QCoreApplication::processEvents();
    return true;
  };
}

TFxFaxPrinter::~TFxFaxPrinter() = default;

void TFxFaxPrinter::SetFileName(const QString& name) {
  // An unchanged name keeps any range the caller has set; only a new name reads the file again and
  // resets the range.
  if (name == fileName_) return;
  fileName_ = name;
  unpacker_.SetInFileName(name.toStdString());
  pageCount_ = unpacker_.PageCount();
  // With no pages the flags stay false instead of asking the unpacker about a page that is not
  // there.
  firstFine_ = pageCount_ > 0 && unpacker_.FirstPageFine();
  firstWide_ = pageCount_ > 0 && unpacker_.FirstPageWide();
  FirstPageToPrint = pageCount_ > 0 ? 1 : 0;
  LastPageToPrint = pageCount_;
}

bool TFxFaxPrinter::PrintSetup(QWidget* parent) {
  QPrintDialog dialog(printer_.get(), parent);
  dialog.setMinMax(std::max(1, FirstPageToPrint > 0 ? 1 : 0), std::max(1, pageCount_));
  dialog.setPrintRange(QAbstractPrintDialog::AllPages);
  // Choosing a page range is offered only when there are pages to choose from.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, pageCount_ > 0);
  if (dialog.exec() != QDialog::Accepted) return false;
  // fromPage is 0 when the user chose no range. Otherwise the range is clamped into 1..count with
  // the last page never before the first: in a 6-page file 4..2 becomes 4..4 and 3..9 becomes
  // 3..6.
  if (dialog.printRange() == QAbstractPrintDialog::PageRange && printer_->fromPage() > 0) {
    FirstPageToPrint = std::clamp(printer_->fromPage(), 1, std::max(1, pageCount_));
    LastPageToPrint = std::clamp(printer_->toPage(), FirstPageToPrint, std::max(1, pageCount_));
  } else {
    FirstPageToPrint = pageCount_ > 0 ? 1 : 0;
    LastPageToPrint = pageCount_;
  }
  return true;
}

void TFxFaxPrinter::SetStatus(int status) {
  status_ = status;
  if (OnFaxPrintStatus) OnFaxPrintStatus(*this, status);
  if (StatusDisplay && StatusDisplay->isVisible()) StatusDisplay->UpdateDisplay(*this);
  // Processing events here repaints the status window and lets a click on Abort run before the job
  // goes on, which is why PrintFax checks printing_ after calls that reach this.
  QCoreApplication::processEvents();
}

void TFxFaxPrinter::Log(TFaxPLCode code) {
  if (OnFaxPrintLog) OnFaxPrintLog(*this, code);
  if (FaxPrinterLog) FaxPrinterLog->UpdateLog(code, fileName_.toStdString());
}

void TFxFaxPrinter::Pause() {
  // A local event loop ended by a single-shot timer waits about kPauseMs while still handling
  // events, so Abort stays usable during the wait.
  QEventLoop loop;
  QTimer::singleShot(kPauseMs, &loop, &QEventLoop::quit);
  loop.exec();
}

void TFxFaxPrinter::DrawMargin(QPainter& painter, TPrintArea& area, const TFxFaxPrinterMargin& margin, bool header,
                               int page) {
  // A disabled margin takes no room; area is left untouched.
  if (!margin.Enabled) return;
  TMarginMacroValues values;
  values.date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
  values.time = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat).toStdString();
  values.fileName = fileName_.toStdString();
  values.pageCount = pageCount_;
  values.page = page;
  const QString text = QString::fromStdString(ExpandMarginMacros(margin.Caption.toStdString(), values));
  QFont font = margin.Font;
  // In multi-page mode each fax page gets a smaller part of the sheet, so the caption font is
  // halved to match.
  if (MultiPage) font.setPointSizeF(font.pointSizeF() / 2);
  painter.setFont(font);
  const int height = painter.fontMetrics().height();
  // The placement gives where the text and its rule go and the area left over; writing rest back
  // into area lets the footer, and then the page image, fit inside what the header leaves.
  const TMarginPlacement m = header ? PlaceHeader(area, height) : PlaceFooter(area, height);
  painter.drawText(QRect(area.left, m.textTop, area.Width(), height), Qt::AlignLeft | Qt::AlignTop, text);
  painter.drawLine(area.left, m.lineY, area.right - 1, m.lineY);
  area = m.rest;
}

void TFxFaxPrinter::PrintFax() {
  // Nothing happens for an empty file or an unset or inverted range; a range past the end is cut
  // to the page count on the next line.
  if (pageCount_ <= 0 || FirstPageToPrint < 1 || LastPageToPrint < FirstPageToPrint) return;
  const int last = std::min(LastPageToPrint, pageCount_);
  SetStatus(ppIdle);
  if (StatusDisplay) {
    StatusDisplay->OnAbort = [this] { Abort(); };
    StatusDisplay->UpdateDisplay(*this);
    StatusDisplay->show();
    // Centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
      StatusDisplay->move(screen->availableGeometry().center() - StatusDisplay->rect().center());
  }
  Log(lcStart);
  printer_->setDocName(Caption);
  // A uoAbort left over from an earlier aborted job is cleared so this job's decoding is not
  // stopped at once.
  unpacker_.SetOptions(unpacker_.Options() & ~unsigned(uoAbort));
  aborted_ = false;
  QPainter painter;
  // printing_ records whether the painter could open the job; Abort clears it later from inside
  // event processing.
  printing_ = painter.begin(printer_.get());
  if (!printing_) {
    // The job could not start (no printer, output not writable).
    Log(lcFailed);
    SetStatus(ppIdle);
    if (StatusDisplay) StatusDisplay->hide();
    return;
  }
  const bool landscape = printer_->pageLayout().orientation() == QPageLayout::Landscape;
  const int dpi = printer_->resolution();
  for (int p = FirstPageToPrint; printing_ && p <= last; ++p) {
    // The first page never asks for a new sheet because begin already supplied one; later pages
    // ask StartsNewSheet, so in multi-page mode several pages share a sheet.
    if (p != FirstPageToPrint && StartsNewSheet(p, FirstPageToPrint, MultiPage, landscape)) printer_->newPage();
    if (!printing_) break;
    currentPage_ = p;
    if (OnNextPage) OnNextPage(*this, p, pageCount_);
    // OnNextPage, SetStatus and DecodePage can all let Abort run, so printing_ is checked again
    // after each before the painter is used.
    if (!printing_) break;
    SetStatus(ppConverting);
    TRasterBitmap bitmap;
    const int rc = unpacker_.DecodePage(p, TBitConvention::Fax, bitmap);
    if (!printing_) break;
    SetStatus(ppComposing);
    // A page that fails to decode or comes back empty is logged as failed and skipped; the job
    // goes on with the next page.
    if (rc < 0 || bitmap.width <= 0 || bitmap.height <= 0) {
      Log(lcFailed);
      continue;
    }
    // The whole sheet in device pixels; PagePart picks this page's share of it.
    const TPrintArea sheet{0, 0, printer_->width(), printer_->height()};
    TPrintArea area = PagePart(sheet, p, FirstPageToPrint, MultiPage, landscape);
    // The rule pen is one pixel per 300 dpi, never less than 1: 2 at 600 dpi, 4 at 1200 dpi.
    painter.setPen(QPen(Qt::black, std::max(1, dpi / 300)));
    DrawMargin(painter, area, FaxHeader, true, p);
    DrawMargin(painter, area, FaxFooter, false, p);
    // Computed after both margins so the image is sized to the area they leave.
    const TPaperSize size = PageSizeOnPaper(PrintScale, area, bitmap.width, bitmap.height, dpi);
    SetStatus(ppRendering);
    QImage image(bitmap.width, bitmap.height, QImage::Format_Mono);
    // Index 0 white and index 1 black matches the fax bit convention the page was decoded in,
    // where a set bit is black.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < bitmap.height; ++y) std::memcpy(image.scanLine(y), bitmap.Row(y).data(), bitmap.Stride());
    if (ImposeWaitBeforePrinting()) Pause();
    // A zero size draws nothing, but the page still goes on to the submitting status.
    if (size.width > 0 && size.height > 0)
      painter.drawImage(QRect(area.left, area.top, size.width, size.height), image);
    if (ImposeWaitBeforePrinting()) Pause();
    SetStatus(ppSubmitting);
  }
  if (painter.isActive()) painter.end();
  // An aborted job ends without the finished line; Abort logged it.
  if (!aborted_) Log(lcFinish);
  printing_ = false;
  SetStatus(ppIdle);
  if (StatusDisplay) StatusDisplay->hide();
  currentPage_ = 0;
}

void TFxFaxPrinter::Abort() {
  // Outside a job Abort does nothing, so a late click on the window is harmless.
  if (!printing_) return;
  // Setting uoAbort lets a decode already under way stop; PrintFax clears the option at the start
  // of the next job.
  unpacker_.SetOptions(unpacker_.Options() | uoAbort);
  printer_->abort();
  printing_ = false;
  // aborted_ keeps PrintFax from adding a finish line after the aborted one.
  aborted_ = true;
  currentPage_ = 0;
  Log(lcAborted);
  if (StatusDisplay) StatusDisplay->hide();
}

}  // namespace orv
