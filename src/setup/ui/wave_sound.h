// File: setup/ui/wave_sound.h
//
// The program's sound playing: a WAV file played asynchronously with
// QSoundEffect; a missing file plays nothing. Tests see the files asked
// for through a hook instead of hearing them.
#pragma once

#include <QString>
#include <functional>

namespace orv {

// Plays `file` when it exists; false when it does not.
bool PlayWaveFile(const QString& file);
// Stands in for playing (nullptr plays again).
void SetWaveSoundHook(std::function<void(const QString& file)> hook);

}  // namespace orv
