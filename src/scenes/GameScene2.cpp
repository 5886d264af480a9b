// The flat lane scene: binding the layout, chip objects in the lanes' chip roots, hits and the
// combo display's timeout.
#include "scenes/GameScene2.h"

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "core/Loom.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Text.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/render/ParticleSystem.h"
#include "engine/text/TextFormat.h"
#include "scenes/GameScene2Touch.h"
#include "scenes/parts/CanvasPlacement.h"
#include "scenes/parts/SceneLayout.h"

using Kessaro::CChip;
using Kessaro::EChannel;

namespace {

constexpr const char* kLaneListRoot = "LaneListRoot";
constexpr const char* kLineListRoot = "LineListRoot";
constexpr const char* kBarLine = "Lines/BarLine";
constexpr const char* kBeatLine = "Lines/BeatLine";
constexpr const char* kDrums = "Drums";
constexpr const char* kCombo = "Combo";
constexpr const char* kComboNumber = "Combo/Number";
constexpr const char* kComboImg = "Combo/Img";
constexpr const char* kComboText = "Combo/Text";
constexpr const char* kScore = "Score";
constexpr const char* kTouch = "Touch";
constexpr const char* kNoteTemp = "NoteTemp";
// The index is the lane number: LanePath, DrumPath, m_Drums and m_Eff all follow this order. Index
// 2, for example, gives "LaneListRoot/LaneSD" and "Drums/DrumSD".
constexpr const char* kLaneCodes[8] = {"LC", "HH", "SD", "BD", "HT", "LT", "FT", "CY"};
// The templates of the channels this scene shows (ids 0 to 11).
constexpr int kTemplates = 12;

std::string LanePath(int l) { return std::string(kLaneListRoot) + "/Lane" + kLaneCodes[l]; }
std::string DrumPath(int l) { return std::string(kDrums) + "/Drum" + kLaneCodes[l]; }
std::string TemplatePath(int id) {
    return std::string(kNoteTemp) + "/" + EnumConverter::GetNotePrefabName(id);
}

// A missing object and a missing component both come back as null, so callers test a single
// pointer.
template <typename T>
T* ComponentAt(engine::GameObject& root, const std::string& path) {
    engine::GameObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

// Stopping first lets a new hit start the animation over while the last one is still running. Null
// is accepted because Bind leaves null for parts it did not find.
void Restart(engine::Animation* anim) {
    if (!anim) return;
    anim->Stop();
    anim->Play();
}

}  // namespace

const std::vector<engine::LayoutRequirement>& GameScene2::LayoutNeeds() {
    static const std::vector<engine::LayoutRequirement> needs = [] {
        std::vector<engine::LayoutRequirement> n = {
            {kLaneListRoot, ""},      {kLineListRoot, ""},       {kBarLine, "Image"},
            {kBeatLine, "Image"},     {kCombo, "Animation"},     {kComboNumber, "Text"},
            {kComboImg, "Animation"}, {kComboText, "Animation"}, {kScore, "Text"},
            {kTouch, "Image"},
        };
        for (int l = 0; l < 8; ++l) {
            n.push_back({LanePath(l) + "/ChipRoot", ""});
            n.push_back({LanePath(l) + "/Light", "Animation"});
            n.push_back({DrumPath(l), "Animation"});
            n.push_back({DrumPath(l) + "/hit_drum/eff_mz", "ParticleSystem"});
        }
        for (int id = 0; id < kTemplates; ++id) n.push_back({TemplatePath(id), "Image"});
        for (const char* b : GameScene2Touch::kButtonNames) {
            n.push_back({std::string(kTouch) + "/" + b, "Animation"});
            n.push_back({std::string(kTouch) + "/" + b + "/hit_drum/eff_mz", "ParticleSystem"});
        }
        return n;
    }();
    return needs;
}

// Builds in order: the layout, its place on the canvas, then the component on the root. A null
// result therefore leaves no scene component behind.
GameScene2* GameScene2::Create(engine::GameObject& root) {
    engine::GameObject* layout = SceneLayout::Make(root, kLayout, "flat lane scene");
    if (!layout) return nullptr;
    if (!CanvasPlacement::HangFirstOnMainCanvas(*layout)) {
        engine::Log::Error("The flat lane scene cannot be built: there is no main canvas");
        // The copy already exists at this point and no scene owns it yet, so it has to be removed
        // here.
        root.runtime().Destroy(*layout);
        return nullptr;
    }
    auto& scene = root.AddComponent<GameScene2>();
    scene.Bind(*layout);
    return &scene;
}

void GameScene2::Bind(engine::GameObject& layout) {
    // The layout hangs under the canvas and can go before the scene does, so it is held through a
    // tracked handle. The raw pointers found below lead into the same copy, which is why later
    // methods ask Layout() first.
    m_Layout = CanvasPlacement::Track(layout);
    // The result is not used: an incomplete layout still gives a scene, with null for the parts
    // not found, and the methods test those pointers before use.
    SceneLayout::Check(layout, LayoutNeeds(), "flat lane scene");
    m_LaneListRoot = layout.Find(kLaneListRoot);
    m_LineListRoot = layout.Find(kLineListRoot);
    m_BarLineTemp = layout.Find(kBarLine);
    m_BeatLineTemp = layout.Find(kBeatLine);
    comboAnim = ComponentAt<engine::Animation>(layout, kCombo);
    m_ComboRoot = layout.Find(kCombo);
    m_ComboNumber = ComponentAt<engine::Text>(layout, kComboNumber);
    m_ComboImg_Anim = ComponentAt<engine::Animation>(layout, kComboImg);
    m_ComboText_Anim = ComponentAt<engine::Animation>(layout, kComboText);
    m_ScoreNumber = ComponentAt<engine::Text>(layout, kScore);
    m_Drums.assign(8, nullptr);
    m_Eff.clear();
    // Both lists get an entry for each of the eight lanes, null included, so one index fits both;
    // PlayDrumAnim checks it against m_Drums alone.
    for (int l = 0; l < 8; ++l) {
        m_Drums[static_cast<size_t>(l)] = ComponentAt<engine::Animation>(layout, DrumPath(l));
        m_Eff.push_back(ComponentAt<engine::ParticleSystem>(layout, DrumPath(l) + "/hit_drum/eff_mz"));
    }
    noteTemp.assign(kTemplates, nullptr);
    for (int id = 0; id < kTemplates; ++id) noteTemp[static_cast<size_t>(id)] = layout.Find(TemplatePath(id));
    if (engine::GameObject* touch = layout.Find(kTouch)) touch->AddComponent<GameScene2Touch>().Bind();
}

float GameScene2::Now() const { return static_cast<float>(runtime().Loop().FrameTime()); }

void GameScene2::Init(BaseGameLogic* logic) {
    BaseGameScene::Init(logic);
    m_ChipRoot.clear();
    m_TrackLight.clear();
    if (!m_LaneListRoot) return;
    // These lists follow child order, while chips and hits index them by ELane value, so the
    // children of LaneListRoot must stand in that order. Null entries are kept, since dropping one
    // would shift the lanes after it.
    for (engine::GameObject* lane : m_LaneListRoot->children()) {
        m_ChipRoot.push_back(lane->Find("ChipRoot"));
        m_TrackLight.push_back(ComponentAt<engine::Animation>(*lane, "Light"));
    }
}

void GameScene2::Show() {
    if (!Layout()) return;  // the canvas went first
    if (m_ComboRoot) m_ComboRoot->SetActive(false);
}

void GameScene2::Destroy() {
    // The layout is not a child of the scene's object, so it needs its own Destroy. The
    // IsDestroyed tests keep this and OnDestroy from destroying the same object twice.
    if (engine::GameObject* layout = Layout(); layout && !layout->IsDestroyed()) runtime().Destroy(*layout);
    if (!gameObject().IsDestroyed()) runtime().Destroy(gameObject());
}

void GameScene2::OnDestroy() {
    // Covers the scene's object being destroyed without a call to Destroy().
    if (engine::GameObject* layout = Layout(); layout && !layout->IsDestroyed()) runtime().Destroy(*layout);
    BaseGameScene::OnDestroy();
}

bool GameScene2::ComboShown() const { return m_ComboRoot && m_ComboRoot->activeSelf(); }

void GameScene2::_FixedUpdate() {
    if (!Layout()) return;  // the canvas went first
    // Both times come from Now(): a combo set at 10.0 is hidden in the first fixed step after
    // 12.0.
    if (ComboShown() && Now() - m_ComboTimer > kComboShown_s) m_ComboRoot->SetActive(false);
}

// --- Chip objects

void GameScene2::CreateChipGameObject(CChip& chip) {
    if (!Layout()) return;  // the canvas went first
    const EChannel channel = chip.Channel;
    // Asking twice for the same chip keeps its first object.
    if (!m_ObjPool.Pools(channel) || m_ObjPool.Find(chip)) return;
    // A parked object of the same channel is reused; a template is copied only when the pool has
    // none.
    engine::GameObject* object = m_ObjPool.Take(channel);
    if (!object) {
        engine::GameObject* original = nullptr;
        engine::GameObject* parent = nullptr;
        if (channel == EChannel::BeatLine || channel == EChannel::BarLine) {
            original = channel == EChannel::BarLine ? m_BarLineTemp : m_BeatLineTemp;
            parent = m_LineListRoot;
        } else {
            const int id = EnumConverter::GetNotePrefabID(channel);
            if (id < 0) return;
            // Ids index noteTemp, which holds 12 entries here, so an id of 14 would give null and
            // be logged below.
            original =
                static_cast<size_t>(id) < noteTemp.size() ? noteTemp[static_cast<size_t>(id)] : nullptr;
            const int lane = static_cast<int>(EnumConverter::LaneFromChannel(channel));
            parent = lane >= 0 && static_cast<size_t>(lane) < m_ChipRoot.size()
                         ? m_ChipRoot[static_cast<size_t>(lane)]
                         : nullptr;
            if (!original) {
                engine::Log::Error(engine::FormatText("{0}    channel {1}", id, Kessaro::ToInt(channel)));
                return;
            }
        }
        // A null parent covers a lane outside m_ChipRoot, for instance before Init has filled it.
        if (!original || !parent) return;
        object = &runtime().Instantiate(*original, parent);
        object->SetActive(true);
        // The copy waits here until MoveChipGameObject gives it a place.
        object->transform().SetLocalPosition(kParked);
        object->transform().SetLocalScale({1, 1, 1});
    }
    m_ObjPool.Show(chip, *object);
}

void GameScene2::MoveChipGameObject(CChip& chip) {
    if (!Layout()) return;  // the canvas went first
    // The parent already settles the lane, so x stays 0. A distance of 120 gives {0, 120, 0}, and
    // a distance of 0 is the parent's own origin.
    if (engine::GameObject* object = m_ObjPool.Find(chip))
        object->transform().SetLocalPosition({0, chip.DistanceFromBar, 0});
}

void GameScene2::DestoryChipGameObject(CChip& chip) {
    if (!Layout()) return;  // the canvas went first
    if (!m_ObjPool.Pools(chip.Channel)) return;
    // Nothing is destroyed: the object is unlinked from its chip and goes back to its channel's
    // pool for a later one.
    if (engine::GameObject* object = m_ObjPool.Forget(chip)) m_ObjPool.Park(chip.Channel, *object);
}

void GameScene2::ResetAllChipsGameObjectPos() {
    if (!Layout()) return;  // the canvas went first
    m_ObjPool.ParkShownInPlace();
}

void GameScene2::DestoryAllChipsGameObject() {
    if (!Layout()) return;  // the canvas went first
    m_ObjPool.ParkAll();
}

// --- Hits

void GameScene2::OnHitEvent(EInputDevice /*type*/, HitEvent hit) {
    // Drawn in the dispatcher's next pass, after the one that delivered the hit.
    std::weak_ptr<int> alive = m_Alive;
    // The closure holds its own copy of the hit, since it runs after this call has returned. The
    // weak pointer expires with m_Alive, so a scene gone by then is not touched.
    Loom::QueueOnMainThread([this, alive, hit] {
        if (!alive.lock()) return;
        PlayHitLightEffect(hit);
    });
}

void GameScene2::PlayHitLightEffect(const HitEvent& hit) {
    if (!Layout()) return;  // the canvas went first
    ELane lane = ELane::Unknown;
    // A struck chip decides the lane; without one the pad does, if its number lies from 0 to
    // kDrumPadCount - 1. Otherwise the lane stays Unknown and no light plays.
    if (hit.m_Chip) {
        lane = EnumConverter::LaneFromChannel(hit.m_Chip->Channel);
    } else if (static_cast<int>(hit.m_Pad) >= 0 && static_cast<int>(hit.m_Pad) < kDrumPadCount) {
        lane = EnumConverter::LaneFromPad(hit.m_Pad);
    }
    const int l = static_cast<int>(lane);
    if (l >= 0 && static_cast<size_t>(l) < m_TrackLight.size()) Restart(m_TrackLight[static_cast<size_t>(l)]);
    // Score and combo are updated even when no lane was found.
    SetScoreNum(hit.m_Score);
    SetComboNum(hit.m_Combo);
}

void GameScene2::SetScoreNum(int score) {
    if (!Layout()) return;  // the canvas went first
    if (m_ScoreNumber) m_ScoreNumber->SetText(std::to_string(score));
}

void GameScene2::SetComboNum(int combo) {
    // Zero or less leaves a shown combo alone; it goes by its timeout.
    if (combo <= 0) return;
    m_ComboTimer = Now();
    if (!Layout() || !Layout()->activeInHierarchy() || !m_ComboRoot) return;
    // Made active before its animation starts, since Show and the timeout leave the object
    // inactive.
    m_ComboRoot->SetActive(true);
    Restart(comboAnim);
}

void GameScene2::PlayDrumAnim(int lane) {
    if (!Layout()) return;  // the canvas went first
    if (lane < 0 || lane >= static_cast<int>(m_Drums.size())) return;
    Restart(m_Drums[static_cast<size_t>(lane)]);
    if (engine::ParticleSystem* p = m_Eff[static_cast<size_t>(lane)]) p->Play();
}
