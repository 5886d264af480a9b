// Hit error, windows and the pad-to-chip rule.
#include "game/HitJudgement.h"

#include <cmath>

#include "charts/EnumConverter.h"

using Kessaro::EChannel;

namespace game {

namespace {

// Works out how far a hit is from a chip and what that distance means. HitError_ms keeps the sign,
// which IsLateMiss needs, while IsWithinHitWindow and JudgeHit use only the size, so early and
// late hits count alike. ChipBelongsToPad decides separately, without looking at time.
float AbsError(double error_ms) { return std::fabs(static_cast<float>(error_ms)); }

}  // namespace

double HitError_ms(double lastedTime_ms, int bgmOffset_ms, int noteOnTime_ms) {
    // At clock 1020 with offset -5, a chip at 1000 gives 15, a late hit.
    return lastedTime_ms + bgmOffset_ms - noteOnTime_ms;
}

bool IsWithinHitWindow(double error_ms, const GameRules::CJudge& windows) {
    return AbsError(error_ms) < static_cast<float>(windows.Miss);
}

bool IsLateMiss(double lateError_ms, const GameRules::CJudge& windows) {
    // An early chip has a negative error and is not missed yet.
    return static_cast<float>(lateError_ms) > static_cast<float>(windows.Miss);
}

Judge JudgeHit(double error_ms, const GameRules::CJudge& windows) {
    const float e = AbsError(error_ms);
    if (e <= static_cast<float>(windows.Perfect)) return Judge::Perfect;
    if (e <= static_cast<float>(windows.Good)) return Judge::Good;
    return Judge::Miss;
}

bool ChipBelongsToPad(EChannel channel, EPad pad, bool strictHH) {
    if (!IsDrumPad(pad)) return false;
    if (strictHH && (channel == EChannel::HiHatClose || channel == EChannel::HiHatOpen ||
                     channel == EChannel::LeftPedal)) {
        return EnumConverter::EPadFromChannel(channel) == pad;
    }
    const ELane lane = EnumConverter::LaneFromChannel(channel);
    return lane != ELane::Unknown && lane == EnumConverter::LaneFromPad(pad);
}

}  // namespace game
