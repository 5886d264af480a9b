// The search dialog of the top bar: part of a song title, whether local songs are included and
// whether the local folder is searched in depth. The library runs the search and shows the result
// as the song list. Made on first use; keeps what was typed between openings. Main thread.
#pragma once

#include <string>

#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
class InputField;
class Toggle;
}  // namespace engine

class SearchUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/SearchUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();

    static SearchUI* Instance();

    void Awake() override;
    void OnDestroy() override;
    void Show() override;

    // Starts the search when the trimmed keyword is not empty; hides the dialog either way.
    void Search();
    // The keyword as the library gets it: case-folded, spaces kept.
    static std::string Keyword(const std::string& input);

    engine::Button* btnSearch = nullptr;
    engine::Button* btnClose = nullptr;
    engine::Toggle* toggle1 = nullptr;
    engine::Toggle* toggle2 = nullptr;
    engine::InputField* m_InputSongName = nullptr;

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    static inline SearchUI* m_Instance = nullptr;
};
