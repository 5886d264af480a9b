// Start screen.
#include "ui/start/Splash.h"

#include <algorithm>
#include <climits>

#include "core/AppServices.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/PlatformInterface.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/canvas/Image.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/text/TextUtil.h"
#include "engine/tween/Tween.h"
#include "net/UserData.h"
#include "ui/framework/TextureMgr.h"
#include "ui/framework/UIParts.h"

using ui::Part;

namespace {

// Runs the start of the program as one coroutine and ends by opening the main scene. Start
// launches StartSequence, which sets up the view, channel, pad presets, language and settings in
// that order. It then goes through TweenLogo or, without the logo, straight to ActivateMainScene.
// During the logo, PrepareMainScene loads the resources and counts them in m_Loaded, from which
// LoadProgress works out the bar.
struct Paths {
    static constexpr const char* BG = "BG";
    static constexpr const char* Logo = "Logo";
    static constexpr const char* Progress = "Progress";
    static constexpr const char* Slider = "Progress/Fill";
};

// Waits until the tween has run out (completed or replaced).
engine::Task Wait(engine::TweenHandle tween) {
    while (tween.IsActive()) co_await engine::NextFrame();
}

}  // namespace

const ui::Needs& Splash::LayoutNeeds() {
    static const ui::Needs needs = {{"", "Canvas"},
                                    {Paths::BG, "Image"},
                                    {Paths::Logo, "Image"},
                                    {Paths::Progress, ""},
                                    {Paths::Slider, "Image"}};
    return needs;
}

void Splash::Start() { StartCoroutine(StartSequence()); }

void Splash::OnDestroy() {
    if (m_Instance == this) m_Instance = nullptr;
}

// Digits are strung together, so "1.4.12" gives 1412, while "1.10" and "1.1.0" both give 110. Text
// without digits gives 0.
int Splash::VersionNumber(std::string_view version) {
    long long value = 0;
    for (char c : version) {
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        // Checked after every digit, so the 64-bit value itself cannot overflow and the cast below
        // always fits.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

engine::Task Splash::LoadChanINI() {
    // Unreadable: the channel the core already has stays.
    const auto text = runtime().Data().ReadFile("Chan.ini");
    if (!text) {
        engine::Log::Warning("Chan.ini not read; channel stays " + AppServices::Online().Channel());
        runtime().ReportDamagedDataFile("Chan.ini");
        co_return;
    }
    // Splits at each newline and keeps empty pieces: "a\nb\n" gives "a", "b" and "". The first
    // piece becomes the channel and the second the identifier; further ones are ignored. A file
    // with a single line leaves the identifier as it was.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t nl = text->find('\n', start);
        parts.push_back(text->substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    auto& online = AppServices::Online();
    if (!parts.empty()) online.SetChannel(std::string(engine::TrimAscii(parts[0])));
    if (parts.size() >= 2) online.SetIdentifier(std::string(engine::TrimAscii(parts[1])));
    co_return;
}

engine::Task Splash::LoadPadINI() {
    const auto text = runtime().Data().ReadFile("Pad.ini");
    if (!text) runtime().ReportDamagedDataFile("Pad.ini");
    // Called even when the file could not be read, then with empty text, so the start goes on.
    Common::SetPadKeyConfig(text.value_or(""));
    co_return;
}

void Splash::FindLayoutParts(engine::GameObject& root) {
    bg = Part<engine::Image>(root, Paths::BG);
    logo = Part<engine::Image>(root, Paths::Logo);
    m_ProgressRoot = root.Find(Paths::Progress);
    m_Slider = Part<engine::Image>(root, Paths::Slider);
    if (m_ProgressRoot) m_ProgressRoot->SetActive(false);
}

engine::Task Splash::StartSequence() {
    auto& rt = runtime();
    // This component runs the coroutine and must outlive the change to the main scene, after which
    // m_Done is still set.
    gameObject().DontDestroyOnLoad();
    m_Instance = this;
    // The start screen's own view belongs to the start scene and goes with it.
    m_View = rt.Layouts().Instantiate(kLayout);
    if (m_View) FindLayoutParts(*m_View);
    // The window keeps the screen from sleeping while it is open.
    rt.Loop().SetTargetFrameRate(100);
    UserData::appVersion = VersionNumber(rt.Version());
    AppConst::Initialize(Server);
    // Language::Instance() is used further down, so the component has to be added before that.
    gameObject().AddComponent<Language>();
    co_await LoadChanINI();
    co_await LoadPadINI();
    engine::Log::Info(AppServices::Online().Channel());
    auto& prefs = rt.Prefs();
    // The system language decides only while no choice is stored; later starts keep the stored
    // value, and 0 selects English.
    if (!prefs.HasKey("IsChinese")) prefs.SetInt("IsChinese", PlatformInterface::IsChineseSystem() ? 1 : 0);
    if (prefs.GetInt("IsChinese") == 0) Language::Instance()->SetCurrentLanguageValue(LANGUAGE::English);
    Common::LoadConfig();
    // Has to follow LoadConfig to apply the loaded setting.
    rt.Loop().SetVSyncCount(LocalConfig::vSync);
    AppServices::Subsystems().CreateSoundFront();
    engine::Log::Info("App ID : org.chipfall.game");
    if (m_PlayLogo) {
        co_await TweenLogo();
    } else {
        ActivateMainScene();
    }
    m_Done = true;
}

void Splash::LoadPackagedLogo() {
    const auto bytes = runtime().Data().ReadFile("Logo.png");
    if (!bytes || !logo) return;
    // The span only views the bytes, which must stay alive until the decode returns.
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    // A picture that does not decode leaves the layout's logo.
    if (auto texture = TextureMgr::DecodeTexture("Logo.png", data))
        logo->sprite = TextureMgr::MakeSprite(texture);
}

// With 2 of 4 resources loaded this gives 0.9 * 2 / 4 = 0.45. An empty list counts as finished,
// which also avoids dividing by zero.
float Splash::LoadProgress() const {
    if (m_MainResources.empty()) return kHeldProgress;
    return kHeldProgress * static_cast<float>(m_Loaded) / static_cast<float>(m_MainResources.size());
}

engine::Task Splash::TweenLogo() {
    if (logo) logo->color = {0, 0, 0, 0};
    co_await engine::EndOfFrame();
    // The picture is exchanged while the logo is still fully transparent, so the change is not
    // visible.
    LoadPackagedLogo();
    if (logo) {
        co_await Wait(engine::Tween::ColorTo(*logo, logo->gameObject(), {1, 1, 1, 1}, kFadeSeconds)
                          .SetEase(engine::Ease::InQuad));
    }
    if (m_ProgressRoot) m_ProgressRoot->SetActive(true);
    co_await PrepareMainScene();
    if (m_ProgressRoot) m_ProgressRoot->SetActive(false);
    if (logo) {
        // The delay of 1.5 s and the fade of 1 s both pass before the main scene opens.
        co_await Wait(engine::Tween::ColorTo(*logo, logo->gameObject(), {0, 0, 0, 0}, kFadeSeconds)
                          .SetDelay(kFadeOutDelay)
                          .SetEase(engine::Ease::OutQuad));
    }
    ActivateMainScene();
}

// Loads one resource per frame and yields before each, so the bar can be drawn in between. With
// two resources it shows 0, then 0.45, then a full bar: the held mark of 0.9 is displayed as 1.
// The count test also keeps the index below inside the list.
engine::Task Splash::PrepareMainScene() {
    m_Loaded = 0;
    for (;;) {
        const float progress = LoadProgress();
        // By count too: the share can round below the held mark with every resource loaded.
        const bool held = progress >= kHeldProgress || m_Loaded >= m_MainResources.size();
        if (m_Slider) m_Slider->SetFillAmount(held ? 1 : progress);
        if (held) break;
        co_await engine::NextFrame();
        runtime().Layouts().Load(m_MainResources[m_Loaded]);
        ++m_Loaded;
    }
}

engine::Task Splash::LoadScene() {
    co_await PrepareMainScene();
    ActivateMainScene();
}

void Splash::ActivateMainScene() {
    // The view goes with the start scene; nothing of it is touched after this.
    m_View = nullptr;
    // This component lives on after the scene change, so pointers into the view must not be left
    // behind.
    logo = bg = m_Slider = nullptr;
    m_ProgressRoot = nullptr;
    runtime().LoadScene("Main");
}
