// File: core/button_rules.h
//
// Which of the main window's commands are enabled, from the window's state.
// Kept apart from the window so the rules can be checked as a table.
#pragma once

namespace orv {

enum class TLogPage { Outgoing, Incoming };

struct TMainWindowState {
  TLogPage page = TLogPage::Outgoing;
  bool outgoingHasRow = false;  // the filtered outgoing log has a current record
  bool receivedHasRow = false;
  bool receiveMode = false;
};

struct TCommandStates {
  bool faxGrid = false, recFaxGrid = false;
  bool newFax = false, cloneFax = false;
  bool send = false, receiveFaxes = false;
  // Edit, Delete, View, Print and their menu items.
  bool currentPageCommands = false;
  bool operator==(const TCommandStates&) const = default;
};

TCommandStates ComputeCommandStates(const TMainWindowState& s);

}  // namespace orv
