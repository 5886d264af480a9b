// The right-side notices: a pool of 14, sizes from the text, restacking as notices close, timed
// notices, posts from other threads, and late timers of a reused item.
#include <gtest/gtest.h>

#include <thread>

#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "support/ScreenTestApp.h"
#include "ui/dialogs/RightTips.h"
#include "ui/dialogs/RightTipsItem.h"

namespace {

// The board and its pool in a fresh app. The members are built before the constructor body, so the
// panel can be looked up there; the first test checks that it was found, and the others rely on
// it.
struct Notices {
    Notices() {
        tips = RightTips::Instance();
        if (tips) tips->Hide();  // as the application root does at start-up
    }
    // Lets the posts arrive, take their size and reach their slots.
    void Settle(double seconds = 1) { app.StepFor(seconds); }
    // Hidden is a matter of place here: the board stands at 2000 when hidden and at 0 when notices
    // show, so tests read x and not an active flag.
    float BoardX() { return tips->m_Board->anchoredPosition.x; }
    // An index past the list gives null, so a test can assert on the item and stop instead of
    // reading beyond the end.
    RightTipsItem* Shown(size_t i) { return i < tips->m_ShowList.size() ? tips->m_ShowList[i] : nullptr; }

    testsupport::ScreenTestApp app;
    RightTips* tips = nullptr;
};

// Heights count upwards: the top slot is at the mask's height, lower slots have smaller values,
// and 0 is the foot of the column.
float Y(RightTipsItem* item) { return item->m_SelfRect->anchoredPosition.y; }

// Repeats a whole string, since a CJK character takes several bytes and cannot be passed as one
// char.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(RightTips, FifteenNoticesFillThePoolOfFourteenAndTheLastIsLost) {
    Notices n;
    ASSERT_NE(n.tips, nullptr);
    EXPECT_EQ(n.tips->m_Temp.size(), 14u);
    EXPECT_FLOAT_EQ(n.BoardX(), 2000) << "hidden after start-up";
    EXPECT_FALSE(n.tips->m_ReceiveEvent);
    // Posts T0 to T14. Showing a notice takes an item out of m_Temp, and after T13 none is left
    // for T14.
    for (int i = 0; i < 15; ++i) RightTips::InsertMsg("T" + std::to_string(i), "notice " + std::to_string(i));
    n.Settle();
    ASSERT_EQ(n.tips->m_ShowList.size(), 14u);
    EXPECT_TRUE(n.tips->m_Temp.empty());
    EXPECT_EQ(n.app.World().SoundCount("Msg"), 14) << "once per notice shown, never for the lost one";
    EXPECT_EQ(n.Shown(0)->m_Title->text(), "T0") << "the oldest on top";
    EXPECT_EQ(n.Shown(13)->m_Title->text(), "T13");
    EXPECT_FLOAT_EQ(n.BoardX(), 0);
    const auto stack = testsupport::ScreenWorld::Stack();
    EXPECT_NE(std::find(stack.begin(), stack.end(), "RightTips"), stack.end()) << "in the stack, never moved";
}

TEST(RightTips, TheCardFollowsTheTextWithinItsLimits) {
    // The headless measurer: a Latin letter is half the font size wide, a CJK character the whole
    // size, a line the size high; notices are written at 24.
    struct Case {
        std::string content;
        int msgType;
        float width, sizeY;
        const char* why;
    };
    // At 24, "OK" is 2 x 12 = 24 wide and is raised to 160; ten CJK characters are 240; sixty are
    // 1440, held at 500. A 500 line takes 20 of them, so sixty need three lines: 72 + 80 + 5 = 157
    // high. The width of 0 in the last row is not checked.
    const Case cases[] = {
        {"OK", 0, 160, 24 + 80 + 5, "a short text gets the smallest width"},
        {Repeat("中", 10), 0, 240, 24 + 80 + 5, "a text between keeps its own width"},
        {Repeat("中", 60), 0, 500, 3 * 24 + 80 + 5, "a long text is held at 500 and wraps (20 a line)"},
        {Repeat("中", 60), 1, 0, 270 + 5, "the code picture's card is fixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new board for each row, so the notice at index 0 is the one just posted.
        Notices n;
        RightTips::InsertMsg("Title", c.content, 0, c.msgType);
        n.Settle();
        RightTipsItem* item = n.Shown(0);
        ASSERT_NE(item, nullptr);
        EXPECT_FLOAT_EQ(item->SizeY(), c.sizeY);
        if (c.msgType == 0) {
            EXPECT_FLOAT_EQ(item->m_ContentRect->rect().width, c.width);
            // The background is 55 wider than the text: 215, 295 and 555 for the three text rows.
            EXPECT_FLOAT_EQ(item->m_BG->rectTransform()->rect().width, c.width + 55);
            EXPECT_TRUE(item->m_Content->gameObject().activeSelf());
            EXPECT_FALSE(item->m_QRCode->gameObject().activeSelf());
        } else {
            EXPECT_FLOAT_EQ(item->m_BG->rectTransform()->rect().width, 550);
            EXPECT_TRUE(item->m_QRCode->gameObject().activeSelf());
            EXPECT_TRUE(item->m_Content2->gameObject().activeSelf());
            EXPECT_FALSE(item->m_Content->gameObject().activeSelf());
        }
    }
}

TEST(RightTips, NoticesBelowAClosedOneMoveUpIntoTheGap) {
    Notices n;
    for (const char* t : {"A", "B", "C"}) RightTips::InsertMsg(t, "text");
    n.Settle();
    RightTipsItem *a = n.Shown(0), *b = n.Shown(1), *c = n.Shown(2);
    ASSERT_TRUE(a && b && c);
    const float top = n.tips->m_Mask->rect().height;
    // The three notices hold the same one-line text, so one height serves as the distance between
    // slots. SizeY already includes the gap of 5.
    const float step = a->SizeY();
    EXPECT_FLOAT_EQ(Y(a), top);
    EXPECT_FLOAT_EQ(Y(b), top - step);
    EXPECT_FLOAT_EQ(Y(c), top - 2 * step);

    // Closing the middle one: the one above stays, the one below rises 20 units a hundredth.
    n.app.World().Click(b->m_BG->gameObject());
    n.app.StepFor(0.25);  // the slide out
    EXPECT_EQ(n.tips->m_ShowList.size(), 2u);
    // The target changes as soon as b has left the list; the item itself gets there over the
    // following steps.
    EXPECT_FLOAT_EQ(c->m_TargetY, top - step);
    EXPECT_FLOAT_EQ(Y(a), top);
    const float before = Y(c);
    // One slot is 109 units, which takes about six steps of 20. The wait above is short enough
    // that c still has at least 20 to go; a longer one would find it at rest.
    n.app.Step(0.01);
    EXPECT_NEAR(Y(c) - before, 20, 1e-3);
    n.Settle();
    EXPECT_FLOAT_EQ(Y(c), top - step);
    EXPECT_FLOAT_EQ(Y(a), top);
    EXPECT_FLOAT_EQ(b->m_SelfRect->anchoredPosition.x, 0) << "back in the pool, at the column's foot";
    EXPECT_FLOAT_EQ(Y(b), 0);

    // Both are clicked before either has slid out, so the two closings overlap and must each
    // return their own item.
    n.app.World().Click(a->m_BG->gameObject());
    n.app.World().Click(c->m_BG->gameObject());
    n.Settle();
    EXPECT_TRUE(n.tips->m_ShowList.empty());
    EXPECT_EQ(n.tips->m_Temp.size(), 14u) << "each item once";
    EXPECT_FLOAT_EQ(n.BoardX(), 2000) << "the board goes when the last notice does";
}

TEST(RightTips, ATimedNoticeSlidesOutAfterItsTime) {
    Notices n;
    RightTips::InsertMsg("Device", "connected", 3);
    RightTips::InsertMsg("Stays", "until clicked");
    n.app.StepFor(2.9);
    EXPECT_EQ(n.tips->m_ShowList.size(), 2u);
    // Reaches 3.3 seconds: the time is up at 3, and the rest leaves room for the slide before the
    // item drops out of the list.
    n.app.StepFor(0.4);
    ASSERT_EQ(n.tips->m_ShowList.size(), 1u);
    EXPECT_EQ(n.Shown(0)->m_Title->text(), "Stays");
    // Posted without a time, the second notice must outlast any wait until it is clicked.
    n.app.StepFor(30);
    EXPECT_EQ(n.tips->m_ShowList.size(), 1u);
}

TEST(RightTips, ALateTimerNeverClosesTheNoticeThatReusesItsItem) {
    Notices n;
    RightTips::InsertMsg("A", "timed", 2);
    // With A these make 14 and empty the pool, so once A closes its item is the only free one and
    // B has to take it.
    for (int i = 1; i < 14; ++i) RightTips::InsertMsg("N" + std::to_string(i), "stays");
    n.Settle(0.5);
    ASSERT_EQ(n.tips->m_ShowList.size(), 14u);
    RightTipsItem* a = n.Shown(0);
    n.app.World().Click(a->m_BG->gameObject());
    n.app.World().Click(a->m_BG->gameObject());  // a second click while it slides
    n.app.StepFor(0.3);
    ASSERT_EQ(n.tips->m_Temp, std::vector<RightTipsItem*>{a}) << "in the pool once";
    RightTips::InsertMsg("B", "reuses A's item");
    n.app.StepFor(0.1);
    ASSERT_EQ(n.tips->m_ShowList.back(), a);
    // About 3.9 seconds after A was posted with a time of 2, so a timer left over from A would
    // have fired on the item that now shows B.
    n.app.StepFor(3);  // past A's own time
    EXPECT_EQ(n.tips->m_ShowList.back(), a);
    EXPECT_EQ(a->m_Title->text(), "B");
    EXPECT_FALSE(a->Closing());
}

TEST(RightTips, AnyThreadMayPostAndTextsStayPlain) {
    Notices n;
    std::thread device([] { RightTips::InsertMsg("<color=red>kit</color>", "{0} %s connected", 0, 0); });
    // Joined first, so the post is complete when the list is checked; an empty list then means the
    // post is held back, not that the thread was slow.
    device.join();
    EXPECT_TRUE(n.tips->m_ShowList.empty()) << "the post waits for the main thread";
    n.Settle();
    ASSERT_EQ(n.tips->m_ShowList.size(), 1u);
    RightTipsItem* item = n.Shown(0);
    EXPECT_EQ(item->m_Title->text(), "<color=red>kit</color>");
    EXPECT_FALSE(item->m_Title->settings().richText);
    EXPECT_EQ(item->m_Title->Layout().Plain(), "<color=red>kit</color>") << "drawn as it stands";
    EXPECT_EQ(item->m_Content->text(), "{0} %s connected");
}

TEST(RightTips, APanelSwitchedOffDropsNotices) {
    Notices n;
    // Switching the panel off does not destroy it, so its list can still be read below.
    n.tips->gameObject().SetActive(false);
    RightTips::InsertMsg("lost", "");
    n.Settle();
    EXPECT_TRUE(n.tips->m_ShowList.empty());
    // The sound is checked too, since a dropped notice must not be heard either.
    EXPECT_EQ(n.app.World().SoundCount("Msg"), 0);
}

}  // namespace
