// The numbered touch pad.
#include "scenes/EventTouch.h"

#include "game/BaseGameLogic.h"
#include "game/GameRun.h"
#include "scenes/parts/TouchPadMap.h"

// Reports a touch as a keyboard hit on the pad named by the object, and does nothing while no run
// exists.
void EventTouch::OnPointerDown(engine::PointerEventData& /*e*/) {
    GameRun* run = GameRun::m_Run.get();
    const auto pad = TouchPadMap::PadOfNumber(gameObject().name());
    if (!run || !pad) return;
    run->Logic(LogicType::Game).OnPadEvent(EInputDevice::Keyboard, 0, *pad, 0, 127, -1);
}
