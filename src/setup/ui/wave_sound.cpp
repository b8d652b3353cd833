#include "setup/ui/wave_sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace orv {
namespace {

std::function<void(const QString&)>& Hook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

}  // namespace

void SetWaveSoundHook(std::function<void(const QString& file)> hook) { Hook() = std::move(hook); }

bool PlayWaveFile(const QString& file) {
  if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
  if (Hook()) {
    Hook()(file);
    return true;
  }
  // One effect at a time, kept by the application so the sound plays on
  // after the caller returns.
  static QSoundEffect* effect = nullptr;
  if (!effect) effect = new QSoundEffect(QCoreApplication::instance());
  effect->stop();
  effect->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
  effect->play();
  return true;
}

}  // namespace orv
