// The start-song harness: it clicks through the headless home screen like a player, waits for the
// run the server's reply starts, drums when asked, and quits after the results.
#include "program/StartSongHarness.h"

#include <algorithm>
#include <cstring>

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "core/AppManager.h"
#include "core/AppTime.h"
#include "core/KeyConfig.h"
#include "core/STInputEvent.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/io/PathResolver.h"
#include "game/GameRun.h"
#include "game/HitJudgement.h"
#include "game/PlayerData.h"
#include "input/InputManager.h"
#include "library/Folder.h"
#include "library/Home.h"
#include "library/IItemView.h"
#include "library/SongDownloadManager.h"
#include "net/Network.h"
#include "program/HeadlessHome.h"

namespace program {

namespace {

constexpr const char* kObject = "StartSongHarness";
constexpr double kLoginWait_s = 30;
constexpr double kListWait_s = 15;
constexpr double kStartWait_s = 20;
constexpr double kReplyWait_s = 10;
constexpr double kDownloadWait_s = 300;
constexpr const char* kPackageRoot = "NetDTXFiles/";
// How long past the last chip the results may take: the notation's closing bars and some slack.
constexpr double kEndSlack_s = 60;
// However long a frame took, the drummer hits no further ahead than this.
constexpr double kMaxHitAhead_ms = 500;
constexpr int kVelocity = 100;

double Now() { return engine::Runtime::Current().RealtimeSinceStartup(); }

// What drives the pad on this kit: a note of a MIDI device first, else the keyboard key.
std::optional<CKeyAssign> InputOf(int pad) {
    const auto& slots = KeyConfig::keyAssign[pad];
    for (const EInputDevice kind : {EInputDevice::MidiIn, EInputDevice::Keyboard}) {
        for (const CKeyAssign& slot : slots) {
            if (slot.DeviceType == kind && slot.Code != 0) return slot;
        }
    }
    return std::nullopt;
}

bool LaneOpen(const GameRun& run, Kessaro::EChannel channel) {
    const ELane lane = EnumConverter::LaneFromChannel(channel);
    return std::find(run.openLanes.begin(), run.openLanes.end(), lane) != run.openLanes.end();
}

}  // namespace

std::optional<StartSongHarness::Options> StartSongHarness::TakeOptions(int& argc, char** argv) {
    const auto valued = [&](int i) {
        return (std::strcmp(argv[i], "--start-song") == 0 ||
                std::strcmp(argv[i], "--download-package") == 0) &&
               i + 1 < argc && argv[i + 1][0] != '\0';
    };
    bool found = false;
    for (int i = 1; i + 1 < argc && !found; ++i) found = valued(i);
    if (!found) return std::nullopt;
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (valued(i)) {
            const bool song = std::strcmp(argv[i], "--start-song") == 0;
            (song ? options.path : options.downloadPackage) = argv[++i];
        } else if (std::strcmp(argv[i], "--auto") == 0) {
            options.autoPlay = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

StartSongHarness::StartSongHarness(Options options, HeadlessHome& home, bool quitWhenDone)
    : m_Options(std::move(options)), m_Home(home), m_QuitWhenDone(quitWhenDone) {}

void StartSongHarness::Begin() {
    if (m_Begun) return;
    m_Begun = true;
    engine::Runtime& rt = engine::Runtime::Current();
    engine::GameObject& object = rt.CreateObject(kObject);
    object.DontDestroyOnLoad();
    // The program owns the harness and keeps it past the runtime, so its task may use it.
    object.AddComponent<engine::Component>().StartCoroutine(Run());
}

void StartSongHarness::OnSettlement(const PlayerData& stats) {
    m_Settled = true;
    m_Result = "perfect=" + std::to_string(stats.perfectNum) + " good=" + std::to_string(stats.goodNum) +
               " miss=" + std::to_string(stats.missNum) + " maxcombo=" + std::to_string(stats.maxComboNum) +
               " score=" + std::to_string(stats.score);
}

void StartSongHarness::OnSettlementReply(int /*songId*/) { m_Replied = true; }

void StartSongHarness::Finish(int exitCode, const std::string& why) {
    m_ExitCode = exitCode;
    if (exitCode == 0) {
        engine::Log::Info("Start song: " + why);
    } else {
        engine::Log::Error("Start song: " + why);
    }
    if (m_QuitWhenDone) AppManager::Quit();
}

void StartSongHarness::Hit(int pad, double at_ms) {
    InputManager* input = InputManager::Instance();
    const auto source = InputOf(pad);
    if (!input || !source) return;
    STInputEvent event;
    event.DeviceID = source->ID;
    event.DeviceType = source->DeviceType;
    event.Type = static_cast<uint8_t>(STInputEvent::EMidiEventType::NoteOn);
    event.Note = source->Code;
    event.Velocity = source->DeviceType == EInputDevice::Keyboard ? 127 : kVelocity;
    event.TimeStamp_ms = at_ms;
    event.ArrivalTime_ms = at_ms;
    input->DeviceSignal(event);
    if (source->DeviceType == EInputDevice::MidiIn) {
        event.Type = static_cast<uint8_t>(STInputEvent::EMidiEventType::NoteOff);
        event.Velocity = 0;
        input->DeviceSignal(event);
    }
}

void StartSongHarness::Drum(GameRun& run) {
    // The judgement measures a hit against the run clock moved by the music offset.
    const double now = run.LastedTime_ms.load() + run.bgmOffset_ms.load();
    const auto& chips = run.songFile.listChip;
    const double clock_ms = AppTime::UnscaleTime_ms();
    const double rate = AppTime::TimeScale() > 0 ? AppTime::TimeScale() : 1.0;
    // The chips due before the next frame are hit now: the frame's fixed steps judge a chip that has
    // passed its window as missed before this runs, and a frame is longer than the window on a busy
    // machine. The last frame's length stands for the next one's.
    engine::Runtime* rt = engine::Runtime::TryCurrent();
    const double frame_ms = rt ? std::min(1000.0 * rt->Loop().DeltaTime(), kMaxHitAhead_ms) : 0.0;
    const double ahead = now + frame_ms * rate;
    for (; m_NextChip < chips.size(); ++m_NextChip) {
        const Kessaro::CChip& chip = *chips[m_NextChip];
        if (!chip.IsDrumsVisableChip()) continue;
        if (chip.noteOnTime_ms > ahead) break;
        const EPad pad = EnumConverter::EPadFromChannel(chip.Channel);
        if (!game::IsDrumPad(pad) || !LaneOpen(run, chip.Channel)) continue;
        // Each hit is stamped at the moment its chip was due, so a slow window frame does not make the
        // drummer late. Two hits of one pad closer than the input's repeat gate would be taken as one:
        // the second comes just after the gate, as a real drummer's would.
        double& last = m_LastHit_ms[static_cast<size_t>(pad)];
        const double due = clock_ms - (now - chip.noteOnTime_ms) / rate;
        const double at = std::max(due, last + InputManager::kRepeatGate_ms + 1);
        last = at;
        Hit(static_cast<int>(pad), at);
    }
}

engine::Task StartSongHarness::Download(bool& ok) {
    ok = false;
    const std::string& name = m_Options.downloadPackage;
    engine::Log::Info("Download package: " + name);
    double since = Now();
    while (!Home::GetFolderFromCache(name)) {
        if (Now() - since > kListWait_s) {
            Finish(1, "the server lists no package " + name);
            co_return;
        }
        co_await engine::NextFrame();
    }
    const auto entry = Home::GetFolderFromCache(name);
    Home::StartDownload(name, nullptr, false);
    if (entry->state != DownloadState::Downloading) {
        Finish(1, "the download of " + name + " did not start");
        co_return;
    }
    since = Now();
    while (entry->state == DownloadState::Downloading || SongDownloadManager::TaskNumber() > 0) {
        if (Now() - since > kDownloadWait_s) {
            Finish(1, "the download of " + name + " did not end");
            co_return;
        }
        co_await engine::NextFrame();
    }
    if (entry->state != DownloadState::Done) {
        Finish(1, "the package " + name + " did not download");
        co_return;
    }
    engine::Log::Info("Download package: " + name + " is on storage");
    ok = true;
}

engine::Task StartSongHarness::Run() {
    std::string path = m_Options.path;
    const bool package = path.starts_with(kPackageRoot);
    if (package) path = path.substr(std::strlen(kPackageRoot));
    const auto normalised = engine::NormaliseRelativePath(path);
    if (!m_Options.path.empty() && (!normalised || normalised->empty())) {
        Finish(1, "not a path inside a song root: " + m_Options.path);
        co_return;
    }
    if (!m_Options.path.empty()) {
        engine::Log::Info("Start song: " + m_Options.path +
                          (m_Options.autoPlay ? ", drummed by the harness" : ""));
    }
    if (m_Options.autoPlay) {
        for (int pad = 0; pad < kDrumPadCount; ++pad) {
            if (!InputOf(pad)) {
                Finish(1, "no key or note drives pad " + std::to_string(pad));
                co_return;
            }
        }
    }

    double since = Now();
    while (!Network::m_LoginWorkflowIsDone) {
        if (Now() - since > kLoginWait_s) {
            Finish(1, "the login to the game server did not finish");
            co_return;
        }
        co_await engine::NextFrame();
    }
    // The start-up goes on past the login and ends by showing the home screen's own view: the
    // library is driven once it is over, or the view changes under the harness's clicks.
    while (!AppManager::Instance() || !AppManager::Instance()->StartupDone()) {
        if (Now() - since > kLoginWait_s) {
            Finish(1, "the start-up did not finish");
            co_return;
        }
        co_await engine::NextFrame();
    }

    if (!m_Options.downloadPackage.empty()) {
        bool downloaded = false;
        co_await Download(downloaded);
        if (!downloaded) co_return;
        if (m_Options.path.empty()) {
            Finish(0, "downloaded " + m_Options.downloadPackage);
            co_return;
        }
    }
    if (package) {
        // The package grid comes from the server's tree.
        const std::string first = engine::PathComponents(*normalised).front();
        since = Now();
        while (!Home::GetFolderFromCache(first)) {
            if (Now() - since > kListWait_s) {
                Finish(1, "the server lists no package " + first);
                co_return;
            }
            co_await engine::NextFrame();
        }
        Home::OnChangeView(ScrollViewType::NetLib, Home::m_CurrentSelectGenre);
    }

    // Box by box, then the song: each is clicked twice, as a player selects it and then opens it.
    const std::shared_ptr<GameRun> before = GameRun::m_Run;
    const auto parts = engine::PathComponents(*normalised);
    std::string folder;
    for (size_t i = 0; i < parts.size(); ++i) {
        folder = folder.empty() ? parts[i] : folder + "/" + parts[i];
        const bool isSong = i + 1 == parts.size();
        const HomePanelType panel = i == 0 ? HomePanelType::RootFolder : HomePanelType::SubFolder;
        std::shared_ptr<IItemView> item;
        since = Now();
        while (!(item = m_Home.FindItem(panel, folder))) {
            if (Now() - since > kListWait_s) {
                Finish(1, "the library lists no " + folder);
                co_return;
            }
            co_await engine::NextFrame();
        }
        const auto entry = item->Entry();
        if ((entry->folderType == FolderType::Song) != isSong) {
            Finish(1, folder + (isSong ? " is a box, not a song" : " is a song, not a box"));
            co_return;
        }
        entry->onClick(item);
        co_await engine::NextFrame();
        entry->onClick(item);
        co_await engine::NextFrame();
        if (isSong && entry->state == DownloadState::NeedDownload) {
            Finish(1, "the start was refused: the song's package is not downloaded");
            co_return;
        }
    }

    // The server's positive reply starts the run.
    since = Now();
    while (GameRun::m_Run == before || GameRun::IsStarting() ||
           GameRun::m_Run->GetGameState() != GameState::Playing) {
        if (Now() - since > kStartWait_s) {
            Finish(1, "the song did not start");
            co_return;
        }
        co_await engine::NextFrame();
    }
    const std::weak_ptr<GameRun> run = GameRun::m_Run;
    const auto& chips = GameRun::m_Run->songFile.listChip;
    const double length_s = chips.empty() ? 0 : chips.back()->noteOnTime_ms / 1000.0;
    engine::Log::Info("Start song: playing " + GameRun::m_Run->songInfo.title + " (" +
                      GameRun::m_Run->songInfo.dtxLabel + ")");
    m_NextChip = 0;
    m_LastHit_ms.fill(-std::numeric_limits<double>::infinity());
    since = Now();
    while (!m_Settled) {
        const auto current = run.lock();
        if (!current || Now() - since > length_s + kEndSlack_s) {
            Finish(1, "the song did not reach its results");
            co_return;
        }
        if (m_Options.autoPlay && current->GetGameState() == GameState::Playing) Drum(*current);
        co_await engine::NextFrame();
    }

    // The results went to the server: its answer shows they were taken.
    since = Now();
    while (!m_Replied) {
        if (Now() - since > kReplyWait_s) {
            Finish(1, "the server did not answer the results (" + m_Result + ")");
            co_return;
        }
        co_await engine::NextFrame();
    }
    Finish(0, "results " + m_Result);
}

}  // namespace program
