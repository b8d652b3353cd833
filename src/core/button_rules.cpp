/*
 * Derives each main-window command's enabled flag from the shown log page, whether each log has a
 * current record, and receive mode.
 */
#include "core/button_rules.h"

namespace orv {

TCommandStates ComputeCommandStates(const TMainWindowState& s) {
  const bool outgoing = s.page == TLogPage::Outgoing;
  TCommandStates c;
  c.faxGrid = s.outgoingHasRow;
  c.recFaxGrid = s.receivedHasRow;
  c.newFax = outgoing;
  c.cloneFax = outgoing && s.outgoingHasRow;
  c.send = s.outgoingHasRow;
  c.receiveFaxes = !s.receiveMode;
  c.currentPageCommands = outgoing ? s.outgoingHasRow : s.receivedHasRow;
  return c;
}

}  // namespace orv
