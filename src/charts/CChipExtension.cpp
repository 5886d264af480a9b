// The timing pass and the small chip operations around it.
#include "charts/CChipExtension.h"

#include <cmath>
#include <cstdint>

#include "charts/ChartMath.h"

namespace Kessaro {
namespace {

// Walks a sorted chip list once, carrying the tempo, the bar length and the tick and time at which
// either last changed, and gives each chip its times from that state. Times are measured from the
// last change and not from the previous chip, so rounding does not build up from note to note. The
// smaller operations then scale or shift those times, or put definition indexes into chips.
constexpr int kBarTicks = 13440;

// One bar of factor 1.0 lasts 240,000 / bpm ms over 13,440 ticks: 625 / 35 ms per tick at 1 bpm.
int TimeAt(int pos, double bpm, double barLength, int basePos, int baseMs) {
    // A whole bar at 120 bpm and factor 1.0 gives 13,440 * 625 / 35 = 240,000, and 240,000 / 120 =
    // 2000 ms.
    const int64_t d = (static_cast<int64_t>(pos) - basePos) * 625;
    const int64_t q = d / 35;
    // No ticks take no time, whatever the tempo (a tempo of 0 would make this 0 / 0).
    if (q == 0) return baseMs;
    const double t = barLength * static_cast<double>(q) / bpm;
    return TruncToInt32(static_cast<double>(baseMs) + std::trunc(t));
}

}  // namespace

void CChipExtension::CalculatePlayPosition(CChip& chip, double basebpm, const std::map<int, CBPM>& listBPM,
                                           double& bpm, double& dbBarLength, int& basePlayPosition, int& ms,
                                           int& nBar) {
    // Both times are taken before the switch below, so a tempo chip is itself timed at the old
    // tempo.
    chip.noteOnTime_ms = TimeAt(chip.noteOnPos, bpm, dbBarLength, basePlayPosition, ms);
    chip.noteOffTime_ms = TimeAt(chip.noteOffPos, bpm, dbBarLength, basePlayPosition, ms);
    nBar = chip.noteOnPos / kBarTicks;

    switch (chip.Channel) {
        case EChannel::BPMEx: {
            // Base tick and base time move together with the tempo. If they stayed behind, the new
            // tempo would also be applied to the ticks already passed.
            basePlayPosition = chip.noteOnPos;
            ms = chip.noteOnTime_ms;
            // A tempo that was never defined leaves the tempo as it is.
            const auto it = listBPM.find(chip.NumberInternal);
            if (it != listBPM.end()) bpm = it->second.dbBPM + (it->second.nNumber != 0 ? basebpm : 0.0);
            break;
        }
        case EChannel::BPM:
            basePlayPosition = chip.noteOnPos;
            ms = chip.noteOnTime_ms;
            bpm = chip.Number + basebpm;
            break;
        case EChannel::BarLength:
            basePlayPosition = chip.noteOnPos;
            ms = chip.noteOnTime_ms;
            dbBarLength = chip.RealBarLength;
            break;
        default:
            break;
    }
}

void CChipExtension::CalculateAllPlayPositions(ChipList& chips, double basebpm,
                                               const std::map<int, CBPM>& listBPM) {
    double bpm = 120.0;
    double dbBarLength = 1.0;
    int basePlayPosition = 0;
    int ms = 0;
    int nBar = 0;
    for (const auto& chip : chips) {
        CalculatePlayPosition(*chip, basebpm, listBPM, bpm, dbBarLength, basePlayPosition, ms, nBar);
    }
}

void CChipExtension::CalcDistanceFromBar(CChip& chip, float lastedTime_ms, float scrollSpeedDrums) {
    const int64_t time = static_cast<int64_t>(chip.noteOnTime_ms) + chip.noteOnTimeOffset_ms;
    chip.DistanceFromBar = (static_cast<float>(time) - lastedTime_ms) * scrollSpeedDrums;
}

void CChipExtension::AddPlayPositionMsForSE(CChip& chip, int increment) {
    if (chip.Channel != EChannel::BGM) return;
    chip.noteOnTime_ms = TruncToInt32(static_cast<double>(chip.noteOnTime_ms) + increment);
}

void CChipExtension::ApplyPlaySpeed(CChip& chip, double factor) {
    // A factor of 0 or less leaves the time as it is, which also avoids a division by zero.
    if (factor > 0) chip.noteOnTime_ms = TruncToInt32(chip.noteOnTime_ms / factor);
}

void CChipExtension::AssignBPMIndex(CChip& chip, int index) {
    if (chip.IsBPMChip()) chip.NumberInternal = index;
}

void CChipExtension::AssignWAVIndex(CChip& chip, int index) {
    if (chip.IsWAVChannel()) chip.NumberInternal = index;
}

void CChipExtension::AdjustInternalIndex(CChip& chip, bool condition, int zz, int newIndex) {
    // zz has to be above 0: a mark of -0 would match chips whose NumberInternal still has its
    // default 0.
    if (condition && chip.NumberInternal == -zz) chip.NumberInternal = newIndex;
}

}  // namespace Kessaro
