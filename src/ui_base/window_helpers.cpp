/*
 * Shared window helpers. Placement is saved to and restored from the program's INI file, in a
 * section per window class and screen DPI. Forms are centred over the main window or the screen.
 * Message boxes and beeps go through file-wide callbacks when tests set them. A few widget
 * builders and the default font chooser complete the file.
 */
#include "ui_base/window_helpers.h"

#include <QApplication>
#include <QFontDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "core/ini_file.h"
#include "core/placement.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "ui_base/help.h"

namespace orv {
namespace {

QScreen* ScreenOf(const QWidget* form) {
  QScreen* screen = form->screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

std::string SectionFor(const QWidget* form) {
  // The logical DPI is rounded to the nearest whole number, e.g. 96.4 to 96, so each DPI keeps its
  // own placement.
  int dpi = static_cast<int>(ScreenOf(form)->logicalDotsPerInch() + 0.5);
  return PlacementSectionName(WindowClassName(form).toStdString(), dpi);
}

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (WindowClassName(w).toUpper() == "TMAINSCREEN") return w;
  return nullptr;
}

// The program's texts break lines with CR or CR LF; Qt wants LF.
QString ForDisplay(QString text) {
  // CR LF is replaced first so that it becomes one LF rather than two.
  return text.replace("\r\n", "\n").replace('\r', '\n');
}

TMessageResponder responder;

bool Ask(const QString& text, const QString& caption, QMessageBox::StandardButton defaultButton) {
  // With a responder installed, its answer is taken and no message box is shown.
  if (responder) return responder(text, caption);
  return QMessageBox::question(QApplication::activeWindow(), caption, ForDisplay(text),
                               QMessageBox::Yes | QMessageBox::No,
                               defaultButton) == QMessageBox::Yes;
}

}  // namespace

QString WindowClassName(const QWidget* form) {
  // Qt reports "orv::TMainScreen"; the stored name is the bare class name.
  const QString name = QString::fromLatin1(form->metaObject()->className());
  // section("::", -1) keeps the part after the last "::"; a name without one stays whole.
  return name.section("::", -1);
}

void SaveWindowPlacement(QWidget* form) {
  // For a maximized window normalGeometry holds its restored size, which is what gets stored;
  // Right and Bottom are stored as left plus width and top plus height.
  const QRect r = form->normalGeometry().isValid() ? form->normalGeometry() : form->geometry();
  auto num = [](int v) { return std::to_string(v); };
  TIniFile(IniFileName())
      .WriteEntries({{SectionFor(form), "Left", num(r.left())},
                     {SectionFor(form), "Top", num(r.top())},
                     {SectionFor(form), "Right", num(r.left() + r.width())},
                     {SectionFor(form), "Bottom", num(r.top() + r.height())},
                     {SectionFor(form), "Maximized", form->isMaximized() ? "1" : "0"}});
}

void RestoreWindowPlacement(QWidget* form) {
  TIniFile ini(IniFileName());
  const std::string section = SectionFor(form);
  TRect r{ini.ReadInteger(section, "Left", 0), ini.ReadInteger(section, "Top", 0),
          ini.ReadInteger(section, "Right", 0), ini.ReadInteger(section, "Bottom", 0)};
  // Without a stored flag the window's present state decides; a maximized window is shown
  // maximized and takes no stored rectangle.
  if (ini.ReadBool(section, "Maximized", form->isMaximized())) {
    form->showMaximized();
    return;
  }
  // A Bottom of 0 means no placement was stored, so the window is centred and its current
  // rectangle used instead.
  if (r.Bottom == 0) {
    CenterWindow(form);
    const QRect g = form->geometry();
    r = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  }
  const QRect screen = ScreenOf(form)->geometry();
  r = FitRectToScreen(r, screen.width(), screen.height());
  // E.g. Left 100, Top 50, Right 900 and Bottom 650 give an 800 by 600 window at 100, 50, after
  // FitRectToScreen has fitted the rectangle to the screen.
  form->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void CenterWindow(QWidget* form) {
  QWidget* main = MainWindow();
  const QRect screen = ScreenOf(form)->geometry();
  const QSize size = form->frameGeometry().size();
  // The main window itself, a missing main window or a maximized one centres the form on the
  // screen: e.g. an 800 by 600 frame on a 1920 by 1080 screen moves to 560, 240.
  if (WindowClassName(form).toUpper() == "TMAINSCREEN" || !main || main->isMaximized()) {
    form->move((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2);
  } else {
    const QRect m = main->frameGeometry();
    form->move(m.left() + (m.width() - size.width()) / 2,
               m.top() + (m.height() - size.height()) / 2);
  }
  // Windows that offer a maximize button also get the system menu.
  if (form->windowFlags() & Qt::WindowMaximizeButtonHint)
    form->setWindowFlag(Qt::WindowSystemMenuHint, true);
}

void SetMessageResponder(TMessageResponder r) { responder = std::move(r); }

namespace {
std::function<void()> beepHook;
}

void Beep() {
  if (beepHook) beepHook();
  else QApplication::beep();
}

void SetBeepHook(std::function<void()> hook) { beepHook = std::move(hook); }

void ShowInformation(const QString& text) { ShowInformation(text, "Information"); }

void ShowInformation(const QString& text, const QString& caption) {
  if (responder) {
    // For a plain message the responder's answer is ignored.
    responder(text, caption);
    return;
  }
  QMessageBox::information(QApplication::activeWindow(), caption, ForDisplay(text));
}

bool AskYesNo(const QString& text, const QString& caption) {
  return Ask(text, caption, QMessageBox::Yes);
}

bool AskYesNoDefaultNo(const QString& text, const QString& caption) {
  return Ask(text, caption, QMessageBox::No);
}

void ShowProblemSolver() { OpenHelpContext(kHelpProblemSolver); }

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  if (!hint.isEmpty()) b->setToolTip(hint);
  // Without auto-default the button does not become the dialog's default button when it gets
  // focus.
  b->setAutoDefault(false);
  return b;
}

void ShowMenuBelow(QWidget* button, QMenu* menu) {
  // The menu opens at the button's lower left corner, mapped to screen coordinates.
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void ChooseDefaultFont() {
  // Settings are reloaded first so the dialog starts from the stored font.
  LoadSettings();
  QFont font(QString::fromStdString(Settings.DefaultFontName), Settings.DefaultFontSize);
  font.setBold(Settings.DefaultFontBold);
  font.setItalic(Settings.DefaultFontItalic);
  font.setUnderline(Settings.DefaultFontUnderline);
  bool ok = false;
  QFont chosen = QFontDialog::getFont(&ok, font, QApplication::activeWindow());
  // Cancelling leaves Settings as they were reloaded and saves nothing.
  if (!ok) return;
  Settings.DefaultFontName = chosen.family().toStdString();
  // pointSize is -1 for a font sized in pixels, and the stored size is then kept.
  Settings.DefaultFontSize = chosen.pointSize() > 0 ? chosen.pointSize() : Settings.DefaultFontSize;
  Settings.DefaultFontBold = chosen.bold();
  Settings.DefaultFontItalic = chosen.italic();
  Settings.DefaultFontUnderline = chosen.underline();
  SaveSettings();
}

}  // namespace orv
