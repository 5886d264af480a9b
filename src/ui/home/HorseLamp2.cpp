// The marquee's frame step: move, leave and restart, and append one waiting notice.
#include "ui/home/HorseLamp2.h"

#include <cmath>

#include "engine/FrameLoop.h"
#include "engine/Runtime.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"

namespace {

// Runs queued notices through one moving text. CreateLabel fills a static queue, so notices can be
// queued before an instance exists, and Update hands the frame time to Step. Step first moves the
// running text, or clears it and puts it back at the right once it has left, and then takes at
// most one notice from the queue and joins it to the text. The stored rectangle width links the
// two halves: appending sets it, and the leave test and the gap sum read it.
constexpr const char* kRoot = "Root";
constexpr const char* kMoveText = "Root/Viewport/MoveText";

// Characters, not bytes: the limit counts what the player reads.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9
        // count as one character.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace

const ui::Needs& HorseLamp2::LayoutNeeds() {
    static const ui::Needs needs = {{kMoveText, "Text"}};
    return needs;
}

void HorseLamp2::CreateLabel(const std::string& text) {
    if (m_ListTemp.size() >= kMaxWaiting) return;
    m_ListTemp.push_back(text);
}

void HorseLamp2::Awake() {
    mInstance = this;
    m_Root = gameObject().Find(kRoot);
    if (engine::GameObject* text = gameObject().Find(kMoveText)) {
        m_MoveText = text->GetComponent<engine::Text>();
        m_MoveTextRect = text->GetComponent<engine::RectTransform>();
    }
    if (m_Root) m_Root->SetActive(false);
}

void HorseLamp2::OnDestroy() {
    // A destroyed instance that is no longer the registered one leaves the pointer and the shared
    // queue to its successor.
    if (mInstance == this) {
        mInstance = nullptr;
        m_ListTemp.clear();
    }
}

void HorseLamp2::Update() { Step(static_cast<float>(runtime().Loop().DeltaTime())); }

float HorseLamp2::Width() const {
    // The running text's rectangle is made as wide as the text whenever the text changes.
    return m_MoveTextRect ? m_MoveTextRect->sizeDelta.x : 0;
}

void HorseLamp2::Step(float dt) {
    if (!m_MoveText || !m_MoveTextRect) return;
    if (!m_MoveText->text().empty()) {
        float x = m_MoveTextRect->anchoredPosition.x;
        const float w = Width();
        // The text has left when its right edge is past kLeaveX: with a width of 300 that happens
        // once x is below -700. Clearing the flag here lets a waiting notice start in this same
        // step.
        if (x + w < kLeaveX) {
            m_MoveText->SetText("");
            m_MoveTextRect->sizeDelta.x = 0;
            isTooManyCharacters = false;
            x = kEnterX;
        } else {
            x -= kSpeed * dt;
        }
        m_MoveTextRect->anchoredPosition = {x, 0};
    } else if (m_Root && m_Root->activeSelf()) {
        m_Root->SetActive(false);
    }
    if (m_ListTemp.empty() || isTooManyCharacters) return;
    if (m_Root) m_Root->SetActive(true);
    std::string gap(kGapSpaces, ' ');
    const float x = m_MoveTextRect->anchoredPosition.x;
    const float w = m_MoveText->text().empty() ? 0 : Width();
    // A text whose end is already well inside gets extra spaces, so that the next notice starts
    // beyond the right edge. With x 0 and width 100, 100 + 128 is below 400, so ceil(300 / 8) = 38
    // spaces join the 16.
    if (x + w + kGapSpaces * spaceWidth < kEnterX) {
        const int n = static_cast<int>(std::ceil((kEnterX - (x + w)) / spaceWidth));
        if (n >= 1) gap.append(static_cast<size_t>(n), ' ');
    }
    const std::string& current = m_MoveText->text();
    std::string next = current.empty() ? m_ListTemp.front() : current + gap + m_ListTemp.front();
    // The notice that passes the limit is still shown whole; the flag just holds back later ones
    // until this text has left. Gap spaces count too.
    if (CodePoints(next) > kMaxCharacters) isTooManyCharacters = true;
    m_MoveText->SetText(next);
    m_MoveTextRect->sizeDelta.x = m_MoveText->preferredWidth();
    m_ListTemp.erase(m_ListTemp.begin());
}
