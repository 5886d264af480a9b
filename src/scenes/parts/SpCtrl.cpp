// Wobbling the spline track.
#include "scenes/parts/SpCtrl.h"

#include <cmath>

#include "core/AppTime.h"
#include "core/LocalConfig.h"
#include "engine/Log.h"
#include "engine/scene/Rotation.h"
#include "engine/spline/Spline.h"
#include "engine/tween/Tween.h"
#include "game/GameRules.h"

// Sways a run of spline nodes sideways and rolls a camera, both from one sine amplitude. Awake
// finds the spline and takes the twist values for the current difficulty if there is an entry;
// OnFever tweens the amplitude towards Twist or back to 0; _FixedUpdate turns that amplitude and
// the scaled time into positions. With too few nodes the step ends early, so the camera is not
// rolled either.
void SpCtrl::Awake() {
    m_Spline = gameObject().GetComponent<engine::Spline>();
    if (const auto item = GameRules::GetTwistItem(LocalConfig::gameDifficulty)) {
        Twist = item->Twist;
        TwistRelax = item->TwistRelax;
    }
}

void SpCtrl::_FixedUpdate() {
    if (!m_Spline || m_Spline->NodeCount() < kFirstNode + kNodes) {
        if (!m_Warned) engine::Log::Warning("The track's spline has too few nodes to wobble");
        m_Warned = true;
        return;
    }
    const double t = AppTime::ScaleTime_ms();
    const float A = _SineScaleY, X = _SineScaleX, S = TwistSpeed, R = TwistRelax, O = _SineOffset;
    const float phase = static_cast<float>(t * 0.001 * S);
    for (size_t i = 0; i < kNodes; ++i) {
        float x = A * std::sin((static_cast<float>(i) / 3.0f) * X + phase);
        if (i == 0) x *= R;
        const glm::vec3& now = m_Spline->Node(kFirstNode + i).position;
        glm::vec3 p{x, now.y, now.z};
        if (i + kFirstNode == kBobNode) {
            // This node also moves up and down at its own speed. At amplitude 0 the result is 0,
            // so its height settles at 0 whatever the layout gave it.
            m_Note3Y = 2 * A * std::sin(X + static_cast<float>(t * 0.001 * m_Note3YSpeed));
            p.y = m_Note3Y;
        }
        // Unchanged nodes are left alone, so that a calm track is not rebuilt every step.
        if (p != now) m_Spline->SetNodePosition(kFirstNode + i, p);
    }
    if (m_Camera1) {
        const float roll = R * (A * std::sin(O + X + phase) * 5);
        // The roll is applied to the stored rotation, not the current one, so it does not add up
        // from step to step.
        m_Camera1->transform().SetLocalRotation(origRotation * engine::scene::AngleAxis(roll, {0, 0, 1}));
    }
}

// The bounds apply to the magnitude and a fair coin picks the sign, so 0.08 and 0.12 never give a
// speed near 0.
float SpCtrl::RandomSpeed(float low, float high) {
    std::uniform_real_distribution<float> speed(low, high);
    std::bernoulli_distribution negative(0.5);
    const float v = speed(m_Random);
    return negative(m_Random) ? -v : v;
}

void SpCtrl::OnFever(bool fever, float duration) {
    // The old tween has to stop first, or two would write the amplitude. Starting from the present
    // value lets a fever that ends at 0.3 fall from 0.3 without a jump.
    sineScaleYTween.Kill();
    const float from = _SineScaleY;
    const float to = fever ? Twist : 0.0f;
    if (fever) {
        if (m_Camera1) origRotation = m_Camera1->transform().localRotation();
        m_Note3YSpeed = RandomSpeed(0.1f, 0.15f);
        TwistSpeed = RandomSpeed(0.08f, 0.12f);
    }
    sineScaleYTween = engine::Tween::Value(
        &gameObject(), from, to, duration, [this](float v) { _SineScaleY = v; }, &_SineScaleY);
}
