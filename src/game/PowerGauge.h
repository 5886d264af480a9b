// The power gauge and fever of a single-player drum run: good hits fill the gauge, it drains all the
// time, a full gauge starts fever, and fever lasts until its own time has drained. Pure arithmetic;
// the play logic calls the scene and the overlay on the changes it reports.
#pragma once

#include "game/Judge.h"

class PowerGauge {
public:
    static constexpr float kFull = 100.0f;
    static constexpr float kFeverTime = 120.0f;    // fever time at its start, in gauge units
    static constexpr float kRunDownSpeed = 40.0f;  // drain once the fever time is used up
    static constexpr float kStoppedSpeed = 120.0f;
    static constexpr float kGoodGain = 0.5f;
    static constexpr float kPerfectGain = 1.5f;

    // What a gain or drain changed, for the play logic to show.
    enum class EChange { None, FeverStarted, FeverTimeUsedUp, FeverEnded };

    float m_Power = 0.0f;  // 0 to 100
    bool isFever = false;  // from the full gauge until the gauge is empty again
    float m_FeverTime = 0.0f;
    float m_ReduceSpeed = 3.0f;  // drain in units per second

    // Whether the gauge runs at all: a solo, one-player, non-touch run on the default lane scene
    // with a difficulty chosen.
    static bool IsEnabled(bool isPK, int players, int gameDifficulty, int gameStyle, bool isTouch);
    // The gain of a judged hit: 0.5 for Good, 1.5 for Perfect, nothing otherwise.
    static float GainOf(Judge judgement);

    // Every start of play: empty, no fever, the configured drain.
    void Reset(float reduceSpeed);
    // The run stopped: fever ends at once and the gauge empties within a second.
    void Stop();

    // A gain (amount > 0) or a drain (amount <= 0). Fever starts on a full gauge only when
    // canStartFever (the Game view with perspective); otherwise the gauge stays full and the next
    // gain asks again. reduceSpeed is the configured drain, restored when fever has run down.
    EChange CalcPower(float amount, bool canStartFever, float reduceSpeed);

    // The drain rules of a judgement counted for a player: a Miss of player 0 while the drain is
    // normal raises it; a Good or Perfect of player 0 while the combo before it is exactly 2
    // restores it, whatever it was.
    void OnJudged(int player, Judge judgement, int comboBefore, float reduceSpeed, float reduceSpeedMiss);
};
