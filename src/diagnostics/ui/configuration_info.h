// File: diagnostics/ui/configuration_info.h
//
// The "Configuration Information" window: the configuration report in a
// read-only memo, with OK, "Copy to Clipboard" and "Save As...". The window
// gathers what only the window system knows (screen, locale, today's date)
// and hands it to the report builder with the settings and the program
// folder.
#pragma once

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

#include "diagnostics/configuration_report.h"

class QPlainTextEdit;
class QPushButton;

namespace orv {

inline constexpr const char* kConfigurationCaption = "Configuration Information";
inline constexpr const char* kCopiedText = "Information copied to Windows clipboard";
inline constexpr const char* kSavedText = "Information was saved as: ";

class TConfigurationInfo : public QDialog {
  Q_OBJECT
 public:
  // Builds the report from the running system (hourglass cursor meanwhile).
  explicit TConfigurationInfo(QWidget* parent = nullptr);
  // Shows a report built from `inputs` (tests and screenshots).
  TConfigurationInfo(const diagnostics::TReportInputs& inputs, QWidget* parent = nullptr);

  // The inputs the window system and the program give the report now.
  static diagnostics::TReportInputs CurrentInputs();

  const std::vector<std::string>& Lines() const { return lines_; }
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CopyButton = nullptr;
  QPushButton* SaveButton = nullptr;

  void CopyButtonClick();
  // Asks for a file in a save dialog starting in the program folder and
  // writes the report there.
  void SaveButtonClick();
  // Writes the report to `fileName` with CR LF lines; false when it failed.
  bool SaveReport(const QString& fileName);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildWindow(const diagnostics::TReportInputs& inputs);

  std::vector<std::string> lines_;
};

}  // namespace orv
