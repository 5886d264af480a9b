// The notice column: its pool, posting, restacking and returning.
#include "ui/dialogs/RightTips.h"

#include <algorithm>

#include "core/Loom.h"
#include "engine/Log.h"
#include "engine/canvas/RectTransform.h"
#include "ui/dialogs/RightTipsItem.h"
#include "ui/framework/ScreenSound.h"

namespace {

struct Paths {
    static constexpr const char* Board = "Board";
    static constexpr const char* Mask = "Board/Mask";
    static constexpr const char* List = "Board/Mask/List";
    // The notice template: the list's first child.
    static constexpr const char* Item = "Board/Mask/List/Item";
};

engine::RectTransform* RectAt(engine::GameObject& root, const char* path) {
    engine::GameObject* o = root.Find(path);
    return o ? o->GetComponent<engine::RectTransform>() : nullptr;
}

}  // namespace

const ui::Needs& RightTips::LayoutNeeds() {
    static const ui::Needs needs = [] {
        ui::Needs n = {{Paths::Board, "RectTransform"},
                       {Paths::Mask, "RectTransform"},
                       {Paths::Mask, "RectMask2D"},
                       {Paths::List, "RectTransform"}};
        // The notice's own needs are listed under the template's path, so the panel's list covers
        // the parts inside a notice too.
        ui::Append(n, ui::Under(Paths::Item, RightTipsItem::LayoutNeeds()));
        return n;
    }();
    return needs;
}

RightTips* RightTips::Instance() {
    if (!m_Instance) CreatePanel<RightTips>(kLayout, false);
    return m_Instance;
}

// Usable on the template and on its copies: a component that is already there is kept, and its
// link to this panel is set in either case.
RightTipsItem* RightTips::MakeItem(engine::GameObject& object) {
    auto* item = object.GetComponent<RightTipsItem>();
    if (!item) item = &object.AddComponent<RightTipsItem>();
    item->m_ChatUI = this;
    return item;
}

void RightTips::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_Board = RectAt(root, Paths::Board);
    m_Mask = RectAt(root, Paths::Mask);
    m_ChatListRoot = RectAt(root, Paths::List);
    // Without a template the pool stays empty, and InsertTask then drops each notice.
    if (!m_ChatListRoot || m_ChatListRoot->gameObject().childCount() == 0) {
        engine::Log::Error("RightTips: the layout has no notice template");
        return;
    }
    m_ItemTemp = m_ChatListRoot->gameObject().GetChild(0);
    // The template is itself the first item of the pool, which is why the loop below starts at 1
    // and the pool ends up with kPoolSize items.
    m_Temp.push_back(MakeItem(*m_ItemTemp));
    const auto* templateRect = m_ItemTemp->GetComponent<engine::RectTransform>();
    const float x = templateRect ? templateRect->anchoredPosition.x : 0;
    for (int i = 1; i < kPoolSize; ++i) {
        engine::GameObject& copy = runtime().Instantiate(*m_ItemTemp, &m_ChatListRoot->gameObject());
        if (auto* r = copy.GetComponent<engine::RectTransform>()) r->anchoredPosition = {x, 0};
        m_Temp.push_back(MakeItem(copy));
    }
}

void RightTips::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

void RightTips::InsertMsg(std::string title, std::string content, float delayHide, int msgType) {
    // Only the queue is touched here: the panel is made and changed on the main thread.
    Loom::QueueOnMainThread([title = std::move(title), content = std::move(content), delayHide, msgType] {
        RightTips* tips = Instance();
        // Tested when the queued call runs, not when the notice was posted; a notice for a
        // switched-off panel is dropped.
        if (!tips || !tips->gameObject().activeSelf()) return;
        tips->gameObject().SetAsLastSibling();
        tips->StartCoroutine(tips->InsertTask(title, content, delayHide, msgType));
    });
}

// The strings are taken by value because the coroutine outlives the call that started it. The item
// leaves the pool before the first wait, so two notices posted in one frame cannot get the same
// one.
engine::Task RightTips::InsertTask(std::string title, std::string content, float delayHide, int msgType) {
    if (m_Temp.empty()) co_return;  // every item is in use: the notice is lost
    RightTipsItem* item = m_Temp.front();
    m_Temp.erase(m_Temp.begin());
    item->ResetPlace();
    item->SetText(title, content, delayHide, msgType);
    // The new text gets a frame before it is measured, and the size another before the column is
    // stacked, because OnItemMove relies on SizeY.
    co_await engine::EndOfFrame();
    item->CalculateSize();
    co_await engine::EndOfFrame();
    m_ShowList.push_back(item);
    OnItemMove();
    Show();
    ui::ScreenSound::Play("Msg");
}

// Stacks from the top of the mask downwards in order of arrival. With a mask height of 600 and
// notices 80 and 50 high, the targets are 600 and 520.
void RightTips::OnItemMove() {
    float y = m_Mask ? m_Mask->rect().height : 0;
    for (RightTipsItem* item : m_ShowList) {
        item->m_TargetY = y;
        y -= item->SizeY();
    }
}

void RightTips::OnItemClick(RightTipsItem* item) {
    const auto shown = std::find(m_ShowList.begin(), m_ShowList.end(), item);
    if (shown == m_ShowList.end()) return;  // already back in the pool
    // Removed before OnItemMove runs, so that the notices below close the gap.
    m_ShowList.erase(shown);
    m_Temp.push_back(item);
    item->ResetPlace();
    OnItemMove();
    if (m_ShowList.empty()) Hide();
}

void RightTips::Show() {
    if (m_Board) m_Board->anchoredPosition = {0, 0};
    BaseUI::Show();
}

// Only moves the board aside and does not call BaseUI::Hide. The panel's object is not switched
// off here, which InsertMsg needs to accept the next notice.
void RightTips::Hide() {
    if (m_Board) m_Board->anchoredPosition = {kHiddenX, 0};
}
