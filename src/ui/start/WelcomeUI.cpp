// The welcome logo.
#include "ui/start/WelcomeUI.h"

#include "engine/canvas/Image.h"
#include "engine/tween/Tween.h"
#include "ui/dialogs/MessageBox.h"

namespace {

// Plays a logo animation as a chain of tweens and then lets the message dialogs start. FadeOut
// starts the first tween, and completion callbacks carry on from there. Both the full animation
// and the short way out end in Hide, which opens the dialogs 2 s later.
struct Paths {
    static constexpr const char* BG = "BG";
    static constexpr const char* Logo = "Logo";
};

}  // namespace

const ui::Needs& WelcomeUI::LayoutNeeds() {
    static const ui::Needs needs = {{Paths::BG, "Image"}, {Paths::Logo, "Image"}};
    return needs;
}

WelcomeUI* WelcomeUI::Instance() {
    if (!m_Instance) CreatePanel<WelcomeUI>(kLayout);
    return m_Instance;
}

void WelcomeUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto part = [this](const char* path) {
        engine::GameObject* o = gameObject().Find(path);
        return o ? o->GetComponent<engine::Image>() : nullptr;
    };
    bg = part(Paths::BG);
    logo = part(Paths::Logo);
    // White with zero opacity, so the fade-in changes nothing but the opacity.
    if (logo) logo->color = {1, 1, 1, 0};
}

void WelcomeUI::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

engine::Task WelcomeUI::FadeOut() {
    BaseUI::Show();
    co_await engine::WaitSeconds(0.2);
    if (!showLogo || !logo || !bg) {
        Hide();
        co_return;
    }
    // The coroutine ends here without waiting. Counted from this point, the logo is in at 0.5 s,
    // fades out from 1.5 to 2 s, and the background follows from 2 to 2.5 s, when Hide runs.
    engine::Tween::ColorTo(*logo, gameObject(), {1, 1, 1, 1}, 0.5f)
        .SetEase(engine::Ease::InQuad)
        .OnComplete([this] {
            engine::Tween::ColorTo(*logo, gameObject(), {0, 0, 0, 0}, 0.5f)
                .SetDelay(1)
                .SetEase(engine::Ease::OutQuad);
            engine::Tween::ColorTo(*bg, gameObject(), {0, 0, 0, 0}, 0.5f)
                .SetDelay(1.5f)
                .SetEase(engine::Ease::OutQuad)
                .OnComplete([this] { Hide(); });
        });
}

void WelcomeUI::Hide() {
    BaseUI::Hide();
    Invoke(2, [this] { EnableShowMessageBox(); });
}

void WelcomeUI::EnableShowMessageBox() { MessageBox::EnableShow(); }
