// Chip operations: turning tick positions into millisecond times along tempo and bar-length changes,
// and the per-frame distance of a chip from the judge line.
#pragma once

#include <map>

#include "charts/CChip.h"
#include "charts/DtxRecords.h"

namespace Kessaro {

class CChipExtension {
public:
    CChipExtension() = delete;

    // One step of the timing pass over a sorted list: the chip's note-on and note-off times from the
    // running state, then a tempo or bar-length chip changes that state for the ticks after it.
    // Tick differences are 64-bit, so a chart of any length times without wrapping.
    static void CalculatePlayPosition(CChip& chip, double basebpm, const std::map<int, CBPM>& listBPM,
                                      double& bpm, double& dbBarLength, int& basePlayPosition, int& ms,
                                      int& nBar);
    // The whole timing pass over a sorted list, from tempo 120 and bar length 1.0.
    static void CalculateAllPlayPositions(ChipList& chips, double basebpm,
                                          const std::map<int, CBPM>& listBPM);

    // Single precision, as the scenes place chips.
    static void CalcDistanceFromBar(CChip& chip, float lastedTime_ms, float scrollSpeedDrums);
    // Moves a BGM chip's time by the music adjustment; other chips are left alone.
    static void AddPlayPositionMsForSE(CChip& chip, int increment);
    // Divides the note-on time by a play-speed factor above 0; the note-off time is not changed.
    static void ApplyPlaySpeed(CChip& chip, double factor);

    static void AssignBPMIndex(CChip& chip, int index);
    static void AssignWAVIndex(CChip& chip, int index);
    // Resolves a forward reference: a chip still holding the mark -zz gets the definition's index.
    static void AdjustInternalIndex(CChip& chip, bool condition, int zz, int newIndex);
};

}  // namespace Kessaro
