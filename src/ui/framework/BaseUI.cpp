// Panels, the input stack and the delivery of keys and pads.
#include "ui/framework/BaseUI.h"

#include <algorithm>

#include "core/CallBack.h"
#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/LanguageUIText.h"
#include "core/Loom.h"
#include "engine/Log.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/layout/LayoutLibrary.h"
#include "ui/framework/KeyActions.h"
#include "ui/framework/ShortcutPads.h"

namespace {

// Builds panels and keeps the shared list m_EventLayer, whose front panel gets the input. A panel
// joins the list in Awake, moves to the front on Show and to the back on Hide, and leaves it on
// Destroy or OnDestroy. Key events are handed over directly on the main thread, while pad events
// go through the queue. Show also brings up the hint bar, whose text is made again each time from
// the action table when there is one.
constexpr const char* kShortcutName = "ShortcutPads";

}  // namespace

engine::GameObject* BaseUI::MakePanelObject(std::string_view nameOfResources) {
    auto& rt = engine::Runtime::Current();
    engine::GameObject* canvas = rt.FindWithTag("MainCanvas");
    if (!canvas) {
        engine::Log::Error("no main canvas for the panel " + std::string(nameOfResources));
        return nullptr;
    }
    // Made under the canvas as its last child: drawn above the panels made before it.
    engine::GameObject* panel = rt.Layouts().Instantiate(nameOfResources, canvas);
    if (!panel) return nullptr;
    auto* rect = panel->GetComponent<engine::RectTransform>();
    // StretchToParent needs a rect, so a layout without one gets it here.
    if (!rect) rect = &panel->AddComponent<engine::RectTransform>();
    rect->StretchToParent();
    panel->transform().SetLocalScale({1, 1, 1});
    return panel;
}

void BaseUI::FinishPanel(engine::GameObject& panel, BaseUI* ui, bool receiveEvent) {
    // This is set after the component was added, so the panel's own Awake still sees the default,
    // true. With false the panel stays in the list where Awake put it, because both move methods
    // return early.
    if (ui) ui->m_ReceiveEvent = receiveEvent;
    auto& rt = panel.runtime();
    if (engine::GameObject* bar = rt.Layouts().Instantiate(ShortcutPads::kLayout, &panel)) {
        bar->SetName(kShortcutName);
        bar->AddComponent<ShortcutPads>();
        // Off until ShowShortcut finds a text to show; switching it on then starts the slide
        // through OnEnable.
        bar->SetActive(false);
    }
}

// Joins at the back, so a panel just made takes no input from the one in front before its Show. An
// override that skips this base call leaves the panel out of the list until a Show that may move
// it.
void BaseUI::Awake() { m_EventLayer.push_back(this); }

void BaseUI::OnDestroy() { LeaveEventLayer(); }

void BaseUI::LeaveEventLayer() { std::erase(m_EventLayer, this); }

void BaseUI::Show() {
    gameObject().SetActive(true);
    gameObject().SetAsLastSibling();
    ShowShortcut();
    EventLayerToTop();
}

void BaseUI::Hide() {
    gameObject().SetActive(false);
    EventLayerToBottom();
}

void BaseUI::Destroy() {
    // Leaves the list now rather than when OnDestroy runs, so no input reaches a panel on its way
    // out. The second removal there finds nothing and does no harm.
    LeaveEventLayer();
    runtime().Destroy(gameObject());
}

void BaseUI::SetShortcut(const ui::KeyActions& actions) {
    // Only the address is kept, so the table must live as long as the panel may ask for its hint
    // text.
    m_ShortcutActions = &actions;
    m_ShortcutText = actions.HintText();
}

std::string BaseUI::CurrentShortcut() {
    if (m_ShortcutActions) m_ShortcutText = m_ShortcutActions->HintText();
    return m_ShortcutText.value_or("");
}

void BaseUI::ShowShortcut() {
    if (!m_ShortcutText) return;
    engine::GameObject* bar = gameObject().Find(kShortcutName);
    if (!bar) return;
    bar->SetActive(true);
    auto* text = bar->GetComponentInChildren<engine::Text>(true);
    if (!text) return;
    auto* pads = bar->GetComponent<ShortcutPads>();
    // Goes through ShortcutPads when it is there, since that also fits the bar's width to the
    // text.
    auto put = [text, pads](const std::string& value) {
        if (pads) {
            pads->SetText(value);
        } else {
            text->SetText(value);
        }
    };
    put(CurrentShortcut());
    // The bar's words are language texts: a language change redraws them.
    engine::GameObject& object = text->gameObject();
    // Show can run many times, but the text is bound once. The binding asks CurrentShortcut at
    // each change, so it also follows a later SetShortcut.
    if (object.GetComponent<LanguageUIText>()) return;
    auto& bound = object.AddComponent<LanguageUIText>(std::string(), text->text());
    bound.compose = [this] { return CurrentShortcut(); };
    bound.onTextChanged = put;
}

void BaseUI::EventLayerToTop() {
    if (!m_ReceiveEvent) return;
    // Removing first keeps each panel in the list once: with A, B, C, showing C gives C, A, B, and
    // hiding it again gives A, B, C.
    LeaveEventLayer();
    m_EventLayer.insert(m_EventLayer.begin(), this);
}

void BaseUI::EventLayerToBottom() {
    if (!m_ReceiveEvent) return;
    LeaveEventLayer();
    m_EventLayer.push_back(this);
}

std::vector<std::string> BaseUI::EventLayerNames() {
    std::vector<std::string> names;
    for (const BaseUI* ui : m_EventLayer) names.push_back(ui->gameObject().name());
    return names;
}

bool BaseUI::OnMainThread() {
    // Until RegisterEvents has stored an id, the default one counts every caller as being on the
    // main thread.
    return s_MainThread == std::thread::id() || std::this_thread::get_id() == s_MainThread;
}

void BaseUI::RegisterEvents() {
    s_MainThread = std::this_thread::get_id();
    EventCenter::AddListener(EventKey::KeyboardEventUI,
                             CallBack<EInputDevice, int, STInputEvent>(&SendKeyEvent));
    EventCenter::AddListener(EventKey::PadEventUI, CallBack<EInputDevice, int, STInputEvent>(&SendPadEvent));
}

void BaseUI::RemoveEvents() {
    EventCenter::RemoveListener(EventKey::KeyboardEventUI,
                                CallBack<EInputDevice, int, STInputEvent>(&SendKeyEvent));
    EventCenter::RemoveListener(EventKey::PadEventUI,
                                CallBack<EInputDevice, int, STInputEvent>(&SendPadEvent));
}

void BaseUI::SendKeyEvent(EInputDevice type, int deviceID, STInputEvent evt) {
    // Keys come from the main thread; one that does not waits for it, as a pad hit does.
    if (!OnMainThread()) {
        // The front panel is looked up when the queued call runs, and the list may have become
        // empty by then, so it is tested there.
        Loom::QueueOnMainThread([type, deviceID, evt] {
            if (!m_EventLayer.empty()) m_EventLayer.front()->OnKeyboardEventUI(type, deviceID, evt);
        });
        return;
    }
    if (m_EventLayer.empty()) return;
    m_EventLayer.front()->OnKeyboardEventUI(type, deviceID, evt);
}

void BaseUI::SendPadEvent(EInputDevice type, int deviceID, STInputEvent evt) {
    // Unlike keys, pad hits are queued whichever thread reports them; the event is captured by
    // value because the caller's copy is gone by then.
    Loom::QueueOnMainThread([type, deviceID, evt] { DeliverPad(type, deviceID, evt); });
}

void BaseUI::DeliverPad(EInputDevice type, int deviceID, const STInputEvent& evt) {
    // Whoever is on top now, which may be a panel shown after the hit arrived.
    if (m_EventLayer.empty()) return;
    m_EventLayer.front()->OnPadEventUI(type, deviceID, evt);
}
