// The results screen's two faces, its count-up, its keys and its song rank tab.
#include "ui/results/SettlementUI.h"

#include <cstdio>

#include "core/Language.h"
#include "core/SocketDebug.h"
#include "engine/Log.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Sprite.h"
#include "engine/text/TextFormat.h"
#include "engine/tween/Tween.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "game/PlayerData.h"
#include "library/Home.h"
#include "ui/framework/UIParts.h"
#include "ui/results/RankRequests.h"
#include "ui/results/RankRows.h"

using ui::Part;

namespace {

// Fills and shows the results screen with one of two faces: a single player's result or a versus
// result. Both Show methods keep the caller's actions, reset the labels, fill them and then call
// BaseUI::Show; the single-player one also starts a chain of tweens that counts up the score,
// fades in the fever bonus and counts on to the total. m_Opening numbers the openings, so that
// completion callbacks of an earlier one do nothing. Buttons, keys and pads share RestartGame,
// BackToHome and RandomStart, and the game and the server are reached through Hooks.
struct Paths {
    static constexpr const char* Version = "Version";
    static constexpr const char* Normal = "Normal";
    static constexpr const char* VS = "VS";
    static constexpr const char* Nav1 = "Normal/Nav/Score";
    static constexpr const char* Nav2 = "Normal/Nav/Rank";
    static constexpr const char* ScorePanel = "Normal/Center";
    static constexpr const char* RankPanel = "Normal/Rank";
    static constexpr const char* RankContent = "Normal/Rank/Content";
    static constexpr const char* RankItem = "Normal/Rank/Content/Item";
    static constexpr const char* SongName = "Normal/Top/SongName";
    static constexpr const char* Score = "Normal/Top/Score";
    static constexpr const char* FeverScore = "Normal/Top/FeverScore";
    static constexpr const char* Perfect = "Normal/Center/BG/Score/Data/Perfect/Text";
    static constexpr const char* Good = "Normal/Center/BG/Score/Data/Good/Text";
    static constexpr const char* Miss = "Normal/Center/BG/Score/Data/Miss/Text";
    static constexpr const char* MaxCombo = "Normal/Center/BG/Score/Data/MaxCombo/Text";
    static constexpr const char* Accurate = "Normal/Center/BG/Score/Data/Accurate/Accurate";
    static constexpr const char* Stable = "Normal/Center/BG/Score/Data/Accurate/Stable";
    static constexpr const char* Data = "Normal/Center/BG/Score/Data";
    static constexpr const char* Grade = "Normal/Center/BG/Score/Grade/Grade";
    static constexpr const char* Restart = "Normal/Bottom/RestartButton";
    static constexpr const char* Back = "Normal/Bottom/BackButton";
    static constexpr const char* Random = "Normal/Bottom/RandomButton";
    static constexpr const char* BackSelected = "Normal/Bottom/BackButton/Selected";
    static constexpr const char* RestartSelected = "Normal/Bottom/RestartButton/Selected";
    static constexpr const char* VSSongName = "VS/Top/SongName";
    static constexpr const char* VSBack = "VS/Bottom/BackButton";
    static constexpr const char* VSSide[2] = {"VS/Left/", "VS/Right/"};
    // Inside a versus side.
    static constexpr const char* SideName = "PlayerName";
    static constexpr const char* SideScore = "Data/Score/Text";
    static constexpr const char* SidePerfect = "Data/Perfect/Text";
    static constexpr const char* SideGood = "Data/Good/Text";
    static constexpr const char* SideMiss = "Data/Miss/Text";
    static constexpr const char* SideMaxCombo = "Data/MaxCombo/Text";
    static constexpr const char* SideGrade = "Grade";
    static constexpr const char* SideWin = "Win";
};

constexpr float kGradeSize = 200;

// Labels that the layout lacks are null and are passed over here, so the code that fills the
// screen need not test each one.
void SetText(engine::Text* t, const std::string& s) {
    if (t) t->SetText(s);
}

// The format rounds to the nearest whole number, so 97.6 gives "98", unlike WholePart, which cuts.
// snprintf keeps within the buffer even when a huge value needs more characters.
std::string NoDecimals(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// The cast cuts the fraction: 1234.9 gives "1234", so a rising count shows a number only once it
// has been reached.
std::string WholePart(float v) { return std::to_string(static_cast<long long>(v)); }

// stoi reads the leading number and ignores what follows, so "1200.5" gives 1200. It throws on a
// text that starts with no number, such as an empty one, and on a value outside int; both give 0
// here.
int WholeNumber(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

}  // namespace

const ui::Needs& SettlementUI::LayoutNeeds() {
    static const ui::Needs needs = [] {
        ui::Needs n = {{Paths::Version, "Text"},     {Paths::Nav1, "Toggle"},     {Paths::Nav2, "Toggle"},
                       {Paths::SongName, "Text"},    {Paths::Score, "Text"},      {Paths::FeverScore, "Text"},
                       {Paths::Data, "Animation"},   {Paths::Perfect, "Text"},    {Paths::Good, "Text"},
                       {Paths::Miss, "Text"},        {Paths::MaxCombo, "Text"},   {Paths::Accurate, "Text"},
                       {Paths::Stable, "Text"},      {Paths::Grade, "Image"},     {Paths::Restart, "Button"},
                       {Paths::Back, "Button"},      {Paths::Random, "Button"},   {Paths::BackSelected, ""},
                       {Paths::RestartSelected, ""}, {Paths::VSSongName, "Text"}, {Paths::VSBack, "Button"}};
        ui::Append(n, ui::Under(Paths::RankItem, ui::ScoreRowNeeds()));
        for (const char* side : Paths::VSSide) {
            const std::string base = side;
            ui::Append(n, {{base + Paths::SideName, "Text"},
                           {base + Paths::SideScore, "Text"},
                           {base + Paths::SideGrade, "Image"},
                           {base + Paths::SideWin, ""}});
        }
        // Max combo is required on the left side only. Awake looks the label up on both sides, and
        // SetText passes over a null one.
        n.push_back({std::string(Paths::VSSide[0]) + Paths::SideMaxCombo, "Text"});
        return n;
    }();
    return needs;
}

SettlementUI::Services& SettlementUI::Hooks() {
    // The functions are matched to the members of Services by position, so their order here must
    // follow the struct's. The object is static and returned by reference, so a replaced function
    // stays in place for later calls.
    static Services s{
        [] { return GameRun::m_Run ? GameRun::m_Run->songInfo.title : std::string(); },
        [] {
            // There may be no run, or a run without current player data; the full credit is 0 in
            // both cases.
            const auto stats = GameRun::m_Run ? GameRun::m_Run->CurrentPlayerData() : nullptr;
            return stats ? stats->fullCredit : 0;
        },
        [] {
            if (GameRun::m_Run) GameRun::m_Run->GameExit();
        },
        [] { Home::RandomStart(); },
        [](int songID) { ui::RequestSongRankList(songID); },
        [] { return std::string(); },
        [](const std::string& text) { SocketDebug::Send(text); },
    };
    return s;
}

SettlementUI* SettlementUI::Instance() {
    // Awake registers the new panel in m_Instance. When that did not happen the pointer stays
    // null, the caller gets null and the next call tries again.
    if (!m_Instance) {
        CreatePanel<SettlementUI>(kLayout);
        if (m_Instance) m_Instance->gameObject().SetActive(false);
    }
    return m_Instance;
}

void SettlementUI::Awake() {
    BaseUI::Awake();
    m_Instance = this;
    auto& root = gameObject();
    m_NormalPanel = root.Find(Paths::Normal);
    m_VSPanel = root.Find(Paths::VS);
    m_RankItemTemp = root.Find(Paths::RankItem);
    // The template lies inside the content object that the rank rows are added to, so it is hidden
    // to keep it from showing as a row.
    if (m_RankItemTemp) m_RankItemTemp->SetActive(false);
    m_RankContent = root.Find(Paths::RankContent);
    m_ScorePanel = root.Find(Paths::ScorePanel);
    m_RankPanel = root.Find(Paths::RankPanel);
    NavButton1 = Part<engine::Toggle>(root, Paths::Nav1);
    NavButton2 = Part<engine::Toggle>(root, Paths::Nav2);
    songNameText = Part<engine::Text>(root, Paths::SongName);
    scoreText = Part<engine::Text>(root, Paths::Score);
    feverScoreText = Part<engine::Text>(root, Paths::FeverScore);
    perfectText = Part<engine::Text>(root, Paths::Perfect);
    goodText = Part<engine::Text>(root, Paths::Good);
    missText = Part<engine::Text>(root, Paths::Miss);
    maxComboText = Part<engine::Text>(root, Paths::MaxCombo);
    accurateText = Part<engine::Text>(root, Paths::Accurate);
    stableText = Part<engine::Text>(root, Paths::Stable);
    gradeImg = Part<engine::Image>(root, Paths::Grade);
    m_AnimNormalGrade = gradeImg ? gradeImg->gameObject().GetComponent<engine::Animation>() : nullptr;
    // The order gives OnSelect its indexes: 0 is Back and 1 is Restart. The confirm keys and the
    // arrow keys in BuildKeyActions rely on the same numbers.
    m_SelectedPic = {root.Find(Paths::BackSelected), root.Find(Paths::RestartSelected)};
    songNameText_VS = Part<engine::Text>(root, Paths::VSSongName);
    for (int s = 0; s < 2; ++s) {
        Side& side = s == 0 ? m_Left : m_Right;
        // The prefix ends in a slash, so "VS/Right/" and "Data/Score/Text" join to the full path
        // "VS/Right/Data/Score/Text".
        const std::string base = Paths::VSSide[s];
        side.name = Part<engine::Text>(root, base + Paths::SideName);
        side.score = Part<engine::Text>(root, base + Paths::SideScore);
        side.perfect = Part<engine::Text>(root, base + Paths::SidePerfect);
        side.good = Part<engine::Text>(root, base + Paths::SideGood);
        side.miss = Part<engine::Text>(root, base + Paths::SideMiss);
        side.maxCombo = Part<engine::Text>(root, base + Paths::SideMaxCombo);
        side.grade = Part<engine::Image>(root, base + Paths::SideGrade);
        side.win = root.Find(base + Paths::SideWin);
    }
    SetText(Part<engine::Text>(root, Paths::Version), runtime().Version());
    if (auto* b = Part<engine::Button>(root, Paths::Restart))
        b->onClick.AddListener([this] { RestartGame(); });
    if (auto* b = Part<engine::Button>(root, Paths::Back)) b->onClick.AddListener([this] { BackToHome(); });
    if (auto* b = Part<engine::Button>(root, Paths::Random))
        b->onClick.AddListener([this] { RandomStart(); });
    if (auto* b = Part<engine::Button>(root, Paths::VSBack)) b->onClick.AddListener([this] { BackToHome(); });
    if (NavButton1) NavButton1->onValueChanged.AddListener([this](bool on) { OnScoreTab(on); });
    if (NavButton2) NavButton2->onValueChanged.AddListener([this](bool on) { OnRankTab(on); });
    // Brings the selection marks in line with m_CurSelected, whichever of them the layout has
    // switched on.
    OnSelect(m_CurSelected);
    BuildKeyActions();
}

void SettlementUI::OnDestroy() {
    // A panel destroyed after another one has registered must leave that one's pointer alone.
    if (m_Instance == this) m_Instance = nullptr;
    BaseUI::OnDestroy();
}

std::string SettlementUI::GetGradeStr(int score, int fullCredit) {
    return GameRules::GetGradeStr(score, fullCredit);
}

// Gives the image a new sprite whose texture holds only a name and a size of 200 by 200; no pixels
// are set here. The name is kGradePrefix followed by the grade, so it alone tells one grade from
// another.
void SettlementUI::SetGrade(engine::Image* image, const std::string& grade) {
    if (!image) return;
    auto texture = std::make_shared<engine::Texture>();
    texture->name = kGradePrefix + grade;
    texture->width = texture->height = static_cast<int>(kGradeSize);
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = texture->name;
    sprite->rect = {0, 0, kGradeSize, kGradeSize};
    sprite->texture = std::move(texture);
    image->sprite = std::move(sprite);
}

// Removes what an earlier opening left behind. The score and fever labels are not touched here,
// because the single-player Show sets them itself when it prepares the count.
void SettlementUI::ResetTexts() {
    SetText(songNameText, "");
    for (engine::Text* t : {perfectText, goodText, missText, maxComboText, accurateText, stableText})
        SetText(t, "0");
    SetText(songNameText_VS, "");
    SetText(m_Left.name, Language::Get("PKMyScore"));
    // This name stays when the versus data brings no entry for the opponent, and so do the zeros
    // and the grade "C" set below.
    SetText(m_Right.name, engine::FormatText(Language::Get("PKOtherScroe"), Language::Get("Anonymous")));
    for (Side* side : {&m_Left, &m_Right}) {
        for (engine::Text* t : {side->score, side->perfect, side->good, side->miss, side->maxCombo})
            SetText(t, "0");
        SetGrade(side->grade, "C");
    }
}

void SettlementUI::ClearRankRows() {
    // The reveal task keeps its own copy of the row pointers, so it has to stop before the rows
    // are destroyed.
    if (m_CoroutineHandle) StopCoroutine(m_CoroutineHandle);
    m_CoroutineHandle = 0;
    for (engine::GameObject* row : m_RankList) runtime().Destroy(*row);
    m_RankList.clear();
}

void SettlementUI::CountScore(float from, float to, std::function<void()> done) {
    // Without a score label there is nothing to count, but done still runs, so the steps chained
    // behind the count are not lost.
    if (!scoreText) {
        if (done) done();
        return;
    }
    // Tweens run on the engine's real frame time: a paused or slowed run does not slow the count.
    auto handle = engine::Tween::Value(
        &gameObject(), from, to, kCount_s, [this](float v) { SetText(scoreText, WholePart(v)); }, scoreText);
    handle.SetEase(engine::Ease::Linear);
    // The second count of a result passes no done; an empty function is not handed to the tween.
    if (done) handle.OnComplete(std::move(done));
}

void SettlementUI::Show(const PlayerData& playerData, callbackDelegate restart, callbackDelegate back) {
    // The callbacks below carry a copy of this number. If this is opening 5 and the screen opens
    // again, m_Opening becomes 6 and the callbacks holding 5 return without effect.
    const uint64_t opening = ++m_Opening;
    m_IsVersus = false;
    backFun = std::move(back);
    restartFun = std::move(restart);
    ResetTexts();
    // 0 stands for no known song: OnRankTab sends no request while it is set. The id has to be set
    // again after this call before the rank tab can ask for a list.
    m_SongID = 0;
    ClearRankRows();
    // The toggles are set without notice and OnScoreTab is called directly, so the screen opens on
    // the score tab even when the toggle already stood there and would have reported no change.
    if (NavButton1) NavButton1->SetIsOnWithoutNotify(true);
    if (NavButton2) NavButton2->SetIsOnWithoutNotify(false);
    OnScoreTab(true);
    if (m_NormalPanel) m_NormalPanel->SetActive(true);
    if (m_VSPanel) m_VSPanel->SetActive(false);

    SetText(songNameText, Hooks().songTitle());
    SetText(perfectText, std::to_string(playerData.perfectNum));
    SetText(goodText, std::to_string(playerData.goodNum));
    SetText(missText, std::to_string(playerData.missNum));
    SetText(maxComboText, std::to_string(playerData.maxComboNum));
    SetText(accurateText, NoDecimals(playerData.m_Accurate));
    SetText(stableText, NoDecimals(playerData.m_Stable));

    const int score = playerData.score;
    const int fever = playerData.feverScore;
    if (feverScoreText) {
        // A fade left from an earlier opening is ended before the colour is cleared; otherwise it
        // would go on writing the colour and bring the label back before the count is done.
        runtime().Tweens().KillTarget(static_cast<engine::IColorTarget*>(feverScoreText),
                                      static_cast<int>(engine::TweenProperty::Color));
        feverScoreText->color = {0, 0, 0, 0};
    }
    SetText(scoreText, "0");
    // With a score of 900000 and a fever score of 50000, the label counts from 0 to 900000,
    // "+50000" fades in, and the label then counts from 900000 to 950000.
    CountScore(0, static_cast<float>(score), [this, opening, score, fever] {
        if (opening != m_Opening) return;
        if (feverScoreText) {
            feverScoreText->SetText("+" + std::to_string(fever));
            // The second count hangs on the end of the fade, so the total starts to rise only when
            // the bonus is fully visible. The opening is tested again because the screen may have
            // been reopened during the fade.
            engine::Tween::ColorTo(*feverScoreText, feverScoreText->gameObject(), {1, 1, 1, 1}, kFeverFade_s)
                .OnComplete([this, opening, score, fever] {
                    if (opening == m_Opening)
                        CountScore(static_cast<float>(score), static_cast<float>(score + fever), nullptr);
                });
        }
        // The event goes out at the end of the first count and does not wait for the fade or the
        // second one. It is also sent when there is no fever label, but not for an opening that a
        // newer one has replaced.
        Hooks().sendEvent("{ \"Event\": \"EventSettlement\" }");
    });
    // The grade is taken from the score alone; the fever score that the label adds later does not
    // count towards it.
    const std::string grade = GetGradeStr(score, playerData.fullCredit);
    SetGrade(gradeImg, grade);
    SetShortcut(m_KeyActions);
    BaseUI::Show();
    if (m_AnimNormalGrade) m_AnimNormalGrade->Play();
    if (engine::GameObject* data = gameObject().Find(Paths::Data)) {
        // A height of 0 flattens each child of the data block, so none of them can be seen until
        // it is scaled up again. This is done before the block's own animation starts.
        for (engine::GameObject* child : data->children()) child->transform().SetLocalScale({1, 0, 1});
        if (auto* anim = data->GetComponent<engine::Animation>()) anim->Play();
    }
    engine::Log::Info("Results screen shown: score " + std::to_string(score) + " of " +
                      std::to_string(playerData.fullCredit) + ", grade " + grade);
}

void SettlementUI::Show(const nlohmann::json& data, callbackDelegate back) {
    // Raising the number is enough to stop the chain of an earlier single-player result: its
    // completion callbacks no longer start a fade, a second count or an event.
    ++m_Opening;
    m_IsVersus = true;
    backFun = std::move(back);
    // There is no restart in versus. RestartGame finds the empty function and does nothing, so the
    // restart pad and the confirm keys on Restart have no effect on this face.
    restartFun = nullptr;
    ResetTexts();
    if (m_NormalPanel) m_NormalPanel->SetActive(false);
    if (m_VSPanel) m_VSPanel->SetActive(true);
    // Both marks are cleared first because the comparison at the end only switches one on; the
    // winner of an earlier match would otherwise stay marked.
    if (m_Left.win) m_Left.win->SetActive(false);
    if (m_Right.win) m_Right.win->SetActive(false);
    SetText(songNameText_VS, Hooks().songTitle());
    const std::string own = Hooks().ownClientId();
    const int fullCredit = Hooks().fullCredit();
    if (data.is_array()) {
        for (const auto& entry : data) {
            // An entry with the player's own client id fills the left side and any other entry the
            // right one. If two entries fall on the same side, the later one overwrites the
            // earlier.
            const bool mine = ui::JsonText(entry, "clientID") == own;
            Side& side = mine ? m_Left : m_Right;
            if (mine) {
                SetText(side.name, Language::Get("PKMyScore"));
            } else {
                // The nickname is the opponent's text: an argument of the language text, never its pattern.
                std::string nick = ui::JsonText(entry, "nickname");
                if (nick.empty()) nick = Language::Get("Anonymous");
                SetText(side.name, engine::FormatText(Language::Get("PKOtherScroe"), nick));
            }
            SetText(side.score, ui::JsonText(entry, "score"));
            SetText(side.perfect, ui::JsonText(entry, "perfect"));
            SetText(side.good, ui::JsonText(entry, "good"));
            SetText(side.miss, ui::JsonText(entry, "miss"));
            SetText(side.maxCombo, ui::JsonText(entry, "maxcombo"));
            // Both sides are graded against the same full credit, that of the current run. A score
            // that is missing or cannot be read counts as 0.
            SetGrade(side.grade, GetGradeStr(WholeNumber(ui::JsonText(entry, "score")), fullCredit));
        }
    }
    // The scores are read back from the labels, so a side without an entry counts with the "0"
    // from ResetTexts. 900000 against 850000 marks the left side; equal scores mark neither.
    const int left = m_Left.score ? WholeNumber(m_Left.score->text()) : 0;
    const int right = m_Right.score ? WholeNumber(m_Right.score->text()) : 0;
    if (left > right && m_Left.win) m_Left.win->SetActive(true);
    if (right > left && m_Right.win) m_Right.win->SetActive(true);
    BaseUI::Show();
}

void SettlementUI::RestartGame() {
    if (restartFun) restartFun();
}

void SettlementUI::BackToHome() {
    if (backFun) backFun();
}

void SettlementUI::RandomStart() {
    if (m_IsVersus) {
        // The versus back action leaves the room; a random song must not leave it standing.
        BackToHome();
    } else {
        Hide();
        Hooks().leaveRun();
    }
    // Comes last in both cases, so that the current run or room is left before the next song
    // starts.
    Hooks().randomStart();
}

// Exactly the mark whose position equals idx is switched on; an index outside the list switches
// all of them off. The index is kept for the confirm keys, which read it when pressed.
void SettlementUI::OnSelect(int idx) {
    m_CurSelected = idx;
    for (size_t i = 0; i < m_SelectedPic.size(); ++i) {
        if (m_SelectedPic[i]) m_SelectedPic[i]->SetActive(static_cast<int>(i) == idx);
    }
}

void SettlementUI::OnScoreTab(bool on) {
    // The report of a toggle going off is ignored, because the one going on switches both panels.
    if (!on) return;
    if (m_ScorePanel) m_ScorePanel->SetActive(true);
    if (m_RankPanel) m_RankPanel->SetActive(false);
}

void SettlementUI::OnRankTab(bool on) {
    if (!on) return;
    if (m_ScorePanel) m_ScorePanel->SetActive(false);
    // The panel has to be active before the request goes out: SetSongRankList drops a list that
    // arrives while the panel is hidden, and a replaced hook may answer at once.
    if (m_RankPanel) m_RankPanel->SetActive(true);
    // Rows that are already there are kept when the player comes back to the tab. An empty or
    // dropped answer leaves the list empty, so the next visit asks again.
    if (m_RankList.empty() && m_SongID != 0) Hooks().requestSongRank(m_SongID);
}

void SettlementUI::SetSongRankList(const nlohmann::json& rankList) {
    // An answer that comes after the player has left the tab is dropped and not stored. The test
    // stands before ClearRankRows, so rows that were already built stay.
    if (!m_RankPanel || !m_RankPanel->activeInHierarchy() || !m_RankItemTemp || !m_RankContent) return;
    ClearRankRows();
    if (rankList.is_array()) {
        int i = 0;
        for (const auto& entry : rankList) {
            engine::GameObject& row = runtime().Instantiate(*m_RankItemTemp, m_RankContent);
            row.transform().SetLocalScale({1, 1, 1});
            // The tint alternates from the zero-based index while the shown position starts at 1:
            // the first row has index 0, m_Color1 and the label "1.".
            ui::SetChildColor(row, ui::kRowBG, i % 2 == 0 ? m_Color1 : m_Color2);
            ui::FillScoreRow(row, entry, i + 1);
            row.SetActive(false);
            m_RankList.push_back(&row);
            ++i;
        }
    }
    engine::GameObject* panel = m_RankPanel;
    // The handle is kept so that ClearRankRows can stop this task before it destroys the rows.
    m_CoroutineHandle =
        StartCoroutine(ui::RevealRows(m_RankList, [panel] { return panel->activeInHierarchy(); }));
}

void SettlementUI::BuildKeyActions() {
    using engine::KeyCodes;
    ui::KeyActions& a = m_KeyActions;
    a.Keys({KeyCodes::Return, KeyCodes::Space, KeyCodes::JoystickButton0}, [this] {
        // The selection is read when the key is pressed, not when the actions are built: 1
        // restarts, and any other value goes back.
        if (m_CurSelected == 1) {
            RestartGame();
        } else {
            BackToHome();
        }
    });
    a.Key(KeyCodes::Escape, [this] { BackToHome(); });
    // The arrows set a fixed choice and do not step: right selects Back and left selects Restart,
    // however often they are pressed.
    a.Key(KeyCodes::RightArrow, [this] { OnSelect(0); });
    a.Key(KeyCodes::LeftArrow, [this] { OnSelect(1); });
    // The function keys have consecutive codes, so F1 + 11 is F12.
    a.Key(KeyCodes::F1 + 11, [this] { RandomStart(); });
    // The pads, in the order the hint bar names them.
    a.Pad(EPad::LC, [this] { RestartGame(); }).Hint("HintRestart");
    a.Pad(EPad::CY, [this] { BackToHome(); }).Hint("HintBackToHome");
    a.Pad(EPad::RD, [this] { BackToHome(); });
}

void SettlementUI::OnKeyboardEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    // Once answered and hidden it may stay first in the stack; its actions must not run twice.
    if (gameObject().activeSelf()) m_KeyActions.HandleKey(evt);
}

// Pads follow the same rule as keys: a hidden screen must not run its actions again.
void SettlementUI::OnPadEventUI(EInputDevice /*type*/, int /*deviceID*/, STInputEvent evt) {
    if (gameObject().activeSelf()) m_KeyActions.HandlePad(evt);
}
