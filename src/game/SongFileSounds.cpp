// The chart's sound definitions, in the order of their internal numbers.
#include "game/SongFileSounds.h"

#include "library/SongFile.h"

std::vector<SongSoundEntry> SongFileSounds::ListWAV() const {
    std::vector<SongSoundEntry> out;
    out.reserve(m_Song.listWAV.size());
    for (const auto& [number, wav] : m_Song.listWAV) {
        out.push_back({wav.nNumber_Internal, wav.strFileName, wav.bIsBGMSound, wav.bIsDrumsSound});
    }
    return out;
}
