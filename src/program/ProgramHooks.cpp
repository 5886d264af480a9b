// Hooks of the application root, filled in by the areas that exist.
#include "program/ProgramHooks.h"

#include <utility>

#include "core/AppConst.h"
#include "core/AppManager.h"
#include "engine/Runtime.h"
#include "engine/audio/IAudioOutput.h"
#include "game/GameRun.h"
#include "input/InputManager.h"
#include "input/Input_Desktop_Midi.h"
#include "library/DemoSongs.h"
#include "library/Home.h"
#include "library/SongDownloadManager.h"
#include "net/Network.h"
#include "scenes/skin/DemoSkin.h"
#include "sound/FmodMusicManager.h"
#include "ui/framework/TextureMgr.h"
#include "ui/start/Splash.h"

namespace program {

void ProgramHooks::CreateSoundFront() {
    // On the start screen's object, which lives across scene loads.
    auto* splash = Splash::Instance();
    if (!splash) return;
    FmodMusicManager::Options options;
    // Headless: the mix still runs in real time, but no audio device is opened.
    if (splash->runtime().Headless()) options.device = engine::MakeSilentAudioOutput();
    splash->gameObject().AddComponent<FmodMusicManager>(std::move(options));
}

void ProgramHooks::DisposeSoundFront() {
    // The current run plays through the sound front and listens to input: it ends first, while the
    // event bus and the runtime are still there.
    if (const auto run = std::exchange(GameRun::m_Run, nullptr)) run->Destroy();
    GameRun::m_GameScene = nullptr;
    FmodMusicManager::Dispose();
}

void ProgramHooks::AttachManagers() {
    auto* root = AppManager::Instance();
    if (!root) return;
    // In the root's order: downloads, the texture cache, the game-server client, then input.
    root->gameObject().AddComponent<SongDownloadManager>();
    root->gameObject().AddComponent<TextureMgr>();
    root->gameObject().AddComponent<Network>();
    auto& input = root->gameObject().AddComponent<InputManager>();
    // On a desktop a USB drum kit arrives through the system's MIDI ports.
    input.AddDevice<Input_Desktop_Midi>();
}

void ProgramHooks::InputInit() {
    if (auto* input = InputManager::Instance()) input->Init();
}

void ProgramHooks::InputDispose() { InputManager::Dispose(); }

void ProgramHooks::SweepLeftovers() { Home::SweepLeftovers(); }

void ProgramHooks::InstallDemoSongs() {
    DemoSongs::InstallIfEmpty(std::filesystem::path(AppConst::streamingAssetsPath()) / DemoSongs::kFolder,
                              AppConst::DtxFilePath());
    // With the songs, the demo skin, so that the skin setting has one to offer.
    DemoSkin::InstallMissing(std::filesystem::path(AppConst::streamingAssetsPath()) / DemoSkin::kFolder,
                             AppConst::SkinPath());
}

void ProgramHooks::LoadFavorites() { Home::LoadFavorites(); }

void ProgramHooks::StopScanFolder() { Home::Shutdown(); }

void ProgramHooks::DownloadFixedUpdate() { SongDownloadManager::_FixedUpdate(); }

void ProgramHooks::RunUpdate() {
    // A copy: the run may replace itself (restart) during its own update.
    if (auto run = GameRun::m_Run) run->_Update();
}

void ProgramHooks::RunFixedUpdate() {
    if (auto run = GameRun::m_Run) run->_FixedUpdate();
}

}  // namespace program
