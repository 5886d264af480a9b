// The results screen: the count-up and the fever bonus after it, the grade against the thresholds
// the server sends, the versus face, the keys and pads of both faces, and the song rank tab.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/Language.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/Sprite.h"
#include "engine/text/TextFormat.h"
#include "game/GameRules.h"
#include "game/PlayerData.h"
#include "support/ScreenTestApp.h"
#include "ui/results/SettlementUI.h"

namespace {

using engine::KeyCodes;
using testsupport::ScreenWorld;

// Opens the results screen with hooks that write to a log instead of acting, and checks its texts,
// its grade and which action a key, pad or tab sets off. Results resets the rules and swaps the
// hooks for the length of a test; SetThresholds then supplies grade limits in percent where a test
// needs them. ShowNormal opens the single-player face and ShowVersus the two-sided one, with
// callbacks that log too. Several tests clear the log after opening, so that Joined() holds only
// what the following input caused.
void SetThresholds(int ss, int s, int a, int b, int c) {
    nlohmann::json config;
    config["globalPara"] = nlohmann::json::object();
    config["Judge"] = {{"Miss", 150}, {"Good", 100}, {"Perfect", 50}};
    config["Score"] = {{"Miss", 0}, {"Good", 50}, {"Perfect", 100}, {"FeverGood", 10}, {"FeverPerfect", 20}};
    config["Settlement"] = {{"SS", ss}, {"S", s}, {"A", a}, {"B", b}, {"C", c}};
    // nullopt means the rules were taken. A failing ASSERT returns from this helper only; the
    // calling test goes on with the rules as they are.
    ASSERT_EQ(GameRules::SetGameRules(config), std::nullopt);
}

// The hooks are static and capture this, so the destructor must put the saved ones back before the
// log goes away. GameRules is cleared at both ends, so thresholds do not pass from one test to the
// next.
struct Results {
    Results() {
        GameRules::Reset();
        saved = SettlementUI::Hooks();
        auto& h = SettlementUI::Hooks();
        h.songTitle = [] { return std::string("Demo Song"); };
        // Read when asked, not copied, so a test may still change fullCredit after building
        // Results, before it opens the screen.
        h.fullCredit = [this] { return fullCredit; };
        h.leaveRun = [this] { log.push_back("leave"); };
        h.randomStart = [this] { log.push_back("random"); };
        h.requestSongRank = [this](int id) { log.push_back("rank " + std::to_string(id)); };
        // The versus tests mark their own side with this id, once as the number 11 and once as the
        // text "11".
        h.ownClientId = [] { return std::string("11"); };
        h.sendEvent = [this](const std::string& text) { log.push_back(text); };
    }
    ~Results() {
        SettlementUI::Hooks() = saved;
        GameRules::Reset();
    }
    SettlementUI& ui() { return *SettlementUI::Instance(); }
    // Score and fever bonus are kept apart: with the defaults the screen counts to 9000 and ends
    // at 9500. The first callback is restart, the second back; swapping them would turn the key
    // tests round.
    void ShowNormal(int score = 9000, int fever = 500) {
        PlayerData stats;
        stats.score = score;
        stats.feverScore = fever;
        stats.fullCredit = fullCredit;
        stats.perfectNum = 80;
        stats.goodNum = 15;
        stats.missNum = 5;
        stats.maxComboNum = 61;
        stats.m_Accurate = 93.6f;
        stats.m_Stable = 71.2f;
        ui().Show(
            stats, [this] { log.push_back("restart"); }, [this] { log.push_back("back"); });
    }
    void ShowVersus(const nlohmann::json& data) {
        ui().Show(data, [this] { log.push_back("vsback"); });
    }
    // The grade is a picture, so it is told by the name of its texture; no sprite gives an empty
    // text.
    std::string Grade(engine::Image* image) { return image->sprite ? image->sprite->texture->name : ""; }
    // A bar separates the entries because some hold spaces, such as "rank 42"; order counts, as in
    // "leave|random".
    std::string Joined() {
        std::string out;
        for (const auto& l : log) out += (out.empty() ? "" : "|") + l;
        return out;
    }

    testsupport::ScreenTestApp app;
    SettlementUI::Services saved;
    int fullCredit = 10000;
    std::vector<std::string> log;
};

TEST(SettlementUI, GradeOfAScoreAgainstTheThresholds) {
    struct Case {
        int score, fullCredit;
        std::array<int, 5> thresholds;
        const char* grade;
    };
    // Each case holds the score, the full credit, the limits for SS, S, A, B and C, and the grade.
    // 9000 of 10000 is 90 %, which meets the S limit of 90 but not the SS limit of 95. The
    // percentage is not rounded first: 89.99 stays an A. A full credit of 0 gives C, and so does a
    // score under the C limit.
    const Case cases[] = {
        {9000, 10000, {95, 90, 80, 70, 60}, "S"}, {9500, 10000, {95, 90, 80, 70, 60}, "SS"},
        {8999, 10000, {95, 90, 80, 70, 60}, "A"},  // 89.99 % is short of 90 %
        {8949, 10000, {95, 90, 80, 70, 60}, "A"}, {9000, 0, {95, 90, 80, 70, 60}, "C"},
        {100, 10000, {95, 90, 80, 70, 60}, "C"},   // below every threshold
        {5700, 10000, {95, 90, 57, 50, 40}, "A"},  // exactly the threshold is reached
        {5650, 10000, {95, 90, 57, 50, 40}, "B"},  // 56.5 % is short of 57 %
        {5699, 10000, {95, 90, 57, 50, 40}, "B"},  // and so is 56.99 %
        {5750, 10000, {95, 90, 57, 50, 40}, "A"},
        {0, 10000, {0, 0, 0, 0, 0}, "SS"},
    };
    for (const auto& c : cases) {
        // Back to the unset rules first, so each case stands on its own thresholds.
        GameRules::Reset();
        SetThresholds(c.thresholds[0], c.thresholds[1], c.thresholds[2], c.thresholds[3], c.thresholds[4]);
        EXPECT_EQ(SettlementUI::GetGradeStr(c.score, c.fullCredit), c.grade)
            << c.score << "/" << c.fullCredit;
    }
    GameRules::Reset();
    EXPECT_EQ(SettlementUI::GetGradeStr(10, 10000), "SS") << "before the configuration every threshold is 0";
}

TEST(SettlementUI, TheHintBarNamesItsPadsInTheInterfaceLanguage) {
    struct Case {
        LANGUAGE language;
        const char* hint;
    };
    const Case cases[] = {{LANGUAGE::Chinese, "再来一局 [左吊镲]    返回大厅 [右吊镲]"},
                          {LANGUAGE::English, "Play again [Left crash]    Back to songs [Right crash]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(LanguageName(c.language));
        Results r;
        SetThresholds(95, 90, 80, 70, 60);
        // Set before the screen opens, so that the bar is written in this language.
        Language::Instance()->currentLanguage = c.language;
        r.ShowNormal();
        engine::GameObject* bar = r.ui().gameObject().Find("ShortcutPads");
        ASSERT_TRUE(bar && bar->activeSelf());
        EXPECT_EQ(bar->GetComponentInChildren<engine::Text>(true)->text(), c.hint);
        // The language lives outside Results and would stay English for the tests that expect the
        // Chinese hint.
        Language::Instance()->currentLanguage = LANGUAGE::Chinese;
    }
}

TEST(SettlementUI, NormalFaceCountsTheScoreThenTheFeverBonus) {
    Results r;
    SetThresholds(95, 90, 80, 70, 60);
    r.ShowNormal(9000, 500);
    SettlementUI& ui = r.ui();
    EXPECT_TRUE(ui.m_NormalPanel->activeSelf());
    EXPECT_FALSE(ui.m_VSPanel->activeSelf());
    EXPECT_EQ(ui.songNameText->text(), "Demo Song");
    EXPECT_EQ(ui.perfectText->text(), "80");
    EXPECT_EQ(ui.goodText->text(), "15");
    EXPECT_EQ(ui.missText->text(), "5");
    EXPECT_EQ(ui.maxComboText->text(), "61");
    EXPECT_EQ(ui.accurateText->text(), "94");
    EXPECT_EQ(ui.stableText->text(), "71");
    // 90 % is an S. The fever bonus is left out: 9500 would be 95 % and an SS.
    EXPECT_EQ(r.Grade(ui.gradeImg), "UI/SettlementPanel/S");
    EXPECT_EQ(ui.m_ShortcutText.value_or(""), "再来一局 [左吊镲]    返回大厅 [右吊镲]");
    EXPECT_FLOAT_EQ(ui.feverScoreText->color.a, 0);

    // The count to 9000 takes about 2 s; at 1 s some 4500 is due, and the wide bounds leave room
    // for how it is paced.
    r.app.StepFor(1.0);
    const int halfway = std::stoi(ui.scoreText->text());
    EXPECT_GT(halfway, 3000);
    EXPECT_LT(halfway, 6000);
    r.app.StepFor(1.05);
    EXPECT_EQ(ui.scoreText->text(), "9000");
    EXPECT_EQ(ui.feverScoreText->text(), "+500");
    // The event has been sent exactly once by the end of the count, and nothing else has been
    // logged.
    EXPECT_EQ(r.Joined(), "{ \"Event\": \"EventSettlement\" }");
    // 2.5 s after opening, the bonus, transparent at first, is fully visible; about 2 s later it
    // has been added: 9000 + 500.
    r.app.StepFor(0.45);
    EXPECT_FLOAT_EQ(ui.feverScoreText->color.a, 1);
    r.app.StepFor(2.05);
    EXPECT_EQ(ui.scoreText->text(), "9500");
}

TEST(SettlementUI, KeysAndPadsOfTheNormalFace) {
    struct Case {
        std::vector<int> keys;
        EPad pad;
        const char* log;
    };
    // Back is the choice each case starts on, so Enter alone goes back; Left moves to restart and
    // Right returns. Space and the first joystick button act as Enter. F1 + 11 is F12, which
    // leaves the run before it starts a random song. EPad::Unknown means that no pad is hit.
    const Case cases[] = {
        {{KeyCodes::Return}, EPad::Unknown, "back"},
        {{KeyCodes::LeftArrow, KeyCodes::Return}, EPad::Unknown, "restart"},
        {{KeyCodes::LeftArrow, KeyCodes::RightArrow, KeyCodes::Space}, EPad::Unknown, "back"},
        {{KeyCodes::LeftArrow, KeyCodes::JoystickButton0}, EPad::Unknown, "restart"},
        {{KeyCodes::Escape}, EPad::Unknown, "back"},
        {{KeyCodes::F1 + 11}, EPad::Unknown, "leave|random"},
        {{}, EPad::CY, "back"},
        {{}, EPad::RD, "back"},
        {{}, EPad::LC, "restart"},
        {{}, EPad::SD, ""},
    };
    for (const auto& c : cases) {
        Results r;
        r.ui().OnSelect(0);
        r.ShowNormal();
        // Drops what opening the screen may itself have logged.
        r.log.clear();
        for (int key : c.keys) ScreenWorld::Key(key);
        if (c.pad != EPad::Unknown) ScreenWorld::Pad(c.pad);
        r.app.Step();
        EXPECT_EQ(r.Joined(), c.log) << c.log;
    }
}

TEST(SettlementUI, OnlyTheButtonThatEnterPressesLooksChosen) {
    struct Case {
        std::vector<int> keys;
        const char* chosen;
    };
    const Case cases[] = {
        {{}, "BackButton"},
        {{KeyCodes::LeftArrow}, "RestartButton"},
        {{KeyCodes::LeftArrow, KeyCodes::RightArrow}, "BackButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        Results r;
        r.ui().OnSelect(0);
        r.ShowNormal();
        for (int key : c.keys) ScreenWorld::Key(key);
        r.app.Step();
        // A button drawn in another picture or colour than the rest would read as chosen as well.
        const engine::Image* first = nullptr;
        // RestartButton comes first and serves as the measure for the other two; only the Selected
        // child may differ.
        for (const char* name : {"RestartButton", "BackButton", "RandomButton"}) {
            SCOPED_TRACE(name);
            engine::GameObject* button = r.ui().gameObject().Find(std::string("Normal/Bottom/") + name);
            ASSERT_NE(button, nullptr);
            const auto* image = button->GetComponent<engine::Image>();
            ASSERT_TRUE(image && image->sprite);
            if (!first) first = image;
            EXPECT_EQ(image->sprite->texture->name, first->sprite->texture->name);
            EXPECT_TRUE(image->color == first->color);
            EXPECT_EQ(button->Find("Selected")->activeSelf(), std::string(name) == c.chosen);
        }
    }
}

TEST(SettlementUI, VersusFaceComparesBothSidesAndOnlyGoesBack) {
    Results r;
    SetThresholds(95, 90, 80, 70, 60);
    // Out of 1000, 930 is 93 % and so an S; 800 is 80 %, just on the limit for an A.
    r.fullCredit = 1000;
    // Ids and scores come as numbers or as text, and the empty nickname must show as Anonymous.
    const nlohmann::json data = nlohmann::json::parse(R"([
        {"clientID": 11, "score": "930", "perfect": 90, "good": 3, "miss": 1, "maxcombo": 70},
        {"clientID": "12", "nickname": "", "score": 800, "perfect": 70, "good": 20, "miss": 4, "maxcombo": 30}])");
    r.ShowVersus(data);
    SettlementUI& ui = r.ui();
    EXPECT_FALSE(ui.m_NormalPanel->activeSelf());
    EXPECT_TRUE(ui.m_VSPanel->activeSelf());
    EXPECT_EQ(ui.songNameText_VS->text(), "Demo Song");
    EXPECT_EQ(ui.m_Left.name->text(), Language::Get("PKMyScore"));
    EXPECT_EQ(ui.m_Right.name->text(),
              engine::FormatText(Language::Get("PKOtherScroe"), Language::Get("Anonymous")));
    EXPECT_EQ(ui.m_Left.score->text(), "930");
    EXPECT_EQ(ui.m_Right.maxCombo->text(), "30");
    EXPECT_EQ(r.Grade(ui.m_Left.grade), "UI/SettlementPanel/S");
    EXPECT_EQ(r.Grade(ui.m_Right.grade), "UI/SettlementPanel/A");
    EXPECT_TRUE(ui.m_Left.win->activeSelf());
    EXPECT_FALSE(ui.m_Right.win->activeSelf());

    // The restart key paths and the left cymbal do nothing here; back and its pads do.
    ui.OnSelect(1);
    ScreenWorld::Key(KeyCodes::Return);
    ScreenWorld::Pad(EPad::LC);
    r.app.Step();
    EXPECT_EQ(r.Joined(), "");
    // The callback only logs and the screen goes on taking input, so three inputs give three
    // entries.
    ScreenWorld::Key(KeyCodes::Escape);
    ScreenWorld::Pad(EPad::CY);
    ScreenWorld::Pad(EPad::RD);
    r.app.Step();
    EXPECT_EQ(r.Joined(), "vsback|vsback|vsback");
    // F12 goes through the versus back action (which leaves the room) before the random song.
    r.log.clear();
    ScreenWorld::Key(KeyCodes::F1 + 11);
    EXPECT_EQ(r.Joined(), "vsback|random");
}

TEST(SettlementUI, VersusEqualScoresShowNoWinMarkAndNamesStayPlain) {
    Results r;
    const nlohmann::json data = nlohmann::json::parse(R"([
        {"clientID": "11", "score": 500}, {"clientID": "12", "nickname": "{0}<b>x", "score": 500}])");
    r.ShowVersus(data);
    EXPECT_FALSE(r.ui().m_Left.win->activeSelf());
    EXPECT_FALSE(r.ui().m_Right.win->activeSelf());
    // The name goes into the pattern as a value: the {0} it contains is not filled a second time,
    // and the <b> stays in place.
    EXPECT_EQ(r.ui().m_Right.name->text(), engine::FormatText(Language::Get("PKOtherScroe"), "{0}<b>x"));
    EXPECT_NE(r.ui().m_Right.name->text().find("{0}<b>x"), std::string::npos) << "the name is not a pattern";
}

TEST(SettlementUI, RankTabAsksOnceAndAlternatesRowColours) {
    Results r;
    r.ShowNormal();
    SettlementUI& ui = r.ui();
    r.log.clear();
    ui.NavButton2->SetIsOn(true);
    EXPECT_EQ(r.Joined(), "") << "no song id: nothing to ask for";
    // Back to the first tab, so that choosing the second one again is a real change.
    ui.NavButton1->SetIsOn(true);
    ui.RefreshInfo(42);
    ui.NavButton2->SetIsOn(true);
    EXPECT_EQ(r.Joined(), "rank 42");
    EXPECT_FALSE(ui.m_ScorePanel->activeSelf());

    // The rows cover a score given as text and three forms of time: a date with a time of day, a
    // bare date, and "x y", which is no date at all.
    const nlohmann::json rows = nlohmann::json::parse(R"([
        {"title": "A", "nickname": "n1", "dtxLabel": "EXT", "score": 900, "timeStr": "2026-12-01 10:00:00"},
        {"title": "B", "nickname": "n2", "dtxLabel": "ADV", "score": "800", "timeStr": "2026-11-30"},
        {"title": "C", "nickname": "n3", "dtxLabel": "BSC", "score": 700, "timeStr": "x y"}])");
    // Taken because the rank tab is on; while the score tab shows, the same call adds no rows.
    ui.SetSongRankList(rows);
    ASSERT_EQ(ui.m_RankList.size(), 3u);
    EXPECT_FALSE(ui.m_RankList[2]->activeSelf()) << "rows are revealed one by one";
    r.app.StepFor(0.1);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(ui.m_RankList[i]->activeSelf());
    auto text = [&](size_t i, const char* part) {
        return ui.m_RankList[i]->Find(part)->GetComponent<engine::Text>()->text();
    };
    auto colour = [&](size_t i) {
        return ui.m_RankList[i]->Find("BG")->GetComponent<engine::Image>()->color;
    };
    EXPECT_EQ(text(0, "index"), "1.");
    EXPECT_EQ(text(1, "score"), "score: 800");
    // Cut at the space before the time of day; the bare date of the next row stays whole.
    EXPECT_EQ(text(0, "date"), "2026-12-01");
    EXPECT_EQ(text(1, "date"), "2026-11-30");
    EXPECT_EQ(colour(0), ui.m_Color1);
    EXPECT_EQ(colour(1), ui.m_Color2);
    EXPECT_EQ(colour(2), ui.m_Color1);

    r.log.clear();
    ui.NavButton1->SetIsOn(true);
    ui.NavButton2->SetIsOn(true);
    EXPECT_EQ(r.Joined(), "") << "rows are there: no second request";
    // A new opening clears the rows and the song id.
    r.ShowNormal();
    EXPECT_TRUE(ui.m_RankList.empty());
    EXPECT_EQ(ui.m_SongID, 0);
}

TEST(SettlementUI, AHiddenScreenRunsNoActionAgain) {
    Results r;
    r.ShowNormal();
    r.ui().Hide();
    // Cleared after Hide, so anything logged while opening or closing does not count.
    r.log.clear();
    ScreenWorld::Key(KeyCodes::Return);
    ScreenWorld::Pad(EPad::CY);
    r.app.Step();
    EXPECT_EQ(r.Joined(), "");
}

TEST(SettlementUI, RankListIsIgnoredWhileTheScoreTabShows) {
    Results r;
    r.ShowNormal();
    // An answer that arrives now must not fill rows behind the score tab, which is the one shown
    // after opening.
    r.ui().SetSongRankList(nlohmann::json::parse(R"([{"title": "A"}])"));
    EXPECT_TRUE(r.ui().m_RankList.empty());
}

}  // namespace
