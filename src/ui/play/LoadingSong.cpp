// The song-loading dialog's buttons and its waiting count.
#include "ui/play/LoadingSong.h"

#include <cmath>

#include "core/Language.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/text/TextFormat.h"
#include "net/VS.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/framework/UIParts.h"
#include "ui/framework/UIText.h"

using ui::Part;
using ui::SetActive;

namespace {

struct Paths {
    static constexpr const char* YesOrNo = "Panel/YesOrNo";
    static constexpr const char* Yes = "Panel/YesOrNo/Yes";
    static constexpr const char* No = "Panel/YesOrNo/No";
    static constexpr const char* Help = "Panel/Help";
    static constexpr const char* Des = "Panel/Des";
    static constexpr const char* YesLabel = "Panel/YesOrNo/Yes/Text";
    static constexpr const char* NoLabel = "Panel/YesOrNo/No/Text";
};

}  // namespace

const ui::Needs& LoadingSong::LayoutNeeds() {
    static const ui::Needs needs = {
        {Paths::YesOrNo, ""}, {Paths::Yes, "Button"},    {Paths::No, "Button"},   {Paths::Help, "Button"},
        {Paths::Des, "Text"}, {Paths::YesLabel, "Text"}, {Paths::NoLabel, "Text"}};
    return needs;
}

// Creates the panel on first use. CreatePanel's result is not used: Awake sets m_Instance, and the
// new dialog is hidden until Open shows it. The result is null if creation failed, so callers
// check it.
LoadingSong* LoadingSong::Instance() {
    if (!m_Instance) {
        CreatePanel<LoadingSong>(kLayout);
        if (m_Instance) m_Instance->gameObject().SetActive(false);
    }
    return m_Instance;
}

// Uses real time, so the waiting count does not depend on the game's time scale. Without a runtime
// it returns 0.
double LoadingSong::Now() {
    auto* rt = engine::Runtime::TryCurrent();
    return rt ? rt->RealtimeSinceStartup() : 0;
}

void LoadingSong::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_YesOrNo = root.Find(Paths::YesOrNo);
    m_ButtonYes = Part<engine::Button>(root, Paths::Yes);
    m_ButtonNo = Part<engine::Button>(root, Paths::No);
    m_ButtonHelp = Part<engine::Button>(root, Paths::Help);
    m_DesText = Part<engine::Text>(root, Paths::Des);
    ui::BindLanguageText(root.Find(Paths::YesLabel), "MsgBoxConfirm");
    ui::BindLanguageText(root.Find(Paths::NoLabel), "MsgBoxCancel");
    if (m_ButtonYes) m_ButtonYes->onClick.AddListener([this] { Confirm(); });
    if (m_ButtonNo) {
        // Cancelling leaves the dialog up: whoever asked closes it when the wait is over.
        m_ButtonNo->onClick.AddListener([] {
            if (m_Cancel) m_Cancel();
        });
    }
    if (m_ButtonHelp) {
        m_ButtonHelp->onClick.AddListener([] { HelpUI::Show(Language::Get("PK_cn"), "PK_cn", 30, 1.1f); });
    }
}

void LoadingSong::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

// If the dialog cannot be made, nothing is shown and neither delegate is ever called.
void LoadingSong::Show(TYPE t, ConfirmDelegate confirm, CancelDelegate cancel) {
    if (LoadingSong* dialog = Instance()) dialog->Open(t, std::move(confirm), std::move(cancel));
}

// Prepares everything before BaseUI::Show. The delegates are static and replaced here, so opening
// the dialog again drops those of the previous wait; a null one makes its button do nothing
// further.
void LoadingSong::Open(TYPE t, ConfirmDelegate confirm, CancelDelegate cancel) {
    m_Confirm = std::move(confirm);
    m_Cancel = std::move(cancel);
    type = t;
    m_Timer = Now();
    const bool pk = t == TYPE::PK;
    SetActive(m_ButtonHelp, pk);
    if (m_YesOrNo) m_YesOrNo->SetActive(pk);
    // Undoes the lock that Confirm put on the button during an earlier wait.
    if (m_ButtonYes) m_ButtonYes->interactable = true;
    if (m_DesText) {
        // The message is centred at 0 when it stands alone and moved up to make room for the
        // versus buttons.
        if (auto* r = m_DesText->rectTransform()) r->anchoredPosition = {0, pk ? kPKMessageY : 0};
        m_DesText->SetText(pk ? engine::FormatText(Language::Get("PKWaiting"), kPKFirstSeconds)
                              : std::string("Loading..."));
    }
    state = STATE::WaitOtherPlayer;
    BaseUI::Show();
}

// Restarts the count, so the seconds shown after confirming run from the confirmation and not from
// the opening. The timer and the button are set before the delegate runs, because the delegate may
// open the dialog again and its fresh state must not be overwritten.
void LoadingSong::Confirm() {
    if (state != STATE::WaitOtherPlayer) return;
    m_Timer = Now();
    // One confirm per wait: the button takes no second click until the dialog is shown again.
    if (m_ButtonYes) m_ButtonYes->interactable = false;
    if (m_Confirm) m_Confirm();
}

// Rewrites the versus message on each fixed step with the elapsed seconds, rounded to the nearest:
// a wait begun at 100.0 shows 13 at 112.6. The key is chosen anew each time, so a change of
// VS::IsLocalPK shows at once. The plain "Loading..." text is left alone.
void LoadingSong::FixedUpdate() {
    if (!gameObject().activeInHierarchy() || type != TYPE::PK || !m_DesText) return;
    const char* key = VS::IsLocalPK ? "PKLocalWaiting" : "PKWaiting";
    const auto seconds = static_cast<long long>(std::llround(Now() - m_Timer));
    m_DesText->SetText(engine::FormatText(Language::Get(key), seconds));
}
