// The video screen of movie-only songs: the movie plays with its own sound on the background
// layer, and the screen only offers the way back to the home screen, through a question. The end
// of the movie does not close it. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/framework/BaseUI.h"
#include "ui/framework/LayoutNeeds.h"

namespace engine {
class Button;
}

class VideoUI : public BaseUI {
public:
    static constexpr const char* kLayout = "Prefab/UI/VideoUI";
    // What the set-up looks up in the layout.
    static const ui::Needs& LayoutNeeds();

    static VideoUI* Instance();
    // The home screen hands a movie-only song here: the screen shows and the movie plays from 0.
    static void PlayMovie(const std::string& path);
    // Shows the home screen again after the question's Yes; the program's default asks the run's screens.
    static std::function<void()>& ShowHomeHook();

    void Awake() override;
    void OnDestroy() override;
    void AskQuit();

    engine::Button* m_Back = nullptr;

protected:
    void OnKeyboardEventUI(EInputDevice type, int deviceID, STInputEvent evt) override;

private:
    static inline VideoUI* m_Instance = nullptr;
};
