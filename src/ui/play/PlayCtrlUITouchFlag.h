// The touch markers of the in-game overlay: a short marker at every new touch (fourteen markers
// made once and used in turn) and a ring that fills while the first finger is held. It only
// draws; the lane scene judges the touches. Main thread only.
#pragma once

#include <vector>

#include "engine/GameObject.h"

namespace engine {
class Animation;
class Image;
}  // namespace engine

class PlayCtrlUITouchFlag : public engine::Component {
public:
    static constexpr int kMarkers = 14;
    static constexpr float kHoldShow_s = 0.2f;
    static constexpr float kHoldFill_s = 0.8f;

    void Awake() override;
    void Update() override;
    // Hides every marker and forgets the held finger (once per run, from the overlay's Show).
    void Init();

    engine::GameObject* m_Temp = nullptr;
    engine::Image* m_HoldFlag = nullptr;
    std::vector<engine::Animation*> m_ObjList;
    int m_IconCount = 0;
    float m_HoldTimer = 0;
    int m_HoldFinger = -1;

private:
    void Place(engine::GameObject& marker, const glm::vec2& screen) const;
};
