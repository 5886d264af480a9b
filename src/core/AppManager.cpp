// Application root.
#include "core/AppManager.h"

#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/Common.h"
#include "core/Language.h"
#include "core/Loom.h"
#include "core/PlatformInterface.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/text/TextFormat.h"

// Takes the application from start-up through its frames to its quit. Awake prepares the root
// object and hands the longer work to StartupTask, a coroutine that spreads over frames, so Update
// and FixedUpdate can run before the start-up has finished. Screens, online work and subsystems
// are reached through AppServices, which leaves this code mainly to fix the order of the calls.
// Quit merely asks the runtime to end; the teardown sits in OnQuit, which Initialize must have
// registered.
float AppManager::m_FPS = 0;

namespace {
double RealTime() { return engine::Runtime::Current().RealtimeSinceStartup(); }
}  // namespace

void AppManager::Initialize() {
    CWin32::SetTimeZoneInfo();
    engine::Runtime::Current().Loop().AddQuitHandler([] { return OnQuit(); });
}

void AppManager::Quit() { engine::Runtime::Current().Quit(); }

bool AppManager::isAspectChanged() {
    auto& rt = engine::Runtime::Current();
    const float ratio = static_cast<float>(rt.ScreenWidth()) / static_cast<float>(rt.ScreenHeight());
    // The small margin keeps float rounding from making an exact 16:9 screen count as narrow:
    // 1920x1200 gives 1.6 and is narrow, 1920x1080 is not.
    return ratio + 0.00001f < 16.0f / 9.0f;
}

void AppManager::Awake() {
    auto& rt = runtime();
    gameObject().DontDestroyOnLoad();
    m_Instance = this;
    engine::Log::Info("ver : " + rt.Version());
    engine::Log::Info(engine::FormatText(Language::Get("LogFile"), rt.LogFilePath().string()));
    engine::Log::Info(std::string("多点触摸 : ") + (rt.MultiTouchEnabled() ? "True" : "False"));
    m_FPSTimer = static_cast<float>(RealTime());
    Loom::Initialize();
    m_Narrow = isAspectChanged();
    // Only the narrow case needs a call here; Update later makes the call in both directions,
    // whenever the shape differs from m_Narrow.
    if (m_Narrow) AppServices::Screens().MatchCanvasWidth(true);
    AppServices::Subsystems().AttachManagers();
    AppServices::Screens().RegisterEvents();
    StartCoroutine(StartupTask());
}

engine::Task AppManager::StartupTask() {
    AppServices::Screens().MessageBoxEnableShow();
    AppServices::Screens().RightTipsHide();
    AppServices::Online().PKRoomListHide();
    co_await Common::CheckStatement();
    Common::TryCreateDtxFiles();
    AppServices::Subsystems().SweepLeftovers();
    AppServices::Subsystems().InstallDemoSongs();
    AppServices::Subsystems().LoadFavorites();
    AppServices::Screens().HomeShow();
    ShowDamagedStoredFiles();
    AppServices::Subsystems().InputInit();
    AppServices::Online().Connect();
    double timer = RealTime();
    while (!AppServices::Online().LoginWorkflowIsDone()) {
        // The tip first appears after more than 8 seconds of waiting. Setting the timer 300
        // seconds ahead then holds the next one back for about 308 seconds. The loop has no time
        // limit of its own: it ends only when the login workflow is done.
        if (RealTime() - timer > 8) {
            AppServices::Screens().MessageBoxShow(
                Language::Get("Tips"), Language::Get("ConnectingTips"), MessageBoxType::Done, [] {}, nullptr,
                30);
            timer = RealTime() + 300;
        }
        co_await engine::NextFrame();
    }
    PlatformInterface::CheckExternalStorage();
    co_await Common::CheckDeviceSelect();
    m_StartupDone = true;
}

void AppManager::ShowDamagedStoredFiles() {
    // Taking the names also clears them, so a second call does not repeat the dialog for the same
    // files.
    const auto files = Common::TakeDamagedFiles();
    if (files.empty()) return;
    std::string names;
    for (const auto& name : files) names += (names.empty() ? "" : " ") + name;
    AppServices::Screens().MessageBoxShow(Language::Get("Tips"),
                                          engine::FormatText(Language::Get("StoredFileDamaged"), names),
                                          MessageBoxType::Done, nullptr, nullptr, 30);
}

void AppManager::Update() {
    ++m_FrameCount;
    const double now = RealTime();
    if (now - m_FPSTimer >= 1) {
        // Divides by the time really passed, not by a nominal second: 90 frames in 1.5 seconds
        // give 60.
        m_FPS = static_cast<float>(m_FrameCount / (now - m_FPSTimer));
        m_FrameCount = 0;
        m_FPSTimer = static_cast<float>(now);
    }
    // A window resized across 16:9 changes how the main canvas fits it, as the start-up would.
    if (const bool narrow = isAspectChanged(); narrow != m_Narrow) {
        m_Narrow = narrow;
        AppServices::Screens().MatchCanvasWidth(narrow);
    }
    // The clock moves before the subsystems run, so they read this frame's time and not the last
    // one's.
    AppTime::_Update();
    AppServices::Subsystems().RunUpdate();
}

void AppManager::FixedUpdate() {
    AppServices::Subsystems().RunFixedUpdate();
    AppServices::Online().FixedUpdate();
    AppServices::Online().VSFixedUpdate();
    AppServices::Subsystems().DownloadFixedUpdate();
}

bool AppManager::OnQuit() {
    AppServices::Subsystems().StopScanFolder();
    AppServices::Screens().ClearAllTexture();
    // Logout comes while the sockets are still open; they are closed right after it.
    AppServices::Online().Logout();
    AppServices::Online().SocketClose();
    AppServices::Online().VSSocketClose();
    AppServices::Subsystems().InputDispose();
    AppServices::Subsystems().DisposeSoundFront();
    // Settings saves already handed to the workers finish before the process ends.
    Loom::WaitForJobs(5);
    auto& prefs = engine::Runtime::Current().Prefs();
    prefs.SetInt("NormalExit", 1);
    prefs.Save();
    engine::Log::Info("Application quit !");
    return true;
}

void AppManager::OnDestroy() {
    // The check keeps a late destruction of an older object from clearing the pointer to a newer
    // one.
    if (m_Instance == this) m_Instance = nullptr;
}
