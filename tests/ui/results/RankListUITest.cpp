// The rank-list screen: requests at most once every 600 s per list, rows rebuilt from the stored
// list, the row colours of both lists, and replies of either type replacing the rows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/canvas/Image.h"
#include "engine/canvas/Text.h"
#include "engine/canvas/Toggle.h"
#include "engine/input/KeyCodes.h"
#include "support/ScreenTestApp.h"
#include "ui/results/RankListUI.h"

namespace {

// Opens the rank list with its request hook replaced by one that only notes the asked type, so no
// answer comes unless a test hands one to SetRankList. Ranks puts the old hook back at the end and
// offers short ways to read a row's colour and texts. The tests move the clock, switch tabs and
// feed lists, then compare the joined requests and the rows with what is expected.
struct Ranks {
    Ranks() {
        saved = RankListUI::RequestHook();
        RankListUI::RequestHook() = [this](const std::string& type) { requests.push_back(type); };
    }
    ~Ranks() { RankListUI::RequestHook() = saved; }
    RankListUI& ui() { return *RankListUI::Instance(); }
    // The index is not checked, so a test asserts the size of m_ItemList first.
    engine::Color Colour(size_t i) {
        return ui().m_ItemList[i]->Find("BG")->GetComponent<engine::Image>()->color;
    }
    std::string Text(size_t i, const char* part) {
        return ui().m_ItemList[i]->Find(part)->GetComponent<engine::Text>()->text();
    }
    std::string Requests() {
        std::string out;
        for (const auto& r : requests) out += (out.empty() ? "" : " ") + r;
        return out;
    }

    testsupport::ScreenTestApp app;
    std::function<void(const std::string&)> saved;
    std::vector<std::string> requests;
};

// The first entry mixes number and text values (91 and "80"); the other two hold just enough to
// make rows whose colours can be compared.
const nlohmann::json kSkill = nlohmann::json::parse(R"([
    {"nickname": "a", "accurate": 91, "stable": "80", "SS": 1, "S": 2, "A": 3, "B": 4, "C": 5},
    {"nickname": "b"}, {"nickname": "c"}])");
const nlohmann::json kScore = nlohmann::json::parse(R"([
    {"title": "T", "nickname": "n", "dtxLabel": "EXT", "score": 990, "timeStr": "2026-12-24 20:00"},
    {"title": "U"}, {"title": "V"}])");

TEST(RankListUI, OpeningTwiceWithinTheTimeAsksOnce) {
    Ranks r;
    r.app.Step(1);
    r.ui().Show();
    r.ui().SetRankList(kSkill, "skill");
    r.ui().Hide();
    // 300 s is within the 600 s, so the second opening asks nothing; the further 301 s make 601 s
    // since the only request, so the third asks again.
    r.app.StepFor(300, 1);
    r.ui().Show();
    EXPECT_EQ(r.Requests(), "skill");
    EXPECT_EQ(r.ui().m_ItemList.size(), 3u) << "the earlier rows stay";
    r.ui().Hide();
    r.app.StepFor(301, 1);
    r.ui().Show();
    EXPECT_EQ(r.Requests(), "skill skill");
}

TEST(RankListUI, ScoreTabAsksTheFirstTimeThenRebuildsFromTheStoredList) {
    Ranks r;
    r.app.Step(1);
    r.ui().Show();
    r.ui().NavButton2->SetIsOn(true);
    EXPECT_EQ(r.Requests(), "skill score") << "no score list stored yet";
    r.ui().SetRankList(kScore, "score");
    r.ui().NavButton1->SetIsOn(true);  // no skill list stored: asked again
    // A score list is stored by now, yet it is asked for again: the earlier request was made for
    // want of a list and set no timer. This second one does, so the same switch further down uses
    // the stored list.
    r.ui().NavButton2->SetIsOn(true);
    EXPECT_EQ(r.Requests(), "skill score skill score") << "the score timer was never set by the first choice";
    r.ui().SetRankList(kScore, "score");
    // Still no skill list, hence the one more "skill" at the end of the expected text.
    r.ui().NavButton1->SetIsOn(true);
    r.ui().NavButton2->SetIsOn(true);
    EXPECT_EQ(r.Requests(), "skill score skill score skill") << "within 600 s the stored list is used";
    EXPECT_EQ(r.ui().currentType, "score");
    ASSERT_EQ(r.ui().m_ItemList.size(), 3u);
    EXPECT_EQ(r.Text(0, "title"), "T");
}

TEST(RankListUI, RowColoursAndTextsOfBothLists) {
    Ranks r;
    r.ui().Show();
    r.ui().SetRankList(kSkill, "skill");
    ASSERT_EQ(r.ui().m_ItemList.size(), 3u);
    EXPECT_EQ(r.Colour(0), r.ui().m_Color1);
    EXPECT_EQ(r.Colour(1), r.ui().m_Color2);
    EXPECT_EQ(r.Colour(2), r.ui().m_Color1);
    EXPECT_EQ(r.Text(0, "index"), "1.");
    EXPECT_EQ(r.Text(0, "accurate/num"), "91");
    EXPECT_EQ(r.Text(0, "stable/num"), "80");
    EXPECT_EQ(r.Text(0, "C/num"), "5");

    // A score reply while the skill tab is on replaces the rows; only the second row is marked.
    const engine::Color templ = r.ui().m_ItemScoreTemp->Find("BG")->GetComponent<engine::Image>()->color;
    r.ui().SetRankList(kScore, "score");
    ASSERT_EQ(r.ui().m_ItemList.size(), 3u);
    EXPECT_EQ(r.Colour(0), templ);
    EXPECT_EQ(r.Colour(1), r.ui().m_Color1);
    EXPECT_EQ(r.Colour(2), templ);
    EXPECT_EQ(r.Text(0, "score"), "score: 990");
    // Only the part of timeStr before the space is shown.
    EXPECT_EQ(r.Text(0, "date"), "2026-12-24");
    r.app.StepFor(0.1);
    for (auto* row : r.ui().m_ItemList) EXPECT_TRUE(row->activeSelf());

    r.ui().SetRankList(nlohmann::json::array(), "score");
    EXPECT_TRUE(r.ui().m_ItemList.empty());
    // The rows are already empty here, so this shows that an unknown type adds none, even with a
    // full list.
    r.ui().SetRankList(kScore, "other");
    EXPECT_TRUE(r.ui().m_ItemList.empty());
}

TEST(RankListUI, EscapeHides) {
    Ranks r;
    r.ui().Show();
    testsupport::ScreenWorld::Key(engine::KeyCodes::Escape);
    EXPECT_FALSE(r.ui().gameObject().activeSelf());
}

}  // namespace
