// The lines of a session log ("Lastsend.log", "Lastrec.log"), CR LF ended,
// with the date and time cut off its time-stamped entries so tests can
// compare whole logs.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <string>

namespace orv::testing {

inline QStringList SessionLogLines(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.endsWith("\r\n")) << path;
  QStringList lines = text.split("\r\n");
  lines.removeLast();
  for (QString& line : lines)
    for (const char* stamped : {"Start:", "Finish: ", "Stopped receive mode:"})
      if (line.startsWith(stamped)) line = stamped;
  return lines;
}

}  // namespace orv::testing
