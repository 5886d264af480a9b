// One chat-bubble row: a nickname and a message, the bubble sized to the message (its width held
// between 160 and 500, longer messages wrapping). Both texts come from other players and are drawn
// as they are.
#pragma once

#include <string>

#include "engine/GameObject.h"

namespace engine {
class ContentSizeFitter;
class Image;
class Text;
}  // namespace engine

class ChatItem : public engine::Component {
public:
    static constexpr float kMinWidth = 160;
    static constexpr float kMaxWidth = 500;
    static constexpr float kPadWidth = 40;
    static constexpr float kPadHeight = 50;
    static constexpr float kSpace = 5;

    void Awake() override;

    void SetText(const std::string& nickname, const std::string& content);
    void CalculateSize();
    // The bubble sized to the message; its height and the space below it.
    float SizeY();

    engine::Image* m_BG = nullptr;
    engine::Text* m_Nickname = nullptr;
    engine::Text* m_Content = nullptr;
    engine::ContentSizeFitter* m_SizeFitter = nullptr;
};
