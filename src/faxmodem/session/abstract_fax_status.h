// File: faxmodem/session/abstract_fax_status.h
//
// TFxAbstractFaxStatus: the owner of a fax status window. A concrete status
// component provides the three display operations; the fax component calls
// UpdateDisplay before each OnFaxStatus. Property writes are forwarded to the
// display when one exists.
#pragma once

#include <string>

#include "faxmodem/session/abstract_fax.h"

namespace orv {

enum TStatusPosition { spDefault, spDesigned, spScreenCenter };

class TFxAbstractFaxStatus : public TFxBaseComponent {
 public:
  explicit TFxAbstractFaxStatus(TFxComponentOwner* owner = nullptr) : TFxBaseComponent(owner) {}
  ~TFxAbstractFaxStatus() override = default;

  TStatusPosition Position() const { return position_; }
  void SetPosition(TStatusPosition v);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  TFxCustomAbstractFax* Fax() const { return fax_; }
  void SetFax(TFxCustomAbstractFax* v) { fax_ = v; }

  // A concrete status component creates its window here and copies the
  // window's Position, Ctl3D, Visible and Caption into these properties.
  virtual void CreateDisplay() {}
  virtual void DestroyDisplay() {}
  virtual void UpdateDisplay(bool first, bool last) = 0;

 protected:
  virtual bool HasDisplay() const { return false; }
  void ComponentRemoved(TFxBaseComponent* component) override {
    if (fax_ && static_cast<TFxBaseComponent*>(fax_) == component) fax_ = nullptr;
  }
  // Called after a property write when a display exists.
  virtual void ApplyToDisplay() {}

 private:
  TStatusPosition position_ = spDefault;
  bool ctl3D_ = true, visible_ = false;
  std::string caption_ = "Fax Status";
  TFxCustomAbstractFax* fax_ = nullptr;
};

}  // namespace orv
