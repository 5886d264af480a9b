// Gauge gain, drain and the fever cycle.
#include "game/PowerGauge.h"

#include <algorithm>

// Keeps gauge and fever as a small state machine. Gains fill m_Power; at the top they may set
// isFever and load m_FeverTime, which later drains use up before they touch m_Power again.
// m_ReduceSpeed is only stored here; the amounts passed to CalcPower do the draining.
bool PowerGauge::IsEnabled(bool isPK, int players, int gameDifficulty, int gameStyle, bool isTouch) {
    return !isPK && players == 1 && gameDifficulty >= 1 && gameStyle == 0 && !isTouch;
}

float PowerGauge::GainOf(Judge judgement) {
    if (judgement == Judge::Perfect) return kPerfectGain;
    if (judgement == Judge::Good) return kGoodGain;
    return 0.0f;
}

void PowerGauge::Reset(float reduceSpeed) {
    isFever = false;
    m_Power = 0.0f;
    m_FeverTime = 0.0f;
    m_ReduceSpeed = reduceSpeed;
}

// m_Power is kept, so the gauge runs down from where it stood; with no fever time left, the next
// drain reaches it directly.
void PowerGauge::Stop() {
    isFever = false;
    m_FeverTime = 0.0f;
    m_ReduceSpeed = kStoppedSpeed;
}

PowerGauge::EChange PowerGauge::CalcPower(float amount, bool canStartFever, float reduceSpeed) {
    if (amount > 0.0f) {
        if (isFever) return EChange::None;
        m_Power = std::min(m_Power + amount, kFull);
        if (m_Power >= kFull && canStartFever) {
            isFever = true;
            m_FeverTime = kFeverTime;
            return EChange::FeverStarted;
        }
        return EChange::None;
    }
    if (m_FeverTime > 0.0f) {
        // The gauge stays full while the fever time drains.
        m_FeverTime += amount;
        // Overshoot is dropped, not taken from the gauge. At 3 units per second the 120 last 40
        // seconds, then the full gauge empties at 40 per second in 2.5.
        if (m_FeverTime <= 0.0f) {
            m_ReduceSpeed = kRunDownSpeed;
            return EChange::FeverTimeUsedUp;
        }
        return EChange::None;
    }
    m_Power = std::max(m_Power + amount, 0.0f);
    if (isFever && m_Power <= 0.0f) {
        isFever = false;
        m_ReduceSpeed = reduceSpeed;
        return EChange::FeverEnded;
    }
    return EChange::None;
}

void PowerGauge::OnJudged(int player, Judge judgement, int comboBefore, float reduceSpeed,
                          float reduceSpeedMiss) {
    if (player != 0) return;
    if (judgement == Judge::Good || judgement == Judge::Perfect) {
        if (comboBefore == 2) m_ReduceSpeed = reduceSpeed;
    } else if (judgement == Judge::Miss) {
        // The exact comparison holds because the normal drain is a copy of the same setting; a
        // drain set to another value is left alone.
        if (m_ReduceSpeed == reduceSpeed) m_ReduceSpeed = reduceSpeedMiss;
    }
}
