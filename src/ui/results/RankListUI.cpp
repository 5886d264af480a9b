// The rank lists' requests, rows and tabs.
#include "ui/results/RankListUI.h"

#include "engine/canvas/Button.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "ui/framework/UIParts.h"
#include "ui/results/RankRequests.h"
#include "ui/results/RankRows.h"

using ui::Part;

namespace {

// Shows the server's skill and score lists on two tabs, with rows cloned from hidden templates.
// Show and OnTab choose the list and ask for it through RequestHook when it is due. The answer
// goes to SetRankList, which stores it, replaces the rows and starts the task that reveals them;
// OnTab uses the same method to redraw a stored list that is still fresh. Awake has to run first,
// because it finds the templates and the row parent.
struct Paths {
    static constexpr const char* Close = "Panel/Close";
    static constexpr const char* Content = "Panel/List/Content";
    static constexpr const char* ScoreItem = "Panel/List/Content/ScoreItem";
    static constexpr const char* SkillItem = "Panel/List/Content/SkillItem";
    static constexpr const char* Nav1 = "Panel/Nav/Skill";
    static constexpr const char* Nav2 = "Panel/Nav/Score";
};

// Each grade name serves as both child name and JSON key: "SS" fills the label "SS/num" from the
// member "SS". A missing member gives an empty text, which replaces whatever the template's label
// held.
void FillSkillRow(engine::GameObject& row, const nlohmann::json& entry, int position) {
    ui::SetChildText(row, "index", std::to_string(position) + ".");
    ui::SetChildText(row, "nickname", ui::JsonText(entry, "nickname"));
    ui::SetChildText(row, "accurate/num", ui::JsonText(entry, "accurate"));
    ui::SetChildText(row, "stable/num", ui::JsonText(entry, "stable"));
    for (const char* grade : {"SS", "S", "A", "B", "C"}) {
        ui::SetChildText(row, (std::string(grade) + "/num").c_str(), ui::JsonText(entry, grade));
    }
}

}  // namespace

const ui::Needs& RankListUI::LayoutNeeds() {
    static const ui::Needs needs = [] {
        ui::Needs n = {{Paths::Close, "Button"},
                       {Paths::Content, "RectTransform"},
                       {Paths::Nav1, "Toggle"},
                       {Paths::Nav2, "Toggle"}};
        ui::Append(n, ui::Under(Paths::ScoreItem, ui::ScoreRowNeeds()));
        ui::Append(n, ui::Under(Paths::SkillItem,
                                {{ui::kRowBG, "Image"}, {"SS/num", "Text"}, {"accurate/num", "Text"}}));
        return n;
    }();
    return needs;
}

std::function<void(const std::string&)>& RankListUI::RequestHook() {
    static std::function<void(const std::string&)> hook = [](const std::string& type) {
        ui::RequestRankList(type);
    };
    return hook;
}

RankListUI* RankListUI::Instance() {
    if (!m_Instance) {
        CreatePanel<RankListUI>(kLayout);
        if (m_Instance) m_Instance->gameObject().SetActive(false);
    }
    return m_Instance;
}

void RankListUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    btnClose = Part<engine::Button>(root, Paths::Close);
    m_Content = root.Find(Paths::Content);
    m_ItemScoreTemp = root.Find(Paths::ScoreItem);
    m_ItemSkillTemp = root.Find(Paths::SkillItem);
    // The templates sit inside the same content object as the rows, so they are hidden to keep
    // them from standing in the list as rows of their own.
    if (m_ItemScoreTemp) m_ItemScoreTemp->SetActive(false);
    if (m_ItemSkillTemp) m_ItemSkillTemp->SetActive(false);
    NavButton1 = Part<engine::Toggle>(root, Paths::Nav1);
    NavButton2 = Part<engine::Toggle>(root, Paths::Nav2);
    if (btnClose) btnClose->onClick.AddListener([this] { Hide(); });
    if (NavButton1)
        NavButton1->onValueChanged.AddListener([this](bool on) {
            // A toggle reports being switched off as well as on; without this test the tab being
            // left would load its list too.
            if (on) OnTab("skill");
        });
    if (NavButton2)
        NavButton2->onValueChanged.AddListener([this](bool on) {
            if (on) OnTab("score");
        });
}

void RankListUI::OnDestroy() {
    // Only the panel that is registered clears the pointer; an older one that is destroyed later
    // must not unregister its successor.
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

double RankListUI::Now() const { return runtime().Loop().FrameTime(); }

void RankListUI::Show() {
    BaseUI::Show();
    // This is a reference, so the new time written below lands in the member itself and not in a
    // copy.
    double& timer = TimerOf(currentType);
    // The timer holds the frame time until which no new request is sent. A Show at 100 s sets it
    // to 700: one at 650 s sends nothing, one at 701 s asks again.
    if (Now() > timer) {
        timer = Now() + kRequestPeriod_s;
        RequestHook()(currentType);
    }
}

void RankListUI::OnTab(const std::string& type) {
    currentType = type;
    const auto stored = m_JsonDataList.find(type);
    // A list that has not arrived yet is asked for whatever the timer says, so an answer that got
    // lost does not keep the tab waiting for the rest of the period.
    if (stored == m_JsonDataList.end()) {
        RequestHook()(type);
        return;
    }
    double& timer = TimerOf(type);
    if (Now() > timer) {
        timer = Now() + kRequestPeriod_s;
        RequestHook()(type);
    } else {
        const nlohmann::json list = stored->second;  // a copy: SetRankList replaces the stored one
        SetRankList(list, type);
    }
}

void RankListUI::ClearRows() {
    // The reveal task works on its own copy of the row pointers, so it must stop before the rows
    // are destroyed or it would go on to touch them.
    if (m_CoroutineHandle) StopCoroutine(m_CoroutineHandle);
    m_CoroutineHandle = 0;
    for (engine::GameObject* row : m_ItemList) runtime().Destroy(*row);
    m_ItemList.clear();
}

void RankListUI::SetRankList(const nlohmann::json& rankList, const std::string& type) {
    m_JsonDataList[type] = rankList;
    ClearRows();
    // Another type than these two gets no template: its list is stored and the old rows are
    // removed, but no new ones are built.
    engine::GameObject* templ = type == "skill"   ? m_ItemSkillTemp
                                : type == "score" ? m_ItemScoreTemp
                                                  : nullptr;
    if (templ && m_Content && rankList.is_array()) {
        int i = 0;
        for (const auto& entry : rankList) {
            engine::GameObject& row = runtime().Instantiate(*templ, m_Content);
            row.transform().SetLocalScale({1, 1, 1});
            const int position = i + 1;
            if (type == "skill") {
                ui::SetChildColor(row, ui::kRowBG, i % 2 == 0 ? m_Color1 : m_Color2);
                FillSkillRow(row, entry, position);
            } else {
                // The score list marks only every second row; the others keep the template's colour.
                if (i % 2 == 1) ui::SetChildColor(row, ui::kRowBG, m_Color1);
                ui::FillScoreRow(row, entry, position);
            }
            // Rows are built hidden, and RevealRows makes them visible one after the other.
            row.SetActive(false);
            m_ItemList.push_back(&row);
            ++i;
        }
    }
    if (gameObject().activeInHierarchy()) {
        m_CoroutineHandle = StartCoroutine(ui::RevealRows(m_ItemList, [] { return true; }));
    }
}

void RankListUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    if (evt.Note == engine::KeyCodes::Escape) Hide();
}
