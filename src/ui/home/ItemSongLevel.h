// One difficulty-level button of the home screen's right panel: its label, the chart it names and
// its normal, selected and disabled looks. Main thread.
#pragma once

#include <memory>
#include <string>

#include "engine/GameObject.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class Folder;

class ItemSongLevel : public engine::Component {
public:
    void Awake() override;

    void OnClick();
    void Refresh(bool isSelected);

    engine::Button* m_Button = nullptr;
    engine::GameObject* m_Bg = nullptr;
    engine::GameObject* m_BgSelected = nullptr;
    engine::GameObject* m_BgDisabled = nullptr;
    engine::Text* m_Text = nullptr;
    std::string m_Label;
    std::string m_DtxFile;
    std::shared_ptr<Folder> m_Data;
    int m_Index = -1;
};
