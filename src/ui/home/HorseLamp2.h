// The marquee of server notices: one line of text that runs from right to left across the home
// screen, with further notices appended to it while it runs. One instance, made with the home
// screen. Main thread.
#pragma once

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class RectTransform;
class Text;
}  // namespace engine

class HorseLamp2 : public engine::Component {
public:
    // What the set-up looks up under the marquee's object.
    static const ui::Needs& LayoutNeeds();
    static constexpr size_t kMaxWaiting = 30;
    static constexpr size_t kMaxCharacters = 200;
    static constexpr float spaceWidth = 8;
    static constexpr int kGapSpaces = 16;
    static constexpr float kEnterX = 400;
    static constexpr float kLeaveX = -400;
    static constexpr float kSpeed = 150;

    static HorseLamp2* Instance() { return mInstance; }
    // Queues a notice; dropped when 30 are already waiting.
    static void CreateLabel(const std::string& text);

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    // One frame of dt seconds (Update with the frame's time).
    void Step(float dt);

    engine::GameObject* m_Root = nullptr;
    engine::Text* m_MoveText = nullptr;
    engine::RectTransform* m_MoveTextRect = nullptr;
    static inline std::vector<std::string> m_ListTemp;
    bool isTooManyCharacters = false;

private:
    float Width() const;
    static inline HorseLamp2* mInstance = nullptr;
};
