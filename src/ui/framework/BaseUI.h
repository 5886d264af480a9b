// The base of every screen, dialog and overlay panel, and the one input stack they share.
//
// The screen pattern (every subclass follows it):
//   class SearchUI : public BaseUI {
//   public:
//       static SearchUI* Instance() {
//           if (!m_Instance) CreatePanel<SearchUI>("Prefab/UI/SearchUI");
//           return m_Instance;  // null when the layout or the main canvas is missing
//       }
//       void Awake() override {            // the set-up: base first, then the instance, then wiring
//           BaseUI::Awake();
//           m_Instance = this;
//           ...find children by path (keep the paths in one place), wire buttons...
//       }
//       void OnDestroy() override {
//           if (m_Instance == this) m_Instance = nullptr;
//           BaseUI::OnDestroy();
//       }
//   protected:
//       void OnKeyboardEventUI(EInputDevice, int, STInputEvent evt) override;  // only while on top
//       void OnPadEventUI(EInputDevice, int, STInputEvent evt) override;
//   private:
//       static inline SearchUI* m_Instance = nullptr;
//   };
// The layout "Prefab/UI/<Name>" holds engine components only; the screen's own component is added
// by CreatePanel once the layout stands, so the layout validator can check every layout without
// knowing the screens. Showing puts a panel on top of the input stack and hiding at its bottom;
// key and pad events go to the panel on top only. Everything here runs on the main thread: key
// events are delivered at once, pad hits (which may come from a MIDI thread) through the
// main-thread queue, to whichever panel is on top when they arrive there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/EInputDevice.h"
#include "core/STInputEvent.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"

namespace ui {
class KeyActions;
}

class BaseUI : public engine::Component {
public:
    // The input stack: index 0 is the top, the only panel that receives keys and pads.
    static inline std::vector<BaseUI*> m_EventLayer;

    // Makes the layout under the object tagged "MainCanvas", stretched over it, adds the screen's
    // component T (whose set-up runs at once) and the hidden hint bar. The panel is on afterwards.
    // Null, with a logged error, when there is no main canvas or the layout cannot load.
    template <typename T>
    static engine::GameObject* CreatePanel(std::string_view nameOfResources, bool receiveEvent = true);

    // Listens for "KeyboardEventUI" and "PadEventUI"; once, by the application root, on the main thread.
    static void RegisterEvents();
    static void RemoveEvents();

    virtual void Show();
    virtual void Hide();
    virtual void Destroy();

    // The hint bar's text; takes effect at the next Show.
    void SetShortcut(std::string text) {
        m_ShortcutActions = nullptr;
        m_ShortcutText = std::move(text);
    }
    // The hint bar names the hinted pad rows of the panel's own table in the current language, and
    // follows language changes while it shows; takes effect at the next Show.
    void SetShortcut(const ui::KeyActions& actions);

    bool m_ReceiveEvent = true;
    // Set: showing the panel also shows the hint bar with this text.
    std::optional<std::string> m_ShortcutText;

    void Awake() override;
    void OnDestroy() override;

    // The input stack's panels by object name, top first (tests, diagnostics).
    static std::vector<std::string> EventLayerNames();

protected:
    virtual void OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent /*evt*/) {}
    virtual void OnPadEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent /*evt*/) {}

private:
    static engine::GameObject* MakePanelObject(std::string_view nameOfResources);
    static void FinishPanel(engine::GameObject& panel, BaseUI* ui, bool receiveEvent);
    static void SendKeyEvent(EInputDevice type, int deviceID, STInputEvent evt);
    static void SendPadEvent(EInputDevice type, int deviceID, STInputEvent evt);
    static void DeliverPad(EInputDevice type, int deviceID, const STInputEvent& evt);
    static bool OnMainThread();

    void ShowShortcut();
    // The hint text as it reads now (made again from the table, when it comes from one).
    std::string CurrentShortcut();
    void EventLayerToTop();
    void EventLayerToBottom();
    void LeaveEventLayer();

    static inline std::thread::id s_MainThread;
    const ui::KeyActions* m_ShortcutActions = nullptr;
};

template <typename T>
engine::GameObject* BaseUI::CreatePanel(std::string_view nameOfResources, bool receiveEvent) {
    engine::GameObject* panel = MakePanelObject(nameOfResources);
    if (!panel) return nullptr;
    T& ui = panel->AddComponent<T>();
    FinishPanel(*panel, &ui, receiveEvent);
    return panel;
}
