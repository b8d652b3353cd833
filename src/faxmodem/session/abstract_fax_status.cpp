/*
 * Stores each status-window property and pushes it to the window at once when one exists; without
 * one the values wait to be copied in later.
 */
#include "faxmodem/session/abstract_fax_status.h"

namespace orv {

void TFxAbstractFaxStatus::SetPosition(TStatusPosition v) {
  position_ = v;
  if (HasDisplay()) ApplyToDisplay();
}

void TFxAbstractFaxStatus::SetCtl3D(bool v) {
  ctl3D_ = v;
  if (HasDisplay()) ApplyToDisplay();
}

void TFxAbstractFaxStatus::SetVisible(bool v) {
  visible_ = v;
  if (HasDisplay()) ApplyToDisplay();
}

void TFxAbstractFaxStatus::SetCaption(const std::string& v) {
  caption_ = v;
  if (HasDisplay()) ApplyToDisplay();
}

}  // namespace orv
