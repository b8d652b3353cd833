/*
 * Shows the live progress of a fax send or receive. It provides a meter that draws a position as
 * spaced blocks, tick-counting timers, a modeless status window and the status component that owns
 * the window. The component creates the window at construction, and each UpdateDisplay call hands
 * the window the fax session. The first update attaches the fax and shows the window, later ones
 * refresh the caption/value rows from the session, and the last one hides it. The window's elapsed
 * and redial timers read one monotonic millisecond clock that can be replaced through NowMs.
 */
#include "compose/ui/fax_status.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "faxmodem/session/receive_fax.h"
#include "faxmodem/session/send_fax.h"
#include "faxmodem/protocol/fax_session.h"
#include "ui_base/window_helpers.h"

namespace orv {

namespace {
// The progress code a Class 2 modem's hang-up report leaves.
constexpr int kProgressClass2Hangup = 28;
}  // namespace

// ---------------------------------------------------------------- meter

TFxMeter::TFxMeter(QWidget* parent) : QWidget(parent) {
  // The blocks take the palette's highlight colour, and the bevel takes its light and dark
  // colours.
  const QPalette palette = QApplication::palette();
  BarColor = palette.color(QPalette::Highlight);
  BevelColor1 = palette.color(QPalette::Light);
  BevelColor2 = palette.color(QPalette::Dark);
  resize(150, 16);
  Recompute(true);
}

void TFxMeter::SetBevelStyle(TBevelStyle v) {
  bevelStyle_ = v;
  update();
}

void TFxMeter::SetPosition(int v) {
  position_ = v;
  // A position change repaints only when the whole or partial blocks change, so small moves inside
  // one block cost no paint.
  Recompute(false);
}

void TFxMeter::SetStep(int v) {
  step_ = v;
  Recompute(true);
}

void TFxMeter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Recompute(true);
}

void TFxMeter::Recompute(bool stepOrBoundsChanged) {
  const TMeterBlocks blocks = ComputeMeterBlocks(position_, min_, max_, width(), step_);
  const bool changed = blocks.Blocks != blocks_.Blocks || blocks.Partial != blocks_.Partial;
  blocks_ = blocks;
  if (changed) {
    update();
    // OnPosChange fires only when the drawn blocks change, not on every SetPosition.
    if (OnPosChange) OnPosChange(*this);
  } else if (stepOrBoundsChanged) {
    update();
  }
}

void TFxMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(BevelColor2, 1));
  const int right = width() - 1, bottom = height() - 1;
  // Lowered puts the dark colour on the top and left edges and Raised puts it on the bottom and
  // right; bsNone draws no bevel.
  if (bevelStyle_ != bsNone) {
    const QColor topLeft = bevelStyle_ == bsLowered ? BevelColor2 : BevelColor1;
    const QColor bottomRight = bevelStyle_ == bsLowered ? BevelColor1 : BevelColor2;
    painter.setPen(QPen(topLeft, 1));
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
    painter.setPen(QPen(bottomRight, 1));
    painter.drawLine(right, 0, right, bottom);
    painter.drawLine(0, bottom, right, bottom);
  }
  // Block i covers x from i x Step + 2 up to (i + 1) x Step, y from 2 up to
  // height - 2: Step - 2 pixels with 2-pixel gaps.
  const int blockHeight = std::max(0, height() - 4);
  for (int i = 0; i < blocks_.Blocks; ++i)
    painter.fillRect(i * step_ + 2, 2, step_ - 2, blockHeight, BarColor);
  if (blocks_.Partial && blocks_.PartialWidth > 0) {
    // The partial block starts where the next whole block would. With step 10 and 3 whole blocks,
    // lastLeft is 22 and the partial block starts at x = 32; with no whole block, lastLeft is 2 -
    // 10 and it starts at x = 2.
    const int lastLeft = blocks_.Blocks > 0 ? (blocks_.Blocks - 1) * step_ + 2 : 2 - step_;
    painter.fillRect(lastLeft + step_, 2, blocks_.PartialWidth, blockHeight, BarColor);
  }
}

// ---------------------------------------------------------------- timers

int TStatusTimer::ElapsedSeconds(int64_t nowMs) const {
  // Counted in whole ticks of 55 ms, as the port's timers are.
  const int64_t ticks = std::max<int64_t>(0, nowMs - StartMs) / 55;
  // For example, 1000 ms is 18 ticks, or 990 ms, giving 0 seconds; 2000 ms is 36 ticks, or 1980
  // ms, giving 1 second. A time before StartMs counts as zero.
  return static_cast<int>(ticks * 55 / 1000);
}

int TStatusTimer::RemainingSeconds(int64_t nowMs) const {
  // Stays at 0 once the span has passed.
  return std::max(0, SpanSeconds - ElapsedSeconds(nowMs));
}

// ---------------------------------------------------------------- window

namespace {

int64_t MonotonicMs() {
  // The clock starts on the first call, so values are milliseconds since then and never go
  // backwards.
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

// A framed group of caption/value rows.
class TGroup {
 public:
  // The parent widget owns the frame, so it outlives the TGroup, which is only a local in the
  // window's constructor.
  explicit TGroup(QWidget* parent, QVBoxLayout* into) : frame_(new QFrame(parent)) {
    frame_->setFrameShape(QFrame::StyledPanel);
    frame_->setFrameShadow(QFrame::Sunken);
    grid_ = new QGridLayout(frame_);
    grid_->setContentsMargins(8, 4, 8, 4);
    grid_->setVerticalSpacing(2);
    into->addWidget(frame_);
  }
  QLabel* Row(const char* caption, const char* valueName, bool shown = true) {
    auto* label = new QLabel(caption, frame_);
    auto* value = new QLabel(frame_);
    value->setObjectName(valueName);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::NoTextInteraction);
    // Each call appends a row below the existing ones.
    const int row = grid_->rowCount();
    grid_->addWidget(label, row, 0);
    grid_->addWidget(value, row, 1);
    // A hidden row still has its value set by UpdateValues, but it takes no space on screen.
    label->setVisible(shown);
    value->setVisible(shown);
    return value;
  }
  QFrame* Frame() const { return frame_; }

 private:
  QFrame* frame_;
  QGridLayout* grid_ = nullptr;
};

}  // namespace

// NowMs defaults to MonotonicMs and can be replaced to drive the timers.
TStandardFaxDisplay::TStandardFaxDisplay(QWidget* parent) : QDialog(parent), NowMs(MonotonicMs) {
  setObjectName("StandardFaxDisplay");
  // The customized title bar has no close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Modeless, so the session keeps running while the window shows.
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(4);
  TGroup g1(this, layout);
  fsPhoneNumber = g1.Row("Phone number:", "fsPhoneNumber");
  fsFaxFileName = g1.Row("Fax file name:", "fsFaxFileName", false);
  fsCoverFileName = g1.Row("Cover file name:", "fsCoverFileName", false);
  fsTotalPages = g1.Row("Total pages:", "fsTotalPages");
  fsDialAttempt = g1.Row("Dial attempt:", "fsDialAttempt");
  TGroup g2(this, layout);
  fsRemoteID = g2.Row("Remote ID:", "fsRemoteID");
  fsConnectBPS = g2.Row("Connect BPS:", "fsConnectBPS");
  fsResolution = g2.Row("Resolution:", "fsResolution");
  fsWidth = g2.Row("Width:", "fsWidth");
  fsErrorControl = g2.Row("Error control:", "fsErrorControl");
  TGroup g3(this, layout);
  fsCurrentPage = g3.Row("Current page:", "fsCurrentPage");
  fsPageLength = g3.Row("Page length:", "fsPageLength");
  TGroup g4(this, layout);
  fsBytesTransferred = g4.Row("Bytes transferred:", "fsBytesTransferred");
  fsElapsedTime = g4.Row("Elapsed time:", "fsElapsedTime");
  TGroup g5(this, layout);
  fsStatusMsg = g5.Row("Status:", "fsStatusMsg");
  // The last group: the page progress caption and the meter at fixed places.
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  // The width fits the meter at x = 99, 406 pixels wide, plus an 8-pixel margin.
  panel->setFixedSize(99 + 406 + 8, 34);
  fsLabel19 = new QLabel("Page progress:", panel);
  fsLabel19->setObjectName("fsLabel19");
  fsLabel19->move(8, 9);
  fsLabel19->resize(160, 16);
  Meter = new TFxMeter(panel);
  Meter->setObjectName("Meter");
  Meter->setGeometry(99, 7, 406, 20);
  // Blocks are 10 pixels apart: 8 drawn and a 2-pixel gap.
  Meter->SetStep(10);
  Meter->SetPosition(0);
  layout->addWidget(panel);
  fsCancel = new QPushButton("Cancel", this);
  fsCancel->setObjectName("fsCancel");
  layout->addWidget(fsCancel, 0, Qt::AlignHCenter);
  connect(fsCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  fsElapsedTime->setText("00:00");
}

void TStandardFaxDisplay::CancelClick() {
  // Does nothing until SetFax has given a session.
  if (fax_) fax_->AbortFax();
}

void TStandardFaxDisplay::UpdateValues(TFxCustomAbstractFax* fax) {
  if (!fax) return;
  const int p = fax->ProgressCode();
  const int64_t now = NowMs();
  // Null for a receive session; the sender-only values and the meter depend on it.
  auto* sender = dynamic_cast<TFxCustomSendFax*>(fax);
  // The connection has begun with the remote's id or the session's
  // parameters, and is over when the session finishes, is aborted or a
  // Class 2 modem reports its hang-up code.
  if (!elapsedTimer_.Running && (p == pcGotRemoteId || p == pcGotParams)) elapsedTimer_.Start(now);
  if (elapsedTimer_.Running && (p == pcFinished || p == pcUserAbort || p == kProgressClass2Hangup)) elapsedTimer_.Stop();
  // The redial countdown starts when the busy wait begins and stops on any other code. It spans
  // the sender's retry wait, or 0 seconds without a sender.
  if (!redialTimer_.Running && p == pcBusyWait)
    redialTimer_.Start(now, sender ? sender->DialRetryWait() : 0);
  else if (redialTimer_.Running && p != pcBusyWait)
    redialTimer_.Stop();

  auto number = [](int64_t v) { return QString::number(v); };
  if (sender) {
    fsPhoneNumber->setText(QString::fromStdString(sender->PhoneNumber));
    fsFaxFileName->setText(QString::fromStdString(ShortFaxFileName(sender->FaxFile())));
    fsCoverFileName->setText(QString::fromStdString(ShortFaxFileName(sender->CoverFile)));
    fsDialAttempt->setText(number(sender->DialAttempt()));
  } else {
    fsPhoneNumber->clear();
    fsCoverFileName->clear();
    if (auto* receiver = dynamic_cast<TFxCustomReceiveFax*>(fax))
      fsFaxFileName->setText(QString::fromStdString(ShortFaxFileName(receiver->FaxFile())));
    // A receive session always shows dial attempt 1.
    fsDialAttempt->setText("1");
  }
  fsTotalPages->setText(number(fax->PageCount()));
  fsRemoteID->setText(QString::fromStdString(fax->RemoteStationId()));
  fsConnectBPS->setText(number(fax->SessionSpeed()));
  fsResolution->setText(QString::fromStdString(ResolutionText(fax->SessionResolution())));
  fsWidth->setText(QString::fromStdString(WidthText(fax->SessionPageWidth())));
  fsErrorControl->setText(QString::fromStdString(ErrorControlText(fax->SessionErrorCorrection())));
  // Page number 0 is shown as the cover page.
  fsCurrentPage->setText(fax->PageNumber() == 0 ? QString("<cover page>") : number(fax->PageNumber()));
  const int64_t pageSize = fax->PageSize(), bytesDone = fax->BytesDone();
  fsPageLength->setText(number(pageSize));
  fsBytesTransferred->setText(number(bytesDone));
  fsElapsedTime->setText(elapsedTimer_.Running
                             ? QString::fromStdString(FormatElapsed(elapsedTimer_.ElapsedSeconds(now)))
                             : QString("00:00"));
  std::string status = TFxCustomAbstractFax::ProgressText(p);
  // During a busy wait, the countdown's remaining time is appended to the status text.
  if (p == pcBusyWait) status += FormatElapsed(redialTimer_.RemainingSeconds(now));
  // The post-page message the line carried (MPS, EOM or EOP), as the
  // progress text alone names EOP whatever was sent.
  if (p == pcSendingEop && sender && !sender->PostPageMessage().empty()) status += ": " + sender->PostPageMessage();
  fsStatusMsg->setText(QString::fromStdString(status));
  // Only a send session has a page meter; otherwise the meter is hidden and the caption reads N/A.
  if (!sender) {
    Meter->hide();
    fsLabel19->setText("Page progress: N/A");
    return;
  }
  Meter->SetMin(0);
  Meter->SetMax(100);
  // The bounds are set to 0..100 so the percentage from PagePercent maps straight onto the meter.
  Meter->SetPosition(PagePercent(bytesDone, pageSize));
}

// ---------------------------------------------------------------- status component

TFxFaxStatus::TFxFaxStatus(TFxComponentOwner* owner, QWidget* parent)
    : TFxAbstractFaxStatus(owner), parent_(parent) {
  // The window exists from construction on; the destructor deletes it through DestroyDisplay.
  CreateDisplay();
}

TFxFaxStatus::~TFxFaxStatus() { DestroyDisplay(); }

void TFxFaxStatus::CreateDisplay() {
  display_ = new TStandardFaxDisplay(parent_);
  display_->SetFax(Fax());
  display_->setWindowTitle(QString::fromStdString(Caption()));
}

void TFxFaxStatus::DestroyDisplay() { delete display_.data(); }

void TFxFaxStatus::ApplyToDisplay() {
  display_->setWindowTitle(QString::fromStdString(Caption()));
  // Centres the window only for spScreenCenter; otherwise it stays where it is.
  if (Position() == spScreenCenter) CenterWindow(display_);
  display_->setVisible(Visible());
}

void TFxFaxStatus::UpdateDisplay(bool first, bool last) {
  if (!display_) return;
  // The first update attaches the current fax, then places and shows the window before filling it.
  if (first) {
    display_->SetFax(Fax());
    if (Position() == spScreenCenter) CenterWindow(display_);
    display_->show();
  }
  // The last update hides the window and skips the refresh.
  if (last) {
    display_->hide();
    return;
  }
  display_->UpdateValues(Fax());
}

}  // namespace orv
