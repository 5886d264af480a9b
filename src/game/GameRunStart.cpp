// The start sequence of a play run, resumed once per frame behind the loading curtain, and the
// scene factory: which scene and logic a run gets, the notation logic, the skin and perspective.
#include <cctype>
#include <filesystem>

#include "charts/DTXLoader.h"
#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Language.h"
#include "core/LocalConfig.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/text/SafeText.h"
#include "engine/text/TextFormat.h"
#include "game/BaseScene.h"
#include "game/GameLogic.h"
#include "game/GameRules.h"
#include "game/GameRun.h"
#include "game/NullGameScene.h"
#include "game/RunServices.h"
#include "game/SongFileSounds.h"

namespace {

constexpr const char* kStarterObject = "GameRunStart";

// A skin name is one folder name: no separators, not "." or "..", no NUL.
// The skin of a fresh settings file in English; what a stored skin that is no folder name becomes.
constexpr const char* kDefaultSkin = "Default";

bool IsSingleFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Ends the start sequence's "running" mark however the routine ends (finished, failed, stopped).
struct StartingMark {
    explicit StartingMark(bool& flag) : m_Flag(flag) {}
    ~StartingMark() { m_Flag = false; }
    bool& m_Flag;
};

}  // namespace

bool GameRun::EnterGameScene(GameRunConfig config) {
    if (s_Starting) {
        engine::Log::Warning("A play run is starting already; this start is refused");
        return false;
    }
    if (!GameRules::IsConfigReceived()) {
        engine::Log::Error("The game configuration has not arrived; the play run does not start");
        return false;
    }
    engine::Runtime* runtime = engine::Runtime::TryCurrent();
    if (!runtime || runtime->IsShuttingDown()) return false;
    engine::GameObject* root = runtime->Find(kStarterObject);
    if (!root) {
        root = &runtime->CreateObject(kStarterObject);
        root->DontDestroyOnLoad();
        root->AddComponent<engine::Component>();
    }
    s_Starting = true;
    root->GetComponent<engine::Component>()->StartCoroutine(StartGame(std::move(config)));
    return true;
}

engine::Task GameRun::StartGame(GameRunConfig config) {
    s_Starting = true;
    const StartingMark mark(s_Starting);
    IRunScreens& screens = RunServices::Screens();

    // Step 0: the curtain comes down.
    screens.LoadingSongHide();
    if (config.isPK) {
        co_await screens.LoadingShow(config.isPhotobomb ? LoadingType::Photobomb : LoadingType::PK,
                                     config.otherNickname);
    } else {
        co_await screens.LoadingShow(LoadingType::Normal, "");
    }

    // Steps 1 to 3: the old run goes only now, so its scene stayed visible until the curtain was down.
    if (m_Run) m_Run->Destroy();
    if (m_GameScene && !m_GameScene->gameObject().IsDestroyed()) {
        m_GameScene->runtime().Destroy(m_GameScene->gameObject());
    }
    m_GameScene = nullptr;
    const auto run = std::make_shared<GameRun>(config);
    m_Run = run;
    run->Init();
    if (!run->songFile.ErrorText().empty()) {
        // Nothing to play: no run starts, the player learns which chart and why, and the curtain
        // opens on the screen the start came from.
        m_Run = nullptr;
        ShowChartError(run->songInfo.dtxFullPath, run->songFile.ErrorKey());
        co_await screens.LoadingHide();
        co_return;
    }
    screens.OverlaySetRun(run);

    const int number = ChooseSceneNumber(run->instrumentType, config.isPK, LocalConfig::gameStyle);
    m_GameScene = CreateGameScene(number, *run, config);
    if (m_GameScene) {
        co_await m_GameScene->LoadSkin(ChooseSkin(run->songInfo), "8");

        // Step 4: the perspective of the scene.
        if (BaseScene* scene = m_GameScene) {
            if (run->isTouch) {
                scene->On3D(true);
            } else if (const auto songValue = ParseBool(run->songInfo.is3D)) {
                run->is3D = *songValue;
                scene->On3D(*songValue);
            } else {
                scene->On3D(run->is3D);
            }
        }
    }

    // The common part.
    CreateStaffScene(*run, config);
    const std::string songFolder = std::filesystem::path(run->songInfo.dtxFullPath).parent_path().string();
    RunServices::Sound().LoadSound(SongFileSounds(run->songFile), songFolder);
    // The player's tone set, not a fixed one: a run start keeps the choice of the tone tab.
    RunServices::Sound().LoadDefaultSound(LocalConfig::toneQuality);
    screens.HomeHide();
    screens.OverlayShow();
    run->RegeisterEvents(run->instrumentType);
    // A versus run starts on the server's ready notice.
    if (!config.isPK) run->GameStart();
    co_await screens.LoadingHide();

    // Step 5.
    if (run->isTouch && m_GameScene) m_GameScene->ComeDown();
    if (config.isPK) RunServices::Online().VSReadyToWork();
}

void GameRun::ShowChartError(const std::string& chartPath, const std::string& reasonKey) {
    const std::string reason =
        engine::FormatText(Language::Get(reasonKey.empty() ? "ChartMalformed" : reasonKey),
                           Kessaro::DTXLoader::kMaxChartBytes >> 20, Kessaro::DTXLoader::kMaxChips);
    // The path is outside text: written out safely and cut, so it cannot push the reason away.
    const std::string file = engine::SafeText(chartPath, {.maxBytes = kMaxShownPathBytes});
    AppServices::Screens().MessageBoxShow(
        Language::Get("SongFileError"), engine::FormatText(Language::Get("SongFileUnreadable"), file, reason),
        MessageBoxType::Done, nullptr, nullptr, 30);
}

int GameRun::ChooseSceneNumber(InstrumentType instrument, bool isPK, int gameStyle) {
    if (instrument == InstrumentType::Piano) return 6;
    if (isPK) return 5;
    return gameStyle == 1 ? 1 : 3;
}

std::shared_ptr<BaseGameLogic> GameRun::CreateDrumLogic(GameRun& run) {
    return std::make_shared<GameLogic>(run);
}

BaseScene* GameRun::CreateGameScene(int number, GameRun& run, const GameRunConfig& config) {
    if (number < 1 || number > 6) {
        engine::Log::Error(engine::FormatText("There is no play scene number {0}", number));
        return nullptr;
    }
    engine::Runtime* runtime = engine::Runtime::TryCurrent();
    if (!runtime) return nullptr;
    engine::GameObject& root = runtime->CreateObject("GameScene" + std::to_string(number));

    std::shared_ptr<BaseGameLogic> logic;
    BaseScene* scene = nullptr;
    if (number == 6) {
        logic = RunServices::Modes().CreatePianoLogic(run);
        if (!logic) logic = std::make_shared<BaseGameLogic>(&run);
        scene = RunServices::Modes().CreatePianoScene(root);
        if (!scene) scene = &root.AddComponent<BaseScene>();
    } else {
        logic = CreateDrumLogic(run);
        scene = RunServices::Scenes().CreateLaneScene(number, root);
        if (!scene) scene = &root.AddComponent<NullGameScene>(number);
    }
    // The scene's Init may read the run through the logic.
    scene->Init(logic.get());
    logic->Init(scene, config.scrollSpeed);
    run.AddLogic(LogicType::Game, std::move(logic));
    return scene;
}

void GameRun::CreateStaffScene(GameRun& run, const GameRunConfig& config) {
    if (run.instrumentType == InstrumentType::Piano) return;
    if (auto staff = RunServices::Modes().CreateStaffLogic(run)) {
        staff->Init(RunServices::Modes().StaffPanel(), config.scrollSpeed);
        run.AddLogic(LogicType::Staff, std::move(staff));
    }
    // Shows the panels of the view mode and refreshes the overlay.
    run.OnChangeGameViewMode(run.gameViewMode);
}

std::string GameRun::ChooseSkin(const Folder& song) {
    if (IsSingleFolderName(song.skin)) {
        std::error_code ec;
        if (std::filesystem::is_directory(std::filesystem::path(AppConst::SkinPath()) / song.skin, ec)) {
            return song.skin;
        }
    }
    // The stored skin names a folder under the skin folder, never a way out of it.
    if (IsSingleFolderName(LocalConfig::skin)) return LocalConfig::skin;
    engine::Log::Warning("the stored skin is no folder name; the default skin is used");
    return kDefaultSkin;
}

std::optional<bool> GameRun::ParseBool(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string word = text.substr(begin, end - begin);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
}
