/*
 * Maps help context numbers to pages through help/contexts.txt and opens the page with the
 * desktop's URL handler.
 */
#include "ui_base/help.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

#include "core/program_folder.h"

namespace orv {

QString HelpPageForContext(int context) {
  const QString index = QString::fromStdString(FindDataFile("help/contexts.txt"));
  if (index.isEmpty()) return {};
  QFile file(index);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&file);
  while (!in.atEnd()) {
    // Each line is cut to single blanks and must be exactly a number and a page; the page is taken
    // relative to the folder of contexts.txt.
    const QStringList parts = in.readLine().simplified().split(' ');
    if (parts.size() == 2 && parts[0].toInt() == context)
      return QFileInfo(index).absolutePath() + "/" + parts[1];
  }
  return {};
}

bool OpenHelpContext(int context) {
  const QString page = HelpPageForContext(context);
  if (page.isEmpty()) return false;
  // The part before '#' becomes the local file URL and the rest its fragment, since fromLocalFile
  // would keep '#' as part of the path.
  const QString path = page.section('#', 0, 0);
  QUrl url = QUrl::fromLocalFile(path);
  if (page.contains('#')) url.setFragment(page.section('#', 1));
  return QDesktopServices::openUrl(url);
}

}  // namespace orv
