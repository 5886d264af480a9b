// The chart of one play run: the chosen level of a library entry read into a sorted, timed chip list
// with its sound, picture, movie and tempo tables. DTX charts go through the DTX reader; standard
// MIDI files are converted here (drums by the General MIDI map, piano on MIDI channels 1 and 2).
#pragma once

#include <map>
#include <string>

#include "charts/CChip.h"
#include "charts/DtxRecords.h"
#include "charts/InstrumentType.h"

class Folder;

namespace Kessaro {
class DTXLoader;
}
namespace engine {
struct MidiFile;
}

class SongFile {
public:
    // Nothing loaded: Unknown, no chips.
    SongFile() = default;
    // Loads the chart of song.dtxFullPath, then folds cymbals into left cymbals when the setting
    // asks for it. song.dtxFullPath becomes absolute.
    explicit SongFile(Folder& song);

    SongFile(SongFile&&) = default;
    SongFile& operator=(SongFile&&) = default;

    InstrumentType instrumentType = InstrumentType::Unknown;
    // Header tempo (DTX) or the first tempo event (MIDI); 0 for a MIDI file without one.
    double BPM = 0.0;
    Kessaro::ChipList listChip;
    std::map<int, Kessaro::CAVIBase> listAVI;  // by number
    std::map<int, Kessaro::CBMPbase> listBMP;  // by number
    std::map<int, Kessaro::CBPM> listBPM;      // by internal number
    std::map<int, Kessaro::CWAVBase> listWAV;  // by internal number

    // Reads a ".dtx" or ".mid" file (the extension in any case). Failures are logged and leave the
    // song file empty and Unknown; false then, with ErrorText() saying why.
    bool Load(Folder& song);
    // Takes over the lists and the header tempo of a reader that finished.
    void Fill(Kessaro::DTXLoader& dtx);
    // Converts a parsed MIDI file; false (nothing filled) for a file without a time base.
    bool Fill(const engine::MidiFile& midi, const Folder& song);

    // A Cymbal chip goes when a LeftCymbal chip shares its tick, otherwise it becomes one.
    void CombineCY2LC();
    // The time offset of every Click chip, so clicks sound ahead by the player's input latency.
    void SetOffsetForClick(int offset);

    // Why the last Load failed; empty after a successful one.
    const std::string& ErrorText() const { return m_Error; }
    // The language key of that reason ("ChartMissing", "ChartTooLarge", ...); empty after success.
    const std::string& ErrorKey() const { return m_ErrorKey; }

private:
    void Clear();
    // Logs the line (and the reason after it), empties everything; false.
    bool Fail(const std::string& logLine, const std::string& reason, const std::string& key);

    std::string m_Error;
    std::string m_ErrorKey;
};
