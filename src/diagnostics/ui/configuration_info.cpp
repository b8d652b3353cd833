/*
 * The configuration window gathers the facts only the window system knows into TReportInputs,
 * builds the report once into lines_ and shows it in a read-only fixed-font view with copy and
 * save buttons. Screen, clipboard and file all use lines_, so what is copied or saved matches what
 * is shown, except that ReportText ends lines with CR LF.
 */
#include "diagnostics/ui/configuration_info.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "ui_base/modal.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

std::string Str(const QString& text) { return text.toStdString(); }

}  // namespace

TConfigurationInfo::TConfigurationInfo(QWidget* parent) : QDialog(parent) {
  // A wait cursor covers reading the live system and building the report.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  BuildWindow(CurrentInputs());
  QApplication::restoreOverrideCursor();
}

TConfigurationInfo::TConfigurationInfo(const diagnostics::TReportInputs& inputs, QWidget* parent)
    : QDialog(parent) {
  // Uses the given inputs as they are, reading nothing live and leaving the cursor alone.
  BuildWindow(inputs);
}

diagnostics::TReportInputs TConfigurationInfo::CurrentInputs() {
  // Root, VersionText and Windows keep their defaults, so the system root is read and the user's
  // processes are listed.
  diagnostics::TReportInputs in;
  const QLocale user;
  const QLocale system = QLocale::system();
  in.Today = Str(user.toString(QDate::currentDate(), QLocale::LongFormat));
  in.Uname = diagnostics::ReadUname();
  // Without a primary screen the defaults stay: 0 by 0, depth 0, 96 dpi.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    in.Screen.Width = screen->geometry().width();
    in.Screen.Height = screen->geometry().height();
    in.Screen.BitsPerPixel = screen->depth();
    // The dpi is rounded, so 119.6 reads as 120 and counts as large fonts.
    in.Screen.LogicalDpi = static_cast<int>(std::lround(screen->logicalDotsPerInch()));
  }
  diagnostics::TLocaleFacts& l = in.Locale;
  l.UserLanguage = Str(QLocale::languageToString(user.language()));
  l.SystemLanguage = Str(QLocale::languageToString(system.language()));
  l.UserCountry = Str(QLocale::territoryToString(user.territory()));
  l.SystemCountry = Str(QLocale::territoryToString(system.territory()));
  l.ShortDate = Str(user.dateFormat(QLocale::ShortFormat));
  l.LongDate = Str(user.dateFormat(QLocale::LongFormat));
  l.ShortTime = Str(user.timeFormat(QLocale::ShortFormat));
  l.LongTime = Str(user.timeFormat(QLocale::LongFormat));
  l.ThousandsSeparator = Str(user.groupSeparator());
  // Takes the settings as they stand when the window opens.
  in.Settings = Settings;
  in.ProgramFolder = ProgramFolder();
  in.IniFileName = IniFileName();
  in.Uid = static_cast<long>(::getuid());
  in.OwnPid = static_cast<long>(::getpid());
  return in;
}

void TConfigurationInfo::BuildWindow(const diagnostics::TReportInputs& inputs) {
  setObjectName("ConfigurationInfo");
  setWindowTitle(kConfigurationCaption);
  // The report is built once here; copy and save reuse lines_ without reading the system again.
  lines_ = diagnostics::BuildConfigurationReport(inputs);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Memo1->setFont(fixed);
  // Tab stops every four blank widths line up the columns that labels and log lines make with
  // tabs.
  Memo1->setTabStopDistance(QFontMetricsF(fixed).horizontalAdvance(' ') * 4);
  QStringList text;
  for (const std::string& line : lines_) text << QString::fromStdString(line);
  Memo1->setPlainText(text.join('\n'));

  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  CopyButton = new QPushButton("Copy to Clipboard", this);
  CopyButton->setObjectName("CopyButton");
  SaveButton = new QPushButton("Save As...", this);
  SaveButton->setObjectName("SaveButton");
  connect(OKButton, &QPushButton::clicked, this, [this] { done(kModalOk); });
  connect(CopyButton, &QPushButton::clicked, this, [this] { CopyButtonClick(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CopyButton);
  buttons->addWidget(SaveButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1);
  layout->addLayout(buttons);
  resize(640, 480);
}

void TConfigurationInfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Moving the caret after the base show makes the report open at its first line.
  Memo1->moveCursor(QTextCursor::Start);
  Memo1->ensureCursorVisible();
}

void TConfigurationInfo::CopyButtonClick() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(diagnostics::ReportText(lines_)));
  ShowInformation(kCopiedText, kConfigurationCaption);
}

void TConfigurationInfo::SaveButtonClick() {
  // Linux file names tell letter case apart: the filter shows both spellings.
  QFileDialog dialog(this, "Save As", QString::fromStdString(ProgramFolder()), "Text files (*.TXT *.txt)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Cancel or an empty selection ends quietly, and SaveReport reports its own failures.
  if (ShowModal(dialog) != kModalOk) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return;
  if (SaveReport(chosen.first())) ShowInformation(kSavedText + chosen.first());
}

bool TConfigurationInfo::SaveReport(const QString& fileName) {
  const std::string text = diagnostics::ReportText(lines_);
  // QSaveFile writes a temporary file that only commit puts in place, so a failed save leaves an
  // existing file unchanged.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
      !file.commit()) {
    ShowInformation("Unable to write " + fileName + ":\r" + file.errorString());
    return false;
  }
  return true;
}

}  // namespace orv
