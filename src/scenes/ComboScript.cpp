// The combo billboard's placement and sway.
#include "scenes/ComboScript.h"

#include "engine/FrameLoop.h"
#include "engine/scene/Rotation.h"
#include "scenes/parts/TrackMath.h"

// Switches the billboard between two placements and sways it in the perspective one. On3D stores
// the mode that FixedUpdate checks, so the flat view stays still.
void ComboScript::On3D(bool bPerspective) {
    m_Perspective = bPerspective;
    engine::Transform& t = transform();
    if (bPerspective) {
        if (m_Camera1) {
            const glm::vec3 own = t.position(), cam = m_Camera1->transform().position();
            t.SetRotation(TrackMath::LookRotation({0, own.y - cam.y, own.z - cam.z}, {0, 1, 0}));
        }
        t.SetLocalPosition(kPerspectivePlace);
    } else {
        const float x = m_Camera2 ? m_Camera2->transform().localPosition().x : t.localPosition().x;
        t.SetLocalPosition({x, t.localPosition().y, 0});
        t.SetLocalRotation(glm::quat(1, 0, 0, 0));
    }
}

void ComboScript::FixedUpdate() {
    if (!m_Perspective) return;
    // m_Angle only times the turnarounds; the rotation itself gains m_Speed per step. Starting at
    // 0, it climbs past 0.7, falls below 0.5, then swings between those two.
    m_Angle += m_Speed * static_cast<float>(engine::FrameLoop::kFixedDeltaTime) * static_cast<float>(m_Dir);
    if (m_Angle > 0.7f) {
        m_Dir = -1;
    } else if (m_Angle < 0.5f) {
        m_Dir = 1;
    }
    engine::Transform& t = transform();
    t.SetLocalRotation(t.localRotation() * engine::scene::Euler(0, m_Speed * static_cast<float>(m_Dir), 0));
}
