// The play run's life cycle: construction from the options, reading the chart, the run clock, the
// state changes, the fixed step with the loop restart and the end of the song, leaving, the input
// listeners and the per-player bookkeeping.
#include "game/GameRun.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "charts/CChip.h"
#include "core/AppTime.h"
#include "core/CallBack.h"
#include "core/Common.h"
#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/LocalConfig.h"
#include "core/SocketDebug.h"
#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "engine/text/TextFormat.h"
#include "game/GameRules.h"
#include "game/IStaffLogic.h"
#include "game/RunServices.h"

using Kessaro::CChip;

namespace {

using InputCallBack = CallBack<EInputDevice, int, STInputEvent>;

// The listener made from this token is the run's, whatever it calls.
InputCallBack TokenOnly(const GameRun* run) {
    return InputCallBack::WithToken(run, [](EInputDevice, int, STInputEvent) {});
}

int SaturatingNegate(int value) { return value == INT_MIN ? INT_MAX : -value; }

// The run that installed its clock in the sound front (main thread).
const GameRun* g_ClockOwner = nullptr;

}  // namespace

const std::vector<ELane> GameRun::lane8{ELane::LC, ELane::HH, ELane::SD, ELane::BD,
                                        ELane::HT, ELane::LT, ELane::FT, ELane::CY};
const std::vector<ELane> GameRun::lane5{ELane::HH, ELane::SD, ELane::BD, ELane::FT, ELane::CY};
const std::vector<ELane> GameRun::lane3{ELane::HH, ELane::SD, ELane::BD};
const std::vector<ELane> GameRun::lane2{ELane::SD, ELane::BD};
const std::array<float, 9> GameRun::lane8W{0.85f, 0.85f, 0.85f, 1.0f, 0.85f, 0.85f, 0.85f, 0.85f, 0.85f};

GameRun::GameRun(const GameRunConfig& config) : songInfo(config.song) {
    m_GameLogic.emplace(LogicType::Game, std::make_shared<BaseGameLogic>());
    m_GameLogic.emplace(LogicType::Staff, std::make_shared<BaseGameLogic>());

    SetVolume(config.volume);
    SetGameSpeed(config.speed);
    isMute = config.isMute;

    m_DeviceNumber = config.isPK ? 1 : std::clamp(config.deviceNumber, 1, 3);

    isPK = config.isPK;
    isNoBG = config.isNoBG;
    isShowBarLine = config.isShowBarLine;
    isShowLaneLine = config.isShowLaneLine;
    isShowBgMask = config.isShowBgMask;
    isStrictHH = config.isStrictHH;
    isMetronome = config.isMetronome;
    isSkipEmptyBar = config.isSkipEmptyBar;
    isBlockPause = config.isWaitUserInput;
    midiInOffset_ms = config.midiInOffset_ms;
    gameViewMode = config.gameViewMode;
    bgmOffsetGobal_ms = LocalConfig::bgmOffset;

    if (!isPK) {
        // The options' flag replaces the mark the speed made above.
        isCheat = config.isCheat;
        isTouch = config.isTouch;
        isAutoPlay = config.isAutoPlay;
        isPointer = config.isPointer;
        is3D = config.is3D || config.isTouch;
        openLanes = config.laneNumber == 3 ? lane3 : config.laneNumber == 5 ? lane5 : lane8;
    } else {
        openLanes = lane8;
    }
    laneWidth = lane8W;

    // The current player outlives runs; it must name one of this run's players.
    const int current = m_CurrentDeviceID.load();
    if (current < 0 || current >= m_DeviceNumber) m_CurrentDeviceID = 0;
}

GameRun::~GameRun() {
    RemoveEvents(InstrumentType::Drum);
    RemoveEvents(InstrumentType::Piano);
    if (g_ClockOwner == this) {
        RunServices::Sound().SetMusicClock(nullptr);
        g_ClockOwner = nullptr;
    }
}

void GameRun::Init() {
    isABLoop = false;
    isFlip = false;
    isWriting = false;
    bgmOffset_ms = 0;
    firstNoteExistBar = -1;

    songFile = SongFile(songInfo);
    instrumentType = songFile.instrumentType;

    if (isSkipEmptyBar) {
        for (const auto& chip : songFile.listChip) {
            if (chip->IsDrumsVisableChip() && chip->Duration != Kessaro::EDuration::GraceNote) {
                firstNoteExistBar = chip->BarNumber;
                break;
            }
        }
    }
    // Two bars before the first drum chip, or the top of the song.
    firstNoteExistBar = std::max(firstNoteExistBar - 2, 0);
    startBar = firstNoteExistBar;

    ApplyClickOffsets();
    BPM = songFile.BPM;
    LoadBackgroundPictures();
    ResetPlayerData(0);

    RunServices::Sound().SetMusicClock(&m_MusicClock);
    g_ClockOwner = this;
}

void GameRun::ApplyClickOffsets() {
    // Clicks sound that much earlier, so that they reach the ear with the music.
    const int offset = isAutoPlay ? 0 : midiInOffset_ms;
    RunServices::Sound().SetMidiInOffset(offset);
    songFile.SetOffsetForClick(SaturatingNegate(offset));
}

void GameRun::LoadBackgroundPictures() {
    m_BGAList.clear();
    if (isNoBG) {
        songFile.listAVI.clear();
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(songInfo.dtxFullPath).parent_path();
    for (const auto& [number, picture] : songFile.listBMP) {
        const auto path = engine::ResolveUnder(folder, picture.strFileName);
        if (!path) {
            engine::Log::Warning("Background picture refused, it lies outside the song's folder: " +
                                 picture.strFileName);
            continue;
        }
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*path, ec) || std::filesystem::file_size(*path, ec) == 0 ||
            ec) {
            continue;  // missing or empty pictures are skipped
        }
        m_BGAList[number] = path->string();
    }
}

void GameRun::AddLogic(LogicType type, std::shared_ptr<BaseGameLogic> logic) {
    if (!logic) logic = std::make_shared<BaseGameLogic>();
    std::lock_guard lock(m_LogicLock);
    m_GameLogic[type] = std::move(logic);
}

std::shared_ptr<BaseGameLogic> GameRun::LogicPtr(LogicType type) const {
    std::lock_guard lock(m_LogicLock);
    const auto it = m_GameLogic.find(type);
    return it != m_GameLogic.end() && it->second ? it->second : nullptr;
}

BaseGameLogic& GameRun::Logic(LogicType type) const {
    static BaseGameLogic bare;  // a slot emptied by hand still answers
    const auto logic = LogicPtr(type);
    return logic ? *logic : bare;
}

IStaffLogic* GameRun::StaffLogic() const { return dynamic_cast<IStaffLogic*>(&Logic(LogicType::Staff)); }

template <typename F>
void GameRun::ForEachLogic(F&& f) const {
    // A logic may replace a slot meanwhile: walk the logics there were when the call began. The
    // slots are keyed by LogicType, so they fit on the stack (this runs every frame and nests).
    std::array<std::shared_ptr<BaseGameLogic>, kLogicTypeCount> logics;
    size_t count = 0;
    {
        std::lock_guard lock(m_LogicLock);
        for (const auto& [type, logic] : m_GameLogic) {
            if (logic && count < logics.size()) logics[count++] = logic;
        }
    }
    for (size_t i = 0; i < count; ++i) f(*logics[i]);
}

void GameRun::SetGameState(GameState state) {
    if (state != gameState.load() && StateChangeCallback) StateChangeCallback(state);
    gameState = state;
}

double GameRun::PlayClockAt(double unscaled_ms) const {
    std::lock_guard lock(m_ClockLock);
    return m_ClockAnchor.lasted_ms + (unscaled_ms - m_ClockAnchor.unscaled_ms) * m_ClockAnchor.rate;
}

void GameRun::AnchorClock() {
    const bool playing = GetGameState() == GameState::Playing;
    ClockAnchor anchor;
    anchor.unscaled_ms = AppTime::UnscaleTime_ms();
    // Paused or stopped, the run clock stands where the last frame left it.
    anchor.lasted_ms = playing ? AppTime::ScaleTime_ms() - StartTime_ms : LastedTime_ms.load();
    anchor.rate = playing ? AppTime::TimeScale() : 0.0;
    std::lock_guard lock(m_ClockLock);
    m_ClockAnchor = anchor;
}

void GameRun::_Update() {
    if (GetGameState() != GameState::Playing) return;
    LastedTime_ms = AppTime::ScaleTime_ms() - StartTime_ms;
    AnchorClock();
    ForEachLogic([](BaseGameLogic& l) { l._Update(); });
}

double GameRun::LeadInBPM() const { return std::isfinite(BPM) && BPM > 0 ? BPM : kLeadInFallbackBPM; }

double GameRun::BarStartTime_ms(int bar) const {
    if (bar <= 0) return 0;
    for (const auto& chip : songFile.listChip) {
        if (chip->Channel == Kessaro::EChannel::BarLine && chip->BarNumber == bar) return chip->noteOnTime_ms;
    }
    return 0;
}

void GameRun::GameStart() {
    AppTime::SetTimeScale(gameSpeed);
    isEnd = false;
    isStaffEnd = false;
    ForEachLogic([](BaseGameLogic& l) { l.GameStart(); });
    if (!StaffLogic()) {
        // What the notation logic does at every start, for a run without one: play from the start
        // bar, and loop a chosen section.
        SectionStartPosition_ms = BarStartTime_ms(startBar);
        isLoopPlay = isABLoop && endBar != -1;
    }

    // One lead-in bar of four beats when play starts at the top of the song.
    const double leadIn = startBar <= 0 ? 4 * 60000.0 / LeadInBPM() : 0.0;
    const double now = AppTime::ScaleTime_ms();
    StartTime_ms = now - SectionStartPosition_ms + leadIn;
    // The clock reads its start value from here on, not the last frame's.
    LastedTime_ms = now - StartTime_ms;
    TotalGameTime_ms = AppTime::UnscaleTime_ms();

    RunServices::Sound().InitMusic();
    SetGameState(GameState::Playing);
    AnchorClock();
    SocketDebug::Send(SocketDebug::GameStartEvent());
}

void GameRun::GamePause(bool pause) {
    const GameState state = GetGameState();
    if (pause && state == GameState::Playing) {
        SetGameState(GameState::Pause);
        AppTime::SetTimeScale(0);
        AnchorClock();
        ForEachLogic([](BaseGameLogic& l) { l.GamePause(true); });
        RunServices::Sound().PauseBGM();
    } else if (!pause && state == GameState::Pause) {
        SetGameState(GameState::Playing);
        AppTime::SetTimeScale(gameSpeed);
        AnchorClock();
        ForEachLogic([](BaseGameLogic& l) { l.GamePause(false); });
        RunServices::Sound().PlayBGM();
    }
}

void GameRun::GameStop() {
    if (GetGameState() == GameState::Stoped) return;
    SetGameState(GameState::Stoped);
    AnchorClock();
    ForEachLogic([](BaseGameLogic& l) { l.GameStop(); });
    RunServices::Sound().StopAllMusic();
}

void GameRun::_FixedUpdate() {
    const bool playing = GetGameState() == GameState::Playing;
    if (playing && isStaffEnd && isLoopPlay) {
        // The A-B section plays again.
        GameStop();
        GameStart();
        ForEachLogic([](BaseGameLogic& l) { l._FixedUpdate(); });
    } else if (playing && isEnd) {
        GameStop();
        TotalGameTime_ms = AppTime::UnscaleTime_ms() - TotalGameTime_ms;
        if (isShowSettlement && !isCMD) ForEachLogic([](BaseGameLogic& l) { l.Settlement(); });
    } else {
        // Also paused and stopped: the power gauge keeps draining.
        ForEachLogic([](BaseGameLogic& l) { l._FixedUpdate(); });
    }
}

void GameRun::GameExit() {
    // This run's own listeners, whichever run is current.
    RemoveEvents(InstrumentType::Drum);
    RemoveEvents(InstrumentType::Piano);
    GameStop();
    ForEachLogic([](BaseGameLogic& l) { l.HidePanel(); });
    RunServices::Sound().HandleMusicByExit();
    m_BGAList.clear();
    AppTime::SetTimeScale(1);
    // An offset adjusted during play becomes the new global offset.
    LocalConfig::bgmOffset = TotalOffset_ms();
    Common::SaveLocalConfig();
}

void GameRun::Destroy() {
    ForEachLogic([](BaseGameLogic& l) { l.Destroy(); });
    // A destroyed run hears no more input, and the sound front no longer reads its clock.
    RemoveEvents(InstrumentType::Drum);
    RemoveEvents(InstrumentType::Piano);
    if (g_ClockOwner == this) {
        RunServices::Sound().SetMusicClock(nullptr);
        g_ClockOwner = nullptr;
    }
}

void GameRun::RegeisterEvents(InstrumentType type) {
    // The listener holds the run only while it runs, so a hit on an input thread never reaches a
    // run that has gone.
    const std::weak_ptr<GameRun> weak = weak_from_this();
    if (weak.expired()) {
        engine::Log::Error("A play run that is not shared cannot listen to input");
        return;
    }
    if (type == InstrumentType::Drum) {
        EventCenter::AddListener(
            EventKey::PadEvent,
            InputCallBack::WithToken(this, [weak](EInputDevice t, int id, STInputEvent e) {
                if (const auto run = weak.lock()) run->OnPadEvent(t, id, e);
            }));
    } else if (type == InstrumentType::Piano) {
        EventCenter::AddListener(
            EventKey::MidiEvent,
            InputCallBack::WithToken(this, [weak](EInputDevice t, int id, STInputEvent e) {
                if (const auto run = weak.lock()) run->OnMidiEvent(t, id, e);
            }));
    }
}

void GameRun::RemoveEvents(InstrumentType type) {
    if (type == InstrumentType::Drum) {
        EventCenter::RemoveListener(EventKey::PadEvent, TokenOnly(this));
    } else if (type == InstrumentType::Piano) {
        EventCenter::RemoveListener(EventKey::MidiEvent, TokenOnly(this));
    }
}

int GameRun::PlayerIdOf(EInputDevice type, int deviceId) const {
    if (m_DeviceNumber == 1) return 0;
    // The keyboard (id 0) and the first MIDI device (id 1) both play as player 0.
    return type == EInputDevice::MidiIn ? deviceId - 1 : deviceId;
}

void GameRun::OnPadEvent(EInputDevice type, int deviceId, STInputEvent event) {
    if (event.Pad == EPad::Unknown) return;
    const int player = PlayerIdOf(type, deviceId);
    const auto staff = LogicPtr(LogicType::Staff);
    const auto game = LogicPtr(LogicType::Game);
    try {
        if (staff) staff->OnPadEvent(type, player, event.Pad, 0, 127, event.ArrivalTime_ms);
        if (game) {
            game->OnPadEvent(type, player, event.Pad, event.TimeStamp_ms, event.Velocity,
                             event.ArrivalTime_ms);
        }
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("Pad hit: ") + e.what());
    }
}

void GameRun::OnMidiEvent(EInputDevice type, int deviceId, STInputEvent event) {
    const auto game = LogicPtr(LogicType::Game);
    try {
        if (game) game->OnMidiEvent(type, deviceId, event);
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("MIDI input: ") + e.what());
    }
}

std::shared_ptr<PlayerData> GameRun::GetPlayerData(int playerId) const {
    const auto it = m_PlayerData.find(playerId);
    return it != m_PlayerData.end() ? it->second : nullptr;
}

std::shared_ptr<PlayerData> GameRun::CurrentPlayerData() const {
    return GetPlayerData(m_CurrentDeviceID.load());
}

void GameRun::ResetPlayerData(int drumChips) {
    const int fullCredit = GameRules::CalcFullCredit(drumChips);
    for (int id = 0; id < m_DeviceNumber; ++id) {
        auto data = std::make_shared<PlayerData>();
        data->fullCredit = fullCredit;
        data->Reserve(songFile.listChip.size(), static_cast<size_t>(std::max(drumChips, 0)));
        m_PlayerData[id] = std::move(data);
    }
}

void GameRun::CalculatePlayerScore(int playerId, const CChip& chip, Judge judge) {
    if (playerId == -1) {
        for (const auto& [id, data] : m_PlayerData) {
            if (!data->ContainsHitChip(chip.Index)) data->CalculatePlayerScore(judge);
        }
    } else if (const auto data = GetPlayerData(playerId)) {
        data->CalculatePlayerScore(judge);
    }
}

void GameRun::CalcAccurate(int playerId, const CChip& chip, float error_ms) {
    if (playerId == -1) {
        for (const auto& [id, data] : m_PlayerData) {
            if (!data->ContainsHitChip(chip.Index)) data->CalcAccurate(error_ms);
        }
    } else if (const auto data = GetPlayerData(playerId)) {
        data->CalcAccurate(error_ms);
    }
}

void GameRun::CalcStable(int playerId, float error_ms) {
    if (const auto data = GetPlayerData(playerId)) data->CalcStable(error_ms);
}

void GameRun::AddHitChip(int playerId, int chipIndex) {
    if (const auto data = GetPlayerData(playerId)) data->AddHitChip(chipIndex);
}

bool GameRun::ContainsHitChip(int playerId, int chipIndex) const {
    const auto data = GetPlayerData(playerId);
    return data && data->ContainsHitChip(chipIndex);
}
