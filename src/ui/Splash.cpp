// Start screen.
#include "ui/Splash.h"

#include "core/AppServices.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "core/PlatformInterface.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/TextUtil.h"

namespace {}  // namespace

// Runs the start-up as a coroutine, from keeping this object across scene loads to asking for the
// main scene. The order matters: the Language component must exist before a language is chosen,
// LoadConfig comes before vSync is read, and m_Instance is set before CreateSoundFront, whose hook
// adds the sound component to this very object.
void Splash::Start() { StartCoroutine(StartSequence()); }

void Splash::OnDestroy() {
    // Clears only its own registration, so destroying one start screen does not drop another that
    // has taken over.
    if (m_Instance == this) m_Instance = nullptr;
}

void Splash::LoadChanINI() {
    // A file that cannot be read counts as an empty text.
    const std::string text = runtime().Data().ReadFile("Chan.ini").value_or("");
    std::vector<std::string> parts;
    size_t start = 0;
    // "one\ntwo" gives two parts. An empty text still gives one empty part, so the channel is then
    // set to an empty string while the identifier is left alone.
    for (;;) {
        const size_t nl = text.find('\n', start);
        parts.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    auto& online = AppServices::Online();
    if (!parts.empty()) online.SetChannel(std::string(engine::TrimAscii(parts[0])));
    if (parts.size() >= 2) online.SetIdentifier(std::string(engine::TrimAscii(parts[1])));
}

void Splash::LoadPadINI() { Common::SetPadKeyConfig(runtime().Data().ReadFile("Pad.ini").value_or("")); }

engine::Task Splash::StartSequence() {
    auto& rt = runtime();
    gameObject().DontDestroyOnLoad();
    m_Instance = this;
    rt.Loop().SetTargetFrameRate(100);
    AppConst::Initialize(Server);
    gameObject().AddComponent<Language>();
    LoadChanINI();
    LoadPadINI();
    engine::Log::Info(AppServices::Online().Channel());
    auto& prefs = rt.Prefs();
    // Seeded from the system language only while the key is missing, so a stored choice survives
    // later starts.
    if (!prefs.HasKey("IsChinese")) prefs.SetInt("IsChinese", PlatformInterface::IsChineseSystem() ? 1 : 0);
    if (prefs.GetInt("IsChinese") == 0) Language::Instance()->SetCurrentLanguageValue(LANGUAGE::English);
    Common::LoadConfig();
    rt.Loop().SetVSyncCount(LocalConfig::vSync);
    AppServices::Subsystems().CreateSoundFront();
    engine::Log::Info("App ID : org.chipfall.game");
    // The logo fade comes with the window; the main scene opens at the end of this frame.
    rt.LoadScene("Main");
    m_Done = true;
    co_return;
}
