// Short notices in a column at the right edge of the screen, the oldest on top; each closes when
// clicked or after its own time and slides out, and the ones below move up into the gap. Any
// thread may post (InsertMsg only queues); the panel itself lives on the main thread, never takes
// the input focus and is never switched off: hidden means its board is moved out of view.
#pragma once

#include <string>
#include <vector>

#include "engine/Task.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class RectTransform;
}

class RightTipsItem;

class RightTips : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/RightTips";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();
    static constexpr int kPoolSize = 14;
    static constexpr float kHiddenX = 2000;

    // Created on first use (main thread); null when the panel cannot be made.
    static RightTips* Instance();
    // Any thread. delayHide > 0 closes the notice after that many seconds, 0 keeps it until it is
    // clicked; msgType 1 shows the QR-code picture. Texts are drawn as they are (no tags).
    static void InsertMsg(std::string title, std::string content, float delayHide = 0, int msgType = 0);

    void Show() override;
    void Hide() override;

    void OnItemMove();
    void OnItemClick(RightTipsItem* item);

    void Awake() override;
    void OnDestroy() override;

    engine::RectTransform* m_Board = nullptr;
    engine::RectTransform* m_Mask = nullptr;
    engine::RectTransform* m_ChatListRoot = nullptr;
    engine::GameObject* m_ItemTemp = nullptr;
    std::vector<RightTipsItem*> m_Temp;
    std::vector<RightTipsItem*> m_ShowList;

private:
    engine::Task InsertTask(std::string title, std::string content, float delayHide, int msgType);
    RightTipsItem* MakeItem(engine::GameObject& object);

    static inline RightTips* m_Instance = nullptr;
};
