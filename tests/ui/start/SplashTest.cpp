// The start screen: the order of its start sequence on recording fakes, "Chan.ini" and the
// version, the language's first choice, the logo fade with the progress bar before the main scene,
// and a packaged "Logo.png" that replaces the layout's logo.
#include <gtest/gtest.h>

#include <climits>

#include "core/AppConst.h"
#include "core/AppManager.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/PlatformInterface.h"
#include "core/ScreenLog.h"
#include "core/SocketDebug.h"
#include "engine/canvas/Image.h"
#include "engine/gl/Screenshot.h"
#include "program/Scenes.h"
#include "support/RecordingServices.h"
#include "support/ScreenTestApp.h"
#include "support/TestApp.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/start/Splash.h"
#include "ui/start/WelcomeUI.h"

namespace {

// The fakes with two more records: the channel and identifier set, and what stood ready when the
// sound front was made.
struct Online : testsupport::RecordingOnline {
    explicit Online(testsupport::CallTrace& t) : RecordingOnline(t), trace(t) {}
    void SetChannel(const std::string& c) override {
        trace.Add("SetChannel " + c);
        RecordingOnline::SetChannel(c);
    }
    void SetIdentifier(const std::string& i) override {
        trace.Add("SetIdentifier " + i);
        RecordingOnline::SetIdentifier(i);
    }
    testsupport::CallTrace& trace;
};

struct Start {
    explicit Start(testsupport::TestAppOptions options = {}, bool showLogo = false)
        : app(std::move(options)), online(services.trace) {
        AppServices::Install(static_cast<IOnlineServices*>(&online));
        SocketDebug::Port = 0;
        ScreenLog::Reset();
        PlatformInterface::Reset();
        Common::ResetSettingsState();
        hooks.onSoundFront = [this] {
            auto& rt = app.Runtime();
            ready.push_back(std::string("paths ") + (AppConst::DtxFilePath().empty() ? "no" : "yes"));
            ready.push_back(std::string("language ") + (Language::Instance() ? "yes" : "no"));
            ready.push_back("presets " + std::to_string(Common::m_PadKeyConfig.size()));
            ready.push_back("vsync " + std::to_string(rt.Loop().VSyncCount()));
            ready.push_back("frame rate " + std::to_string(rt.Loop().TargetFrameRate()));
        };
        AppServices::Install(static_cast<ISubsystemHooks*>(&hooks));
        program::RegisterScenes(app.Runtime(), {ServerAndress::本机调试, showLogo});
        app.Runtime().LoadScene("Start");
        AppManager::Initialize();
    }
    ~Start() { Common::ResetSettingsState(); }
    struct Hooks : testsupport::RecordingHooks {
        using RecordingHooks::RecordingHooks;
        void CreateSoundFront() override {
            RecordingHooks::CreateSoundFront();
            if (onSoundFront) onSoundFront();
        }
        std::function<void()> onSoundFront;
    };
    testsupport::RecordingServices services;
    testsupport::TestApp app;
    Online online;
    Hooks hooks{services.trace};
    std::vector<std::string> ready;
};

testsupport::TestAppOptions WithData(testsupport::TempDir& dir, std::map<std::string, std::string> files,
                                     std::vector<std::string> without = {}) {
    testsupport::TestAppOptions o;
    o.dataFolder = testsupport::CopyDataFolder(dir, files, without);
    return o;
}

TEST(Splash, PreparesEverythingInOrderThenOpensTheMainScene) {
    testsupport::TempDir dir;
    Start s(WithData(dir, {{"Chan.ini", "Ch_Global\nshop-7\n"}}));
    s.app.Step(0.01);
    const auto& t = s.services.trace;
    const std::vector<std::string> order = {"SetChannel Ch_Global", "SetIdentifier shop-7",
                                            "FmodMusicManager.Create"};
    for (size_t i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        ASSERT_GE(t.IndexOf(order[i - 1]), 0);
        EXPECT_LT(t.IndexOf(order[i - 1]), t.IndexOf(order[i]));
    }
    // The sound front comes last: paths, language, presets and settings stand by then.
    EXPECT_EQ(s.ready,
              (std::vector<std::string>{"paths yes", "language yes", "presets 3",
                                        "vsync " + std::to_string(LocalConfig::vSync), "frame rate 100"}));
    EXPECT_TRUE(s.app.LogCapture().Contains("Ch_Global"));
    EXPECT_TRUE(s.app.LogCapture().Contains("App ID : org.chipfall.game"));
    ASSERT_NE(Splash::Instance(), nullptr);
    EXPECT_TRUE(Splash::Instance()->SequenceDone());
    EXPECT_TRUE(Splash::Instance()->gameObject().IsPersistent())
        << "it carries the language and the sound front";
    s.app.Step(0.01);
    EXPECT_EQ(s.app.Runtime().ActiveScene(), "Main") << "without a window the logo is not shown";
    EXPECT_NE(s.app.Runtime().FindWithTag("MainCanvas"), nullptr);
}

TEST(Splash, ReadsTheChannelAndTheIdentifierFromChanIni) {
    struct Case {
        const char* why;
        std::optional<std::string> file;  // none: no Chan.ini at all
        std::string channel, identifier;
    };
    const Case cases[] = {
        {"a line ended by CR LF", "Ch_Global\r\n", "Ch_Global", ""},
        {"no line feed: the identifier is left as it was", "Ch_OEM", "Ch_OEM", "before"},
        {"both lines trimmed, further lines ignored", "  Ch_Ruvida \n id-7 \nmore\n", "Ch_Ruvida", "id-7"},
        {"an empty file gives an empty channel", "", "", "before"},
        {"no file: the channel the core uses stays", std::nullopt, "Ch_Normal", "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir dir;
        std::map<std::string, std::string> files;
        if (c.file) files["Chan.ini"] = *c.file;
        Start s(
            WithData(dir, files, c.file ? std::vector<std::string>{} : std::vector<std::string>{"Chan.ini"}));
        s.online.SetIdentifier("before");
        s.app.Step(0.01);
        EXPECT_EQ(s.online.Channel(), c.channel);
        EXPECT_EQ(s.online.Identifier(), c.identifier);
    }
}

TEST(Splash, TheVersionIsItsDigits) {
    struct Case {
        const char* text;
        int number;
    };
    for (const Case c : {Case{"2.1.5", 215}, Case{"0.1.0", 10}, Case{" 3.0 ", 30}, Case{"2.1.5-beta3", 2153},
                         Case{"", 0}, Case{"v.", 0}, Case{"99999999999.1", INT_MAX}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Splash::VersionNumber(c.text), c.number);
    }
}

TEST(Splash, TheFirstStartTakesTheSystemLanguageAndLaterStartsTheStoredOne) {
    testsupport::TestAppOptions english;
    english.systemLanguage = "en-GB";
    {
        Start s(english);
        s.app.Step(0.01);
        EXPECT_EQ(s.app.Runtime().Prefs().GetInt("IsChinese"), 0);
        EXPECT_EQ(Language::Instance()->currentLanguage, LANGUAGE::English);
    }
    {
        Start s(english);
        s.app.Runtime().Prefs().SetInt("IsChinese", 1);
        s.app.Step(0.01);
        EXPECT_EQ(Language::Instance()->currentLanguage, LANGUAGE::Chinese) << "the stored choice wins";
    }
    testsupport::TestAppOptions chinese;
    chinese.systemLanguage = "zh-CN";
    Start s(chinese);
    s.app.Step(0.01);
    EXPECT_EQ(s.app.Runtime().Prefs().GetInt("IsChinese"), 1);
    EXPECT_EQ(Language::Instance()->currentLanguage, LANGUAGE::Chinese);
}

TEST(Splash, FadesTheLogoInShowsTheBarFadesOutAndOnlyThenOpensTheMainScene) {
    Start s({}, /*showLogo=*/true);
    s.app.Step(0.01);
    Splash* splash = Splash::Instance();
    ASSERT_NE(splash, nullptr);
    ASSERT_NE(splash->logo, nullptr);
    engine::Image* logo = splash->logo;
    engine::GameObject* bar = splash->m_ProgressRoot;
    engine::Image* fill = splash->m_Slider;
    ASSERT_TRUE(bar && fill);
    EXPECT_FLOAT_EQ(logo->color.a, 0);
    EXPECT_FALSE(bar->activeSelf());

    std::vector<float> fills;
    double barShownAt = -1, barHiddenAt = -1, fadeOutStart = -1, mainAt = -1;
    float alphaAtHalf = -1, fillWhenHidden = -1;
    const double t0 = s.app.Clock().RealtimeSinceStartup();
    for (int i = 0; i < 500 && mainAt < 0; ++i) {
        s.app.Step(0.01);
        const double t = s.app.Clock().RealtimeSinceStartup() - t0;
        if (s.app.Runtime().ActiveScene() == "Main") {
            mainAt = t;
            break;
        }
        if (std::abs(t - 0.5) < 0.005) alphaAtHalf = logo->color.a;
        if (bar->activeSelf()) {
            if (barShownAt < 0) barShownAt = t;
            fills.push_back(fill->fillAmount());
        } else if (barShownAt >= 0 && barHiddenAt < 0) {
            barHiddenAt = t;
            fillWhenHidden = fill->fillAmount();
        }
        if (barHiddenAt >= 0 && fadeOutStart < 0 && logo->color.a < 1) fadeOutStart = t;
    }
    EXPECT_NEAR(alphaAtHalf, 0.25, 0.03) << "fading in with a quadratic ease-in";
    EXPECT_NEAR(barShownAt, 1.0, 0.05) << "the bar comes once the logo is in";
    ASSERT_FALSE(fills.empty());
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    EXPECT_FLOAT_EQ(fills.front(), 0);
    EXPECT_EQ(fills.size(), program::MainSceneResources().size()) << "one resource prepared a frame";
    EXPECT_FLOAT_EQ(fillWhenHidden, 1) << "set full once the load is held at 0.9, then hidden";
    EXPECT_NEAR(fadeOutStart - barHiddenAt, 1.5, 0.05) << "the fade out waits its delay";
    EXPECT_NEAR(mainAt - barHiddenAt, 2.5, 0.05) << "then a second of fading before the main scene";
    EXPECT_EQ(Splash::Instance(), splash) << "the start screen's object lives on";
    EXPECT_EQ(splash->logo, nullptr) << "the view went with the start scene";
}

TEST(Splash, APackagedLogoReplacesTheLayoutsOneWhenItDecodes) {
    testsupport::TempDir pictures;
    engine::Picture picture;
    picture.width = 40;
    picture.height = 20;
    picture.rgba.assign(40 * 20 * 4, 200);
    ASSERT_TRUE(engine::Screenshot::SavePng(picture, pictures / "logo.png"));
    struct Case {
        const char* why;
        std::string bytes;
        std::string sprite;
    };
    const Case cases[] = {
        {"a picture", testsupport::ReadFile(pictures / "logo.png"), "Logo.png"},
        {"bytes that are no picture", "not a png", "UI/Splash/logo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir dir;
        Start s(WithData(dir, {{"Logo.png", c.bytes}}), true);
        s.app.StepFor(0.3);
        engine::Image* logo = Splash::Instance()->logo;
        ASSERT_NE(logo, nullptr);
        ASSERT_NE(logo->sprite, nullptr);
        EXPECT_EQ(logo->sprite->texture->name, c.sprite);
        EXPECT_GT(logo->color.a, 0) << "the fade runs all the same";
    }
}

}  // namespace

namespace {

TEST(WelcomeUI, FadesItsLogoThenHidesAndOpensTheDialogQueueTwoSecondsLater) {
    testsupport::ScreenTestApp app;
    MessageBox::Show("Tips", "waiting", MessageBoxType::Done);
    WelcomeUI* welcome = WelcomeUI::Instance();
    ASSERT_NE(welcome, nullptr);
    EXPECT_FLOAT_EQ(welcome->logo->color.a, 0);
    const engine::TaskId fade = welcome->StartCoroutine(welcome->FadeOut());
    EXPECT_EQ(testsupport::ScreenWorld::Stack().front(), "WelcomeUI");
    app.StepFor(0.75);
    EXPECT_NEAR(welcome->logo->color.a, 1, 0.05) << "0.2 s, then 0.5 s in";
    app.StepFor(1.3);
    EXPECT_LT(welcome->logo->color.a, 1) << "out after a second";
    EXPECT_TRUE(welcome->gameObject().activeSelf());
    app.StepFor(0.8);
    EXPECT_FALSE(welcome->gameObject().activeSelf()) << "hidden once the background is gone";
    EXPECT_FALSE(app.Runtime().Loop().Tasks().IsRunning(fade));
    EXPECT_FALSE(MessageBox::Instance()->gameObject().activeSelf());
    app.StepFor(2.1);
    EXPECT_TRUE(MessageBox::isEnableShow);
    EXPECT_TRUE(MessageBox::Instance()->gameObject().activeSelf()) << "the waiting box shows";
}

TEST(WelcomeUI, WithoutItsLogoItHidesAtOnce) {
    testsupport::ScreenTestApp app;
    WelcomeUI* welcome = WelcomeUI::Instance();
    welcome->showLogo = false;
    welcome->StartCoroutine(welcome->FadeOut());
    app.StepFor(0.25);
    EXPECT_FALSE(welcome->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(welcome->logo->color.a, 0);
}

}  // namespace
