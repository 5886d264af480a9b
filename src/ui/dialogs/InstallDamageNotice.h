// The notice that the installation is damaged: a layout or table of the data folder is missing or
// broken. Built in code on the main canvas, so it shows even when the broken file is the layout of
// a dialog, and names every damaged file the runtime has heard of.
#pragma once

#include <cstddef>
#include <string>

#include "engine/GameObject.h"

namespace engine {
class Text;
}

class InstallDamageNotice : public engine::Component {
public:
    void Update() override;

    // The notice's text for these files ("Installation damaged: ..."), also without language tables.
    static std::string NoticeText(const std::string& files);

private:
    engine::GameObject* m_Board = nullptr;
    engine::Text* m_Text = nullptr;
    size_t m_Shown = 0;
};
