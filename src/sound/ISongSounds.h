// A chart's sound table as the sound front loads it, so that sound does not wait for the chart
// reader: the drum game hands its song file through this; tests hand a list.
#pragma once

#include <string>
#include <vector>

// One sound definition of a chart.
struct SongSoundEntry {
    int nNumber_Internal = 0;  // the number the chart's chips carry
    std::string strFileName;   // as the chart writes it, relative to the song's folder
    bool bIsBGMSound = false;
    bool bIsDrumsSound = false;
};

class ISongSounds {
public:
    virtual ~ISongSounds() = default;
    // The table in its own order (by internal number).
    virtual std::vector<SongSoundEntry> ListWAV() const = 0;
};
