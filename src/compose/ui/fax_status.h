// File: compose/ui/fax_status.h
//
// The fax progress display: TFxFaxStatus, the status component a fax
// component names as its StatusDisplay; TStandardFaxDisplay, the "Fax Status"
// window it owns (number, attempt, remote station, negotiated values, page,
// bytes, elapsed time, status text, page progress, Cancel); and TFxMeter, the
// segmented progress bar inside it.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "compose/send_rules.h"
#include "faxmodem/session/abstract_fax_status.h"

class QLabel;
class QPushButton;

namespace orv {

enum TBevelStyle { bsLowered, bsRaised, bsNone };

class TFxMeter : public QWidget {
  Q_OBJECT
 public:
  explicit TFxMeter(QWidget* parent = nullptr);

  QColor BarColor, BevelColor1, BevelColor2;
  TBevelStyle BevelStyle() const { return bevelStyle_; }
  void SetBevelStyle(TBevelStyle v);
  int Max() const { return max_; }
  // Writing Max or Min does not redraw.
  void SetMax(int v) { max_ = v; }
  int Min() const { return min_; }
  void SetMin(int v) { min_ = v; }
  int Position() const { return position_; }
  void SetPosition(int v);
  int Step() const { return step_; }
  void SetStep(int v);
  // Fired when the drawn bar changes.
  std::function<void(TFxMeter&)> OnPosChange;
  const TMeterBlocks& Blocks() const { return blocks_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // After Position, Step or the control's bounds changed.
  void Recompute(bool stepOrBoundsChanged);

  TBevelStyle bevelStyle_ = bsLowered;
  int max_ = 100, min_ = 0, position_ = 0, step_ = 8;
  TMeterBlocks blocks_;
};

// A tick timer of the status window: started at a moment of the clock, it
// answers whole seconds elapsed since then or remaining of its span.
struct TStatusTimer {
  bool Running = false;
  int64_t StartMs = 0;
  int SpanSeconds = 0;
  void Start(int64_t nowMs, int spanSeconds = 0) {
    Running = true;
    StartMs = nowMs;
    SpanSeconds = spanSeconds;
  }
  void Stop() { Running = false; }
  int ElapsedSeconds(int64_t nowMs) const;
  int RemainingSeconds(int64_t nowMs) const;
};

class TStandardFaxDisplay : public QDialog {
  Q_OBJECT
 public:
  explicit TStandardFaxDisplay(QWidget* parent = nullptr);

  TFxCustomAbstractFax* Fax() const { return fax_; }
  void SetFax(TFxCustomAbstractFax* fax) { fax_ = fax; }
  // Refreshes every value from the fax component.
  void UpdateValues(TFxCustomAbstractFax* fax);
  void CancelClick();
  // The clock the two timers count on (milliseconds); tests set their own.
  std::function<int64_t()> NowMs;
  const TStatusTimer& ElapsedTimer() const { return elapsedTimer_; }
  const TStatusTimer& RedialTimer() const { return redialTimer_; }

  QLabel *fsPhoneNumber, *fsFaxFileName, *fsCoverFileName, *fsTotalPages, *fsDialAttempt;
  QLabel *fsRemoteID, *fsConnectBPS, *fsResolution, *fsWidth, *fsErrorControl;
  QLabel *fsCurrentPage, *fsPageLength, *fsBytesTransferred, *fsElapsedTime, *fsStatusMsg;
  QLabel* fsLabel19;
  TFxMeter* Meter;
  QPushButton* fsCancel;

 private:
  TFxCustomAbstractFax* fax_ = nullptr;
  TStatusTimer elapsedTimer_, redialTimer_;
};

class TFxFaxStatus : public TFxAbstractFaxStatus {
 public:
  // The window is created with the component, as a child window of `parent`.
  explicit TFxFaxStatus(TFxComponentOwner* owner = nullptr, QWidget* parent = nullptr);
  ~TFxFaxStatus() override;

  void CreateDisplay() override;
  void DestroyDisplay() override;
  void UpdateDisplay(bool first, bool last) override;
  TStandardFaxDisplay* Display() const { return display_; }

 protected:
  bool HasDisplay() const override { return display_ != nullptr; }
  void ApplyToDisplay() override;

 private:
  QWidget* parent_;
  QPointer<TStandardFaxDisplay> display_;
};

}  // namespace orv
