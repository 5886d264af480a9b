// The dialog's queue, display and answers.
#include "ui/dialogs/MessageBox.h"

#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "engine/text/SafeText.h"
#include "ui/framework/DialogPads.h"
#include "ui/framework/ScreenSound.h"
#include "ui/framework/UIParts.h"
#include "ui/framework/UIText.h"

using ui::Part;
using ui::SetActive;

namespace {

// Every path the dialog looks up in its layout.
struct Paths {
    // The layout check and Awake share these constants, so a path changed here changes for both.
    static constexpr const char* Title = "Panel/Title";
    static constexpr const char* Des = "Panel/Des";
    static constexpr const char* Des2 = "Panel/Des2";
    static constexpr const char* QRCode = "Panel/QRCode";
    static constexpr const char* RootYesOrNo = "Panel/YesOrNo";
    static constexpr const char* Yes = "Panel/YesOrNo/Yes";
    static constexpr const char* No = "Panel/YesOrNo/No";
    static constexpr const char* RootDone = "Panel/Done";
    static constexpr const char* Done = "Panel/Done/Button";
    static constexpr const char* YesSelected = "Panel/YesOrNo/Yes/Selected";
    static constexpr const char* NoSelected = "Panel/YesOrNo/No/Selected";
    static constexpr const char* DoneSelected = "Panel/Done/Button/Selected";
    static constexpr const char* YesLabel = "Panel/YesOrNo/Yes/Text";
    static constexpr const char* NoLabel = "Panel/YesOrNo/No/Text";
    static constexpr const char* DoneLabel = "Panel/Done/Button/Text";
};

}  // namespace

// A path stands here twice when Awake takes two components from the same object, as with the
// Button and the Image of Yes, No and Done. A new lookup in Awake needs its entry here.
const ui::Needs& MessageBox::LayoutNeeds() {
    static const ui::Needs needs = {
        {Paths::Title, "Text"},   {Paths::Des, "Text"},      {Paths::Des2, "Text"},
        {Paths::QRCode, "Image"}, {Paths::RootYesOrNo, ""},  {Paths::Yes, "Button"},
        {Paths::Yes, "Image"},    {Paths::YesSelected, ""},  {Paths::YesLabel, "Text"},
        {Paths::No, "Button"},    {Paths::No, "Image"},      {Paths::NoSelected, ""},
        {Paths::NoLabel, "Text"}, {Paths::RootDone, ""},     {Paths::Done, "Button"},
        {Paths::Done, "Image"},   {Paths::DoneSelected, ""}, {Paths::DoneLabel, "Text"}};
    return needs;
}

MessageBox* MessageBox::Instance() {
    // Awake sets m_Instance while the panel is being created, which is why it is tested again
    // below instead of using a return value.
    if (!m_Instance) {
        CreatePanel<MessageBox>(kLayout);
        // Made before the queue opens it would stand there empty: it goes on when it has a box to show.
        if (m_Instance && (!isEnableShow || m_MessageList.empty())) m_Instance->gameObject().SetActive(false);
    }
    return m_Instance;
}

// The serial counter is left running, so a timer from before the reset cannot match a box queued
// after it.
void MessageBox::ResetState() {
    m_MessageList.clear();
    isEnableShow = false;
}

void MessageBox::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_TitleText = Part<engine::Text>(root, Paths::Title);
    m_DesText = Part<engine::Text>(root, Paths::Des);
    m_DesText2 = Part<engine::Text>(root, Paths::Des2);
    m_QRCode = Part<engine::Image>(root, Paths::QRCode);
    m_RootYesOrNo = root.Find(Paths::RootYesOrNo);
    m_RootDone = root.Find(Paths::RootDone);
    m_ButtonYes = Part<engine::Button>(root, Paths::Yes);
    m_ButtonNo = Part<engine::Button>(root, Paths::No);
    m_ButtonDone = Part<engine::Button>(root, Paths::Done);
    m_YesImg = Part<engine::Image>(root, Paths::Yes);
    m_NoImg = Part<engine::Image>(root, Paths::No);
    m_DoneImg = Part<engine::Image>(root, Paths::Done);
    // The order yes, no, done is fixed: OnSelect goes by these positions.
    m_SelectedPic = {root.Find(Paths::YesSelected), root.Find(Paths::NoSelected),
                     root.Find(Paths::DoneSelected)};
    if (m_ButtonYes) m_ButtonYes->onClick.AddListener([this] { Yes(); });
    if (m_ButtonNo) m_ButtonNo->onClick.AddListener([this] { No(); });
    if (m_ButtonDone) m_ButtonDone->onClick.AddListener([this] { Done(); });
    ui::BindLanguageText(root.Find(Paths::YesLabel), "MsgBoxConfirm");
    ui::BindLanguageText(root.Find(Paths::NoLabel), "MsgBoxCancel");
    ui::BindLanguageText(root.Find(Paths::DoneLabel), "MsgBoxConfirm");
    BuildKeyActions();
}

void MessageBox::OnDestroy() {
    // Only the registered panel clears the shared queue; another one being destroyed leaves the
    // waiting boxes alone.
    if (m_Instance == this) {
        m_Instance = nullptr;
        // The queued actions may hold what the application is tearing down.
        m_MessageList.clear();
    }
    BaseUI::OnDestroy();
}

void MessageBox::Show(const std::string& title, const std::string& des, MessageBoxType type,
                      std::function<void()> confirm, std::function<void()> cancel, int fontSize) {
    MsgData msg;
    msg.title = title;
    msg.des = des;
    msg.type = type;
    msg.confirm = std::move(confirm);
    msg.cancel = std::move(cancel);
    msg.fontSize = fontSize;
    // The member Show cleans the texts and gives the serial itself. The path without a panel has
    // to do both by hand, so that every queued box has them.
    if (MessageBox* box = Instance()) {
        box->Show(std::move(msg));
        return;
    }
    // No canvas to show it on yet (the start scene): it waits in the queue for the panel.
    MakeSafe(msg);
    msg.serial = s_NextSerial++;
    m_MessageList.push_back(std::move(msg));
}

void MessageBox::MakeSafe(MsgData& msg) {
    // Texts often carry outside values (file and entry names, server replies): no control
    // character but the text's own line breaks reaches the screen, and no value fills it.
    msg.title = engine::SafeText(msg.title, {.maxBytes = kMaxTitleBytes});
    msg.des = engine::SafeText(msg.des, {.maxBytes = kMaxTextBytes, .keepLineFeeds = true});
}

void MessageBox::Show(MsgData msg) {
    MakeSafe(msg);
    msg.serial = s_NextSerial++;
    m_MessageList.push_back(std::move(msg));
    // Only a box that is alone in the queue is shown at once. With another one ahead of it, it
    // waits until Hide has removed that one and calls ShowHead.
    if (isEnableShow && m_MessageList.size() == 1) ShowHead();
}

void MessageBox::EnableShow() {
    // Set before Instance() is called, because that switches a newly made panel off while the
    // queue is closed.
    isEnableShow = true;
    if (m_MessageList.empty()) return;
    if (MessageBox* box = Instance()) box->ShowHead();
}

// The queue must not be empty here, as front() of an empty deque is undefined; the callers check
// this first.
void MessageBox::ShowHead() {
    const MsgData& msg = m_MessageList.front();
    ReflashUI(msg);
    // The hint names the pads this type answers to.
    SetShortcut(m_KeyActions);
    BaseUI::Show();
}

void MessageBox::ReflashUI(const MsgData& msg) {
    // Set before OnSelect runs below, which picks the highlight by the current type.
    m_CurType = msg.type;
    if (m_TitleText) m_TitleText->SetText(msg.title);
    if (m_DesText) {
        m_DesText->SetText(msg.des);
        m_DesText->Settings().fontSize = static_cast<float>(msg.fontSize);
        m_DesText->Settings().alignment = engine::TextAnchor::MiddleCenter;
        // The raised position is restored for each box, since a box of type None may have moved
        // the text to the middle.
        if (auto* r = m_DesText->rectTransform()) r->anchoredPosition = {0, 18};
    }
    if (m_DesText2) {
        m_DesText2->SetText(msg.des);
        m_DesText2->Settings().fontSize = static_cast<float>(msg.fontSize);
    }
    // The panel is reused, so everything the previous type may have switched on goes off before
    // the switch turns on what this type needs.
    if (m_RootYesOrNo) m_RootYesOrNo->SetActive(false);
    if (m_RootDone) m_RootDone->SetActive(false);
    SetActive(m_DesText2, false);
    SetActive(m_QRCode, false);
    switch (msg.type) {
        case MessageBoxType::None:
            SetActive(m_DesText, true);
            if (m_DesText && m_DesText->rectTransform())
                m_DesText->rectTransform()->anchoredPosition = {0, 0};
            break;
        case MessageBoxType::YesOrNo:
            SetActive(m_DesText, true);
            if (m_RootYesOrNo) m_RootYesOrNo->SetActive(true);
            break;
        case MessageBoxType::Done:
            SetActive(m_DesText, true);
            if (m_RootDone) m_RootDone->SetActive(true);
            break;
        // This type shows the message in the second text, beside the picture, and has the single
        // Done button.
        case MessageBoxType::Quorrel:
            SetActive(m_DesText, false);
            SetActive(m_DesText2, true);
            SetActive(m_QRCode, true);
            if (m_RootDone) m_RootDone->SetActive(true);
            break;
    }
    OnSelect(0);
    if (msg.delayHide > 0) {
        // The serial is copied because msg refers to the queue's head, which may be gone when the
        // timer fires.
        const uint64_t serial = msg.serial;
        m_HideTimer = Invoke(msg.delayHide, [this, serial] {
            // A late timer of a box already answered closes nothing.
            if (!m_MessageList.empty() && m_MessageList.front().serial == serial) Hide();
        });
    }
    ui::ScreenSound::Play("Click1");
}

// The order matters: the timer is looked up through the head's delayHide, so it is cancelled
// before the head is removed, and only then can the next box become the head. With boxes 1 and 2
// queued, closing 1 shows 2 straight away.
void MessageBox::Hide() {
    BaseUI::Hide();
    if (!m_MessageList.empty()) {
        if (m_MessageList.front().delayHide > 0 && m_HideTimer) {
            runtime().Loop().CancelInvoke(m_HideTimer);
            m_HideTimer = 0;
        }
        m_MessageList.pop_front();
    }
    if (!m_MessageList.empty()) ShowHead();
}

void MessageBox::Answer(bool confirm) {
    // With nothing queued there is no action to run, and Hide just puts the panel away.
    if (m_MessageList.empty()) {
        Hide();
        return;
    }
    const uint64_t serial = m_MessageList.front().serial;
    // A copy: the action may queue more boxes, which moves the queue's storage.
    const std::function<void()> action =
        confirm ? m_MessageList.front().confirm : m_MessageList.front().cancel;
    if (action) action();
    // If the action of box 7 called Hide itself, the head is now box 8 and stays open. If the
    // action only queued box 9, the head is still 7, which closes here and lets the queue move on.
    if (!m_MessageList.empty() && m_MessageList.front().serial == serial) Hide();
}

void MessageBox::Yes() { Answer(true); }

void MessageBox::Done() { Answer(true); }

void MessageBox::No() { Answer(false); }

void MessageBox::OnSelect(int idx) {
    curSelected = idx;
    for (int i = 0; i < static_cast<int>(m_SelectedPic.size()); ++i) {
        // A box of type Done has its one button highlighted whatever index is asked for, so the
        // arrow keys do not change what is seen there.
        const bool on = m_CurType == MessageBoxType::Done ? i == 2 : i == idx;
        if (m_SelectedPic[i]) m_SelectedPic[i]->SetActive(on);
    }
}

// Bound once in Awake. The actions read m_CurType when a key arrives, so the same bindings serve
// each type of box.
void MessageBox::BuildKeyActions() {
    using engine::KeyCodes;
    ui::KeyActions& a = m_KeyActions;
    // Enter answers with the highlighted button of a two-button box.
    a.Keys({KeyCodes::Return, KeyCodes::JoystickButton0}, [this] {
        // The arrow keys change curSelected in every type, so the type is tested as well;
        // elsewhere Enter confirms whatever the index is.
        if (m_CurType == MessageBoxType::YesOrNo && curSelected != 0) {
            No();
        } else {
            Yes();
        }
    });
    // Escape works for all types: it also closes a box without buttons, and on a box with only
    // Done it runs the cancel action.
    a.Key(KeyCodes::Escape, [this] { No(); });
    a.Key(KeyCodes::RightArrow, [this] { OnSelect(1); });
    a.Key(KeyCodes::LeftArrow, [this] { OnSelect(0); });
    ui::ConfirmPad(a, [this] { Yes(); });
    // Unlike Escape, the cancel pad answers only while a two-button box is up.
    ui::CancelPad(a, [this] { No(); }).When([this] { return m_CurType == MessageBoxType::YesOrNo; });
}

void MessageBox::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    // While the queue is closed no box is shown, and none is answered unseen.
    if (isEnableShow) m_KeyActions.HandleKey(evt);
}

void MessageBox::OnPadEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    if (isEnableShow) m_KeyActions.HandlePad(evt);
}
