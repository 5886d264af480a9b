// The flat lane scene's round buttons.
#include "scenes/GameScene2Touch.h"

#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/RectTransform.h"
#include "engine/render/ParticleSystem.h"
#include "game/BaseGameLogic.h"
#include "game/GameRun.h"
#include "scenes/parts/CanvasPlacement.h"
#include "scenes/parts/TouchPadMap.h"

void GameScene2Touch::Bind() {
    m_Buttons.clear();
    for (engine::GameObject* child : gameObject().children()) {
        if (child->GetComponent<engine::RectTransform>()) m_Buttons.push_back(child);
    }
}

engine::GameObject* GameScene2Touch::ButtonAt(const glm::vec2& screen) const {
    const auto& rt = runtime();
    const float s = CanvasPlacement::UnitsPerPixel(rt);
    // Pixels become canvas units with the origin at the screen's centre: on a 1920 by 1080 screen
    // at 0.5 units per pixel, the point (1160, 640) becomes (100, 50).
    const glm::vec2 point{s * (screen.x - static_cast<float>(rt.ScreenWidth()) * 0.5f),
                          s * (screen.y - static_cast<float>(rt.ScreenHeight()) * 0.5f)};
    for (engine::GameObject* button : m_Buttons) {
        const auto* rect = button->GetComponent<engine::RectTransform>();
        const glm::vec3 centre = button->transform().localPosition();
        // The button's local position is compared with a point measured from the screen's centre,
        // so the panel's origin must lie there, unscaled. Of the rectangle, only the width counts
        // for the circle.
        if (rect && CanvasPlacement::InCircle(point, {centre.x, centre.y}, rect->sizeDelta.x)) return button;
    }
    return nullptr;
}

void GameScene2Touch::OnPointerDown(engine::PointerEventData& e) {
    // The panel lives only inside a run; a touch between runs is dropped.
    GameRun* run = GameRun::m_Run.get();
    engine::GameObject* button = run ? ButtonAt(e.position) : nullptr;
    if (!button) return;
    // The pad comes from the object's name, so renaming a button in the layout changes what it
    // plays.
    run->Logic(LogicType::Game)
        .OnPadEvent(EInputDevice::Keyboard, 0, TouchPadMap::PadOfButton(button->name()), 0, 127, -1);
    // The animation and the particles are optional; the hit has already been sent by now.
    if (auto* anim = button->GetComponent<engine::Animation>()) {
        anim->Stop();
        anim->Play();
    }
    if (engine::GameObject* eff = button->Find("hit_drum/eff_mz")) {
        if (auto* p = eff->GetComponent<engine::ParticleSystem>()) p->Play();
    }
}
