// Markers and the hold ring, placed from the touches of each frame.
#include "ui/play/PlayCtrlUITouchFlag.h"

#include "core/AppManager.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/input/PointerInput.h"
#include "ui/play/PlayCtrlUI.h"
#include "ui/play/PlayCtrlUIPaths.h"

// Draws a marker for each new touch and a ring for one held finger, in game view on touch runs
// only. Awake turns the layout's template into the first marker and copies it for the others, and
// Init hides them all at the start of a run. Update then takes markers in turn through
// m_IconCount, while m_HoldFinger names the finger the ring follows, -1 meaning none.
void PlayCtrlUITouchFlag::Awake() {
    engine::GameObject& root = gameObject();
    m_Temp = root.Find(PlayCtrlUIPaths::TouchTemp);
    if (engine::GameObject* hold = root.Find(PlayCtrlUIPaths::TouchHold)) {
        m_HoldFlag = hold->GetComponent<engine::Image>();
        hold->SetActive(false);
    }
    if (!m_Temp) return;
    m_Temp->SetActive(false);
    auto* first = m_Temp->GetComponent<engine::Animation>();
    if (!first) return;
    m_ObjList.push_back(first);
    for (int i = 1; i < kMarkers; ++i) {
        engine::GameObject& copy = runtime().Instantiate(*m_Temp, &gameObject());
        copy.transform().SetLocalScale({1, 1, 1});
        copy.SetActive(false);
        if (auto* anim = copy.GetComponent<engine::Animation>()) m_ObjList.push_back(anim);
    }
}

void PlayCtrlUITouchFlag::Init() {
    for (engine::Animation* anim : m_ObjList) anim->gameObject().SetActive(false);
    m_HoldFinger = -1;
}

void PlayCtrlUITouchFlag::Place(engine::GameObject& marker, const glm::vec2& screen) const {
    const auto& rt = runtime();
    // Scales pixels to a canvas 1080 units high: on a 2160-pixel-high screen k is 0.5, so a touch
    // at (800, 400) lands at (400, 200). With a changed aspect the width of 1920 decides instead.
    float k = 1080.0f / static_cast<float>(rt.ScreenHeight());
    if (AppManager::isAspectChanged()) k = 1920.0f / static_cast<float>(rt.ScreenWidth());
    if (auto* r = marker.GetComponent<engine::RectTransform>()) r->anchoredPosition = screen * k;
}

void PlayCtrlUITouchFlag::Update() {
    const auto& run = PlayCtrlUI::m_Run;
    if (!run || run->ViewMode() != GameViewMode::Game || !run->IsTouch() || m_ObjList.empty()) return;
    const float now = static_cast<float>(runtime().Loop().FrameTime());
    for (const engine::Touch& touch : runtime().Pointer().Touches()) {
        if (touch.phase == engine::TouchPhase::Began) {
            engine::Animation* marker = m_ObjList[static_cast<size_t>(m_IconCount)];
            // Wraps by the list's size, not kMarkers, because copies without an Animation are left
            // out of the list. With fourteen entries, 13 is followed by 0 and the oldest marker is
            // reused.
            m_IconCount = (m_IconCount + 1) % static_cast<int>(m_ObjList.size());
            Place(marker->gameObject(), touch.position);
            marker->gameObject().SetActive(true);
            marker->Play();
            if (m_HoldFinger == -1) {
                m_HoldFinger = touch.fingerId;
                m_HoldTimer = now;
            }
        } else if (touch.fingerId != m_HoldFinger) {
            continue;
        } else if (touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled) {
            m_HoldTimer = 0;
            m_HoldFinger = -1;
            if (m_HoldFlag) m_HoldFlag->gameObject().SetActive(false);
        } else if (now - m_HoldTimer > kHoldShow_s && m_HoldFlag) {
            m_HoldFlag->gameObject().SetActive(true);
            // The fill starts once the hold has passed 0.2 s: at 0.6 s it is (0.6 - 0.2) / 0.8 =
            // 0.5, and it is full at 1 s.
            m_HoldFlag->SetFillAmount((now - kHoldShow_s - m_HoldTimer) / kHoldFill_s);
            Place(m_HoldFlag->gameObject(), touch.position);
        }
    }
}
