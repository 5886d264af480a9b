// A song file's sound table as the sound front loads it.
#pragma once

#include "sound/ISongSounds.h"

class SongFile;

class SongFileSounds : public ISongSounds {
public:
    explicit SongFileSounds(const SongFile& song) : m_Song(song) {}
    std::vector<SongSoundEntry> ListWAV() const override;

private:
    const SongFile& m_Song;
};
