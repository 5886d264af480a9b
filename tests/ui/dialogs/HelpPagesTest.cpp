// The text tools: wrapping by measured width, texts with links and pictures, the help page and what
// its links open. Measured with the headless measurer: at size 20 a Latin letter or a space is 10
// wide, a CJK character (and 《 》) 20, a line 20 high.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Language.h"
#include "engine/canvas/Button.h"
#include "engine/canvas/ContentSizeFitter.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/input/KeyCodes.h"
#include "support/ScreenTestApp.h"
#include "support/ScriptedPlatformBridge.h"
#include "ui/dialogs/ChatItem.h"
#include "ui/dialogs/CustomTextWrapper.h"
#include "ui/dialogs/HelpUI.h"
#include "ui/dialogs/LinkOpener.h"
#include "ui/dialogs/LinkSpriteText.h"

namespace {

// A text element of the main canvas, `width` x 200, anchored at its upper-left corner.
template <typename T = engine::Text>
T& TextBox(testsupport::ScreenTestApp& app, float width, float fontSize = 20) {
    auto& o = app.Runtime().CreateObject("Text", &app.World().MainCanvas());
    auto& r = o.AddComponent<engine::RectTransform>();
    // With both anchors on one point, sizeDelta is the size itself and does not depend on how
    // large the canvas is.
    r.anchorMin = r.anchorMax = {0, 1};
    r.pivot = {0, 1};
    r.anchoredPosition = {100, -100};
    r.sizeDelta = {width, 200};
    auto& text = o.AddComponent<T>();
    text.Settings().fontSize = fontSize;
    // Laid out before returning, so a caller can measure or wrap against the final rectangle at
    // once.
    app.World().Layout();
    return text;
}

TEST(CustomTextWrapper, KeepsLatinWordsWholeAndBreaksAnywhereElse) {
    testsupport::ScreenTestApp app;
    auto& text = TextBox(app, 100);
    auto& wrapper = text.gameObject().AddComponent<CustomTextWrapper>();
    struct Case {
        const char* input;
        float width;
        const char* wrapped;
        const char* why;
    };
    // A width equal to the limit still fits: "Hello " is 6 x 10 = 60. At 50, two CJK characters
    // (40) fit and a third (60) does not. The long word is 20 x 10 = 200, twice its limit, yet is
    // not split. "《Abc》" is 20 + 30 + 20 = 70, over 60, so it too gets a line of its own, while
    // "《中" fills 40 exactly.
    const Case cases[] = {
        {"Hello 世界", 60, "Hello \n世界", "the word and the space fit, the first CJK character does not"},
        {"一二三四五", 50, "一二\n三四\n五", "CJK text breaks between any two characters"},
        {"a Supercalifragilistic b", 100, "a \nSupercalifragilistic\n b",
         "a word wider than the limit stands alone"},
        {"读《Abc》好", 60, "读\n《Abc》\n好", "a Latin title in book-title brackets is one word"},
        {"《中文》", 40, "《中\n文》", "Chinese inside the brackets ends the word"},
        {"short", 100, "short", "what fits stays on one line"},
        {"", 100, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(wrapper.WrapText(c.input, c.width), c.wrapped);
    }
    // The opening bracket counts as part of a Latin word, which is what keeps a bracketed title
    // together; a digit does not count.
    EXPECT_TRUE(CustomTextWrapper::IsEnglishCharacter(U'\u300A'));
    EXPECT_FALSE(CustomTextWrapper::IsEnglishCharacter(U'1'));
    std::u32string s = U"ab cd";
    size_t i = 0;
    // The index is passed by reference: it starts at 0 on 'a' and ends at 1 on 'b', so one
    // increment leads to the space at 2.
    EXPECT_EQ(CustomTextWrapper::GetNextWord(s, i), U"ab");
    EXPECT_EQ(i, 1u) << "left on the word's last character";
}

TEST(CustomTextWrapper, WrapsAtTheSameCharactersOnEveryScreenSize) {
    const std::string story = "The song 《Neon Rush》 was written for 电子鼓 and a fast right foot.";
    std::vector<std::string> results;
    // The three sizes share the 16:9 shape and differ only in scale, so the wrapped texts can be
    // compared character by character.
    for (auto size : {std::pair{1920, 1080}, std::pair{3840, 2160}, std::pair{1280, 720}}) {
        SCOPED_TRACE(size.first);
        testsupport::ScreenTestOptions o;
        o.screenWidth = size.first;
        o.screenHeight = size.second;
        testsupport::ScreenTestApp app(o);
        auto& text = TextBox(app, 240);
        auto& wrapper = text.gameObject().AddComponent<CustomTextWrapper>();
        wrapper.SetText(story);
        // The limit is the box width of 240 multiplied by radio. Text has to be measured on that
        // same scale, or the breaks would move from one screen size to another.
        EXPECT_FLOAT_EQ(wrapper.maxWidth, 240 * wrapper.radio);
        results.push_back(wrapper.Text());
    }
    // Without at least one break, the comparisons below would hold even if nothing were ever
    // wrapped.
    EXPECT_NE(results[0].find('\n'), std::string::npos);
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TEST(LinkSpriteText, ColoursLinksAndReportsClicksOnEachLineTheyCover) {
    testsupport::ScreenTestApp app;
    auto& text = TextBox<LinkSpriteText>(app, 200);
    text.SetLinkColor("#5CC8FF");
    std::vector<std::string> clicked, pressed;
    text.onLinkClick.AddListener([&](const std::string& id) { clicked.push_back(id); });
    text.onLinkDown.AddListener([&](const std::string& id) { pressed.push_back(id); });
    // "See " on the first line; the link runs on to the second.
    text.SetText("See <a link=HotKey_cn>all keyboard keys</a> now");
    // The link tag is replaced by a colour tag, so the id is no longer in the displayed text and
    // has to be read from Links().
    EXPECT_EQ(text.text(), "See <color=#5CC8FF>all keyboard keys</color> now");
    const auto& links = text.Links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].Name, "HotKey_cn");
    // "See all keyboard " is 17 x 10 = 170 wide, and "keys" would bring it to 210, past the box's
    // 200. So "keys" moves to the second line and the link needs a second box.
    ASSERT_EQ(links[0].Boxes.size(), 2u) << "one box a line";
    const engine::Rect a = links[0].Boxes[0], b = links[0].Boxes[1];
    EXPECT_FLOAT_EQ(a.x, 40) << "after \"See \"";
    EXPECT_LT(b.x, a.x) << "the second line starts further left";
    // The y axis points up, so the lower line has the smaller y.
    EXPECT_FLOAT_EQ(a.y - b.y, 20) << "a line lower";

    // Boxes are in the text's own coordinates; this turns the centre of one into the screen point
    // that ClickAt takes.
    auto screenOf = [&](const engine::Rect& box) {
        const glm::vec3 p = text.transform().TransformPoint({box.center().x, box.center().y, 0});
        return glm::vec2(p);
    };
    app.World().ClickAt(screenOf(a));
    app.World().ClickAt(screenOf(b));
    // The centre is (15, -5), inside the 30 that "See" takes up and left of the link at 40, so
    // neither list may gain a third entry.
    app.World().ClickAt(screenOf(engine::Rect{0, -10, 30, 10}));  // on "See"
    EXPECT_EQ(clicked, (std::vector<std::string>{"HotKey_cn", "HotKey_cn"}));
    EXPECT_EQ(pressed, clicked);
    // The same text again changes nothing; an empty one clears it.
    text.SetText("See <a link=HotKey_cn>all keyboard keys</a> now");
    EXPECT_EQ(text.Links().size(), 1u);
    text.SetText("");
    EXPECT_TRUE(text.text().empty());
    EXPECT_TRUE(text.Links().empty());
}

TEST(LinkSpriteText, PlacesPicturesWhereTheirTagsStand) {
    testsupport::ScreenTestApp app;
    auto& text = TextBox<LinkSpriteText>(app, 400);
    text.SetText(
        "Hit <quad name=pad_sd size=28 width=1 /> or <quad name=pad_bd size=2.5 width=1 /> or "
        "<quad name=../Txt/x size=20 width=1 />");
    text.UpdateQuadImage();
    std::vector<engine::Image*> pictures;
    // The flag includes inactive objects; without it the hidden third picture would be left out
    // and the count would be 2.
    text.gameObject().GetComponentsInChildren(pictures, true);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_TRUE(pictures[0]->gameObject().activeSelf());
    EXPECT_EQ(pictures[0]->sprite->texture->name, "UI/Icons/pad_sd");
    // The tag's size gives the height, and its width of 1 makes the picture square.
    EXPECT_EQ(pictures[0]->rectTransform()->sizeDelta, glm::vec2(28, 28));
    EXPECT_FLOAT_EQ(pictures[0]->rectTransform()->anchoredPosition.x, 40) << "after \"Hit \"";
    // A size of 2.5 is not accepted, so the fallback is used for both sides and a warning is
    // logged.
    EXPECT_EQ(pictures[1]->rectTransform()->sizeDelta, glm::vec2(16, 16)) << "an unreadable size gives 16";
    EXPECT_TRUE(app.Log().Contains(engine::LogType::Warning, "无法正常解析大小"));
    // The object is still made, which keeps pictures and tags in step, but it stays hidden.
    EXPECT_FALSE(pictures[2]->gameObject().activeSelf()) << "a picture name with a path is refused";
    EXPECT_GT(pictures[1]->rectTransform()->anchoredPosition.x,
              pictures[0]->rectTransform()->anchoredPosition.x);
}

// An app set to Chinese with the scripted bridge in place, so that requests to open a browser are
// recorded. The bridge is declared after the app, so it is built later and taken out before the
// app goes.
struct Help {
    Help() { Language::Instance()->currentLanguage = LANGUAGE::Chinese; }
    // False both when no page has been made yet and when the page exists but is hidden.
    bool PageShown() {
        HelpUI* page = HelpUI::Instance();
        return page && page->gameObject().activeSelf();
    }
    testsupport::ScreenTestApp app;
    testsupport::ScriptedPlatformBridge bridge;
};

TEST(HelpUI, ShowsAHelpTextUnderItsTitleFromTheTop) {
    Help h;
    HelpUI::Show("帮助", "Help_cn", 38, 30);
    ASSERT_TRUE(h.PageShown());
    HelpUI* page = HelpUI::Instance();
    EXPECT_EQ(testsupport::ScreenWorld::Stack().front(), "HelpUI");
    EXPECT_EQ(page->m_Title->text(), "帮助");
    // originText is the page as loaded, link tags included, so it can be compared directly with
    // the data file.
    EXPECT_EQ(page->m_Text->originText, *h.app.Runtime().Data().LoadText("Txt/Help_cn"));
    EXPECT_FLOAT_EQ(page->m_Text->settings().fontSize, 38);
    // The last argument of Show becomes 1 + 30 / 100 = 1.3.
    EXPECT_FLOAT_EQ(page->m_Text->settings().lineSpacing, 1.3f) << "30 hundredths of a line between lines";
    EXPECT_GE(page->m_Text->Links().size(), 3u) << "the shipped help links its other pages";
    // Gives the content time to take on the height of the new text before the two are compared.
    h.app.StepFor(0.1);
    EXPECT_GT(page->m_Content->rect().height, page->m_Text->preferredHeight())
        << "the page scrolls over it all";

    page->m_Content->anchoredPosition = {0, 400};  // scrolled down
    HelpUI::Show(Language::Get("HotKey_cn"), "HotKey_cn");
    EXPECT_EQ(page->m_Content->anchoredPosition, glm::vec2(0, 0)) << "a new page starts at the top";
    // The spacing of 30 from the first call is not carried over: a call without it returns to the
    // default.
    EXPECT_FLOAT_EQ(page->m_Text->settings().lineSpacing, 1.011f);
    EXPECT_EQ(page->m_Title->text(), "快捷键");

    h.app.World().Click(page->m_CloseButton->gameObject());
    EXPECT_FALSE(h.PageShown());
    // Closing does not drop the page from the input stack: it moves from the front, where it was
    // while open, to the back.
    EXPECT_EQ(testsupport::ScreenWorld::Stack().back(), "HelpUI");
}

TEST(HelpUI, APageWrittenInBothLanguagesShowsInTheInterfaceLanguage) {
    struct Case {
        LANGUAGE language;
        const char* asked;
        const char* shown;
        const char* why;
    };
    const Case cases[] = {
        {LANGUAGE::English, "HotKey_cn", "Txt/HotKey_en", "the English page of a Chinese name"},
        {LANGUAGE::Chinese, "HotKey_en", "Txt/HotKey_cn", "and the Chinese page of an English one"},
        {LANGUAGE::Chinese, "PK_cn", "Txt/PK_cn", "the interface's own page"},
        {LANGUAGE::English, "OnlyChinese_cn", "Txt/OnlyChinese_cn",
         "without an English page, the page asked for"},
        {LANGUAGE::English, "Plain", "Txt/Plain", "a name without a language ending"},
    };
    // Adds two pages that have no partner in the other language, so the fallback to the page asked
    // for is exercised too.
    testsupport::ScreenTestOptions o;
    o.dataFiles["Txt/OnlyChinese_cn.txt"] = "只有中文";
    o.dataFiles["Txt/Plain.txt"] = "plain";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ScreenTestApp app(o);
        Language::Instance()->currentLanguage = c.language;
        // Loaded before the help page is shown, so a missing data file is reported as such and not
        // as a wrong text.
        const auto page = app.Runtime().Data().LoadText(c.shown);
        ASSERT_TRUE(page) << "no such page";
        HelpUI::Show("title", c.asked);
        ASSERT_NE(HelpUI::Instance(), nullptr);
        EXPECT_EQ(HelpUI::Instance()->m_Text->originText, *page);
    }
}

TEST(HelpUI, EveryHelpPageHasAnEnglishPageWhoseLinksOpenPages) {
    Help h;
    const std::filesystem::path txt = std::filesystem::path(CHIPFALL_DATA_DIR) / "Txt";
    // The ids of a page's links: "<a link=ID>".
    auto links = [](const std::string& text) {
        std::vector<std::string> ids;
        const std::string tag = "<a link=";
        for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
            const size_t from = at + tag.size();
            // The id ends at the first '>', space or newline: "<a link=PK_en>" gives "PK_en". If
            // none follows, the rest of the text is taken.
            ids.push_back(text.substr(from, text.find_first_of("> \n", from) - from));
        }
        return ids;
    };
    int pages = 0;
    for (const auto& e : std::filesystem::directory_iterator(txt)) {
        const std::string name = e.path().stem().string();
        // The Chinese pages drive the loop; other files in the folder are passed over.
        if (!name.ends_with("_cn")) continue;
        // Cuts the three characters of "_cn" and adds the English ending: "HotKey_cn" becomes
        // "HotKey_en".
        const std::string english = name.substr(0, name.size() - 3) + "_en";
        SCOPED_TRACE(english);
        const auto text = h.app.Runtime().Data().LoadText("Txt/" + english);
        ASSERT_TRUE(text) << "no English page";
        // Catches an English page that is merely a copy of the Chinese one.
        EXPECT_NE(*text, *h.app.Runtime().Data().LoadText("Txt/" + name));
        ++pages;
        for (const std::string& id : links(*text)) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(id.ends_with("_en")) << "an English page links English pages";
            EXPECT_TRUE(h.app.Runtime().Data().LoadText("Txt/" + id));
            EXPECT_FALSE(Language::Instance()->EnglishDictionary[id].empty()) << "the linked page's title";
            EXPECT_FALSE(Language::Instance()->ChineseDictionary[id].empty());
        }
    }
    // Keeps the test from passing on a folder where the loop found nothing to check.
    EXPECT_GE(pages, 4) << "the help, the shortcuts, versus and the pad settings";
}

TEST(HelpUI, EscapeClosesThePageAndOtherKeysDoNot) {
    Help h;
    HelpUI::Show("帮助", "Help_cn", 38, 30);
    ASSERT_TRUE(h.PageShown());
    for (int key : {engine::KeyCodes::Return, engine::KeyCodes::F1, static_cast<int>('a')}) {
        testsupport::ScreenWorld::Key(key);
        EXPECT_TRUE(h.PageShown()) << key;
    }
    // No frame is stepped in between: the page has handled the key by the time Key returns.
    testsupport::ScreenWorld::Key(engine::KeyCodes::Escape);
    EXPECT_FALSE(h.PageShown());
    EXPECT_EQ(testsupport::ScreenWorld::Stack().back(), "HelpUI") << "it gave up the keys";
}

TEST(HelpUI, AMissingOrForeignHelpNameDoesNothingAtAll) {
    Help h;
    // One name without a file, two that contain path parts, and an empty one: each must be turned
    // down before the page is created.
    for (const char* name : {"NoSuchHelp", "../Txt/Language", "Language/..", ""}) {
        SCOPED_TRACE(name);
        HelpUI::Show("x", name);
        EXPECT_EQ(h.app.Runtime().Find("HelpUI"), nullptr) << "the page is not even made";
    }
}

TEST(LinkOpener, OpensWebAddressesInTheBrowserAndEveryOtherLinkAsAHelpPage) {
    struct Case {
        const char* id;
        const char* browser;  // the address the browser was asked for, "" for none
        const char* title;    // the help page's title, "" when none opens
    };
    // "httpd" begins like a web address but has no "://", so it is looked up as a help page and
    // none is found. The address with a space is refused by the browser branch and opens no page
    // either.
    const Case cases[] = {
        {"PK_cn", "", "对战模式"},
        {"https://example.org/chipfall?a=1", "https://example.org/chipfall?a=1", ""},
        {"http://example.org", "http://example.org", ""},
        {"httpd", "", ""},
        {"http://bad address", "", ""},
        {"../Txt/Language", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh app and bridge for each link, so neither a recorded call nor an open page is
        // left from the previous case.
        Help h;
        LinkOpener::Open(c.id);
        const auto calls = h.bridge.CallsOf("OpenBrowser");
        // Tests the first character, which is zero for "", so an empty expectation selects the
        // branch for nothing opened.
        if (*c.browser) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args, std::vector<std::string>{c.browser});
        } else {
            EXPECT_TRUE(calls.empty());
        }
        if (*c.title) {
            ASSERT_TRUE(h.PageShown());
            EXPECT_EQ(HelpUI::Instance()->m_Title->text(), c.title);
        } else {
            EXPECT_EQ(h.app.Runtime().Find("HelpUI"), nullptr);
        }
    }
}

TEST(LinkOpener, AClickOnALinkOfTheHelpPageOpensItsPage) {
    Help h;
    HelpUI::Show(Language::Get("Help_cn"), "Help_cn", 38, 30);
    HelpUI* page = HelpUI::Instance();
    h.app.StepFor(0.05);
    // Points into the page's own link list, so the box is copied out before the page is scrolled
    // and stepped.
    const LinkInfo* pk = nullptr;
    for (const auto& link : page->m_Text->Links()) {
        if (link.Name == "PK_cn") pk = &link;
    }
    ASSERT_NE(pk, nullptr);
    ASSERT_FALSE(pk->Boxes.empty());
    // Scrolled so that the link is in view.
    const engine::Rect box = pk->Boxes[0];
    // Lines further down have a more negative y, so -box.y is how far the link lies below the top.
    // Subtracting 300 leaves it that far down the view: y = -900 scrolls to 600. The max keeps a
    // link near the top from scrolling the page the wrong way.
    page->m_Content->anchoredPosition.y = std::max(0.0f, -box.y - 300);
    h.app.StepFor(0.02);
    // Worked out after the scrolling, because the moved content changes where the link is on
    // screen.
    const glm::vec3 p = page->m_Text->transform().TransformPoint({box.center().x, box.center().y, 0});
    h.app.World().ClickAt(glm::vec2(p));
    EXPECT_EQ(page->m_Title->text(), "对战模式");
    EXPECT_EQ(page->m_Text->originText, *h.app.Runtime().Data().LoadText("Txt/PK_cn"));
}

}  // namespace

namespace {

TEST(ChatItem, TheBubbleFollowsTheMessageWithinItsLimits) {
    struct Case {
        std::string message;
        float width, sizeY;
    };
    std::string longMessage;
    for (int i = 0; i < 30; ++i) longMessage += "好";
    // "hi" is only 20 wide and gets the minimum of 160. Ten characters need 10 x 20 = 200, which
    // is used as it is. Thirty would need 600, so the width stops at 500 and the text takes two
    // lines: 40 + 50 + 5 = 95.
    const Case cases[] = {
        {"hi", 160, 20 + 50 + 5},
        {"一二三四五六七八九十", 200, 20 + 50 + 5},
        {longMessage, 500, 2 * 20 + 50 + 5},  // 25 a line at 500
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        testsupport::ScreenTestApp app;
        auto& rt = app.Runtime();
        // The tree the item works on is made by hand: Row holds BG, and BG holds Nickname and
        // Content.
        auto& row = rt.CreateObject("Row", &app.World().MainCanvas());
        row.AddComponent<engine::RectTransform>();
        auto& bg = rt.CreateObject("BG", &row);
        auto& bgRect = bg.AddComponent<engine::RectTransform>();
        bgRect.anchorMin = bgRect.anchorMax = bgRect.pivot = {0, 1};
        bg.AddComponent<engine::Image>();
        auto& nick = rt.CreateObject("Nickname", &bg);
        nick.AddComponent<engine::RectTransform>();
        nick.AddComponent<engine::Text>();
        auto& content = rt.CreateObject("Content", &bg);
        auto& contentRect = content.AddComponent<engine::RectTransform>();
        contentRect.anchorMin = contentRect.anchorMax = contentRect.pivot = {0, 1};
        content.AddComponent<engine::Text>().Settings().fontSize = 20;
        auto& fitter = content.AddComponent<engine::ContentSizeFitter>();
        // The height follows the wrapped text, so the second line of the long message adds its 20
        // to SizeY.
        fitter.verticalFit = engine::ContentSizeFitter::Fit::Preferred;
        auto& item = row.AddComponent<ChatItem>();
        item.SetText("<b>player</b>", c.message);
        // Called after SetText, because the bubble's width depends on the message.
        item.CalculateSize();
        app.World().Layout();
        EXPECT_FLOAT_EQ(contentRect.rect().width, c.width);
        EXPECT_FLOAT_EQ(item.SizeY(), c.sizeY);
        // The background is measured after a second pass, when the content's own size has settled.
        app.World().Layout();
        // The background is 40 wider than the text: 200 for the ten characters gives 240.
        EXPECT_FLOAT_EQ(bgRect.rect().width, c.width + 40);
        EXPECT_EQ(item.m_Nickname->text(), "<b>player</b>");
    }
}

}  // namespace
