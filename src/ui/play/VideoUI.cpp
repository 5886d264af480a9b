// The video screen and its quit question.
#include "ui/play/VideoUI.h"

#include "core/Language.h"
#include "engine/canvas/Button.h"
#include "engine/input/KeyCodes.h"
#include "game/RunServices.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/play/Video.h"

namespace {

// Builds the video screen on first use, starts a movie on it and lets the player leave through a
// question. PlayMovie shows the panel first and then starts the player, if there is one. The Back
// button and Escape both lead to AskQuit, whose Yes stops the movie, hides the panel and then runs
// the home hook.
constexpr const char* kBack = "Back";

}  // namespace

const ui::Needs& VideoUI::LayoutNeeds() {
    static const ui::Needs needs = {{kBack, "Button"}};
    return needs;
}

std::function<void()>& VideoUI::ShowHomeHook() {
    static std::function<void()> hook = [] { RunServices::Screens().HomeShow(); };
    return hook;
}

VideoUI* VideoUI::Instance() {
    // Awake sets m_Instance while the panel is made, so it is tested again below; if it is still
    // null, the caller gets null and the next call tries again.
    if (!m_Instance) {
        CreatePanel<VideoUI>(kLayout);
        if (m_Instance) m_Instance->gameObject().SetActive(false);
    }
    return m_Instance;
}

void VideoUI::PlayMovie(const std::string& path) {
    VideoUI* screen = Instance();
    if (!screen) return;
    screen->Show();
    if (Video* video = Video::Instance()) video->PlayVideo(false, path, 0);
}

void VideoUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    if (engine::GameObject* back = gameObject().Find(kBack)) m_Back = back->GetComponent<engine::Button>();
    if (m_Back) m_Back->onClick.AddListener([this] { AskQuit(); });
}

void VideoUI::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

void VideoUI::AskQuit() {
    // The movie goes on under the question.
    MessageBox::Show(
        Language::Get("QuitVideoTitle"), Language::Get("QuitVideoDesc"), MessageBoxType::YesOrNo,
        [this] {
            if (Video* video = Video::Instance()) video->StopVideo();
            Hide();
            // Calling an empty std::function throws, so a hook that was cleared is passed over.
            if (ShowHomeHook()) ShowHomeHook()();
        },
        nullptr, 30);
}

void VideoUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    if (!gameObject().activeSelf()) return;
    if (evt.Note == engine::KeyCodes::Escape) AskQuit();
}
