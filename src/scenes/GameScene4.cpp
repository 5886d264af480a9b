// The two-drum scene: binding the layout, chip objects along the lane, hits, flights into the
// counters, deferred MIDI hits and the combo display's timeout.
#include "scenes/GameScene4.h"

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "core/Common.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/canvas/Text.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/text/TextFormat.h"
#include "game/BaseGameLogic.h"
#include "game/GameRun.h"
#include "game/RunServices.h"
#include "scenes/TaiGuTopBG.h"
#include "scenes/TaiGuTouch.h"
#include "scenes/parts/CanvasPlacement.h"
#include "scenes/parts/SceneLayout.h"
#include "ui/framework/TweenCurve.h"

using Kessaro::CChip;
using Kessaro::EChannel;

namespace {

// Paths from the layout's root. LayoutNeeds and Bind share them, so a renamed object is changed in
// one place and the check cannot drift from the binding.
constexpr const char* kLane = "LaneListRoot/Lane";
constexpr const char* kLaneListRoot = "LaneListRoot";
constexpr const char* kLineListRoot = "LaneListRoot/Lane/LineListRoot";
constexpr const char* kBarLine = "Lines/BarLine";
constexpr const char* kSnare = "NoteTemp/Snare";
constexpr const char* kBassDrum = "NoteTemp/BassDrum";
constexpr const char* kCombo = "Combo";
constexpr const char* kComboNumber = "Combo/Number";
constexpr const char* kComboImg = "Combo/Img";
constexpr const char* kComboText = "Combo/Text";
constexpr const char* kScore = "Score";
constexpr const char* kTitle = "SongTitle";
constexpr const char* kSDCounter = "Top/SDCounter";
constexpr const char* kBDCounter = "Top/BDCounter";
constexpr const char* kSDSum = "Top/SDCounter/Sum";
constexpr const char* kBDSum = "Top/BDCounter/Sum";
constexpr const char* kSDTarget = "Top/SDCounter/Target";
constexpr const char* kBDTarget = "Top/BDCounter/Target";
constexpr const char* kTopBG = "TopBG";
constexpr const char* kCell = "TopBG/cell";
constexpr const char* kTouch = "Touch";
constexpr const char* kButtonSD = "Touch/SD";
constexpr const char* kButtonBD = "Touch/BD";

// Gives null both when the path is missing and when the object lacks the component, so whatever
// Bind stores from it must be tested before use.
template <typename T>
T* ComponentAt(engine::GameObject& root, const std::string& path) {
    engine::GameObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

// Stops first so that a hit arriving while the clip still runs starts it over.
void Restart(engine::Animation* anim) {
    if (!anim) return;
    anim->Stop();
    anim->Play();
}

// These channels get an object here. IsMoved is wider: it takes the raw range 0x11 to 0x1E, both
// ends included, and beat lines too. That does no harm, since MoveChipGameObject also needs an
// object in the pool and a beat line gets none.
bool IsShownChannel(EChannel c) {
    return c == EChannel::Snare || c == EChannel::BassDrum || c == EChannel::BarLine;
}
bool IsMoved(EChannel c) {
    const int n = Kessaro::ToInt(c);
    return (n >= 0x11 && n <= 0x1E) || c == EChannel::BarLine || c == EChannel::BeatLine;
}

}  // namespace

// Built at the first call and kept for later ones. A path that Bind looks up belongs in this list
// too, or the layout check will not cover it.
const std::vector<engine::LayoutRequirement>& GameScene4::LayoutNeeds() {
    static const std::vector<engine::LayoutRequirement> needs = {
        {kLaneListRoot, ""},
        {kLane, ""},
        {std::string(kLane) + "/ChipRoot", ""},
        {std::string(kLane) + "/Drum", "Animation"},
        {std::string(kLane) + "/trackLight", "Animation"},
        {std::string(kLane) + "/eff_mz", "ParticleSystem"},
        {std::string(kLane) + "/Judge/miss", "Animation"},
        {std::string(kLane) + "/Judge/good", "Animation"},
        {std::string(kLane) + "/Judge/perfect", "Animation"},
        {kLineListRoot, ""},
        {kBarLine, "Image"},
        {kSnare, "Image"},
        {kBassDrum, "Image"},
        {kCombo, ""},
        {kComboNumber, "Text"},
        {kComboImg, "Animation"},
        {kComboText, "Animation"},
        {kScore, "Text"},
        {kTitle, "Text"},
        {kSDCounter, "Animation"},
        {kBDCounter, "Animation"},
        {kSDSum, "Text"},
        {kBDSum, "Text"},
        {kSDTarget, ""},
        {kBDTarget, ""},
        {kTopBG, "RectTransform"},
        {kCell, "Image"},
        {kTouch, "Image"},
        {kButtonSD, "Animation"},
        {kButtonBD, "Animation"},
    };
    return needs;
}

// The component is added only after the layout has been copied and hung on the canvas, so a failed
// Create leaves no scene on root. When there is no canvas, the copy already made is destroyed
// before null is returned.
GameScene4* GameScene4::Create(engine::GameObject& root) {
    engine::GameObject* layout = SceneLayout::Make(root, kLayout, "two-drum scene");
    if (!layout) return nullptr;
    if (!CanvasPlacement::HangFirstOnMainCanvas(*layout)) {
        engine::Log::Error("The two-drum scene cannot be built: there is no main canvas");
        root.runtime().Destroy(*layout);
        return nullptr;
    }
    auto& scene = root.AddComponent<GameScene4>();
    scene.Bind(*layout);
    return &scene;
}

void GameScene4::Bind(engine::GameObject& layout) {
    // The layout hangs on the main canvas, not on the scene's own object, so it can go before the
    // scene does. That is why so many methods ask Layout() first and return when it is null.
    m_Layout = CanvasPlacement::Track(layout);
    // The result of the check is not used: binding goes on, and parts that are missing stay null.
    SceneLayout::Check(layout, LayoutNeeds(), "two-drum scene");
    line = {layout.Find(kBarLine)};
    laneListRoot = layout.Find(kLaneListRoot);
    lineListRoot = layout.Find(kLineListRoot);
    // The order matters: CreateChipGameObject takes index 0 for the snare and 1 for the bass drum.
    noteTemp = {layout.Find(kSnare), layout.Find(kBassDrum)};
    m_ComboRoot = layout.Find(kCombo);
    m_ComboNumber = ComponentAt<engine::Text>(layout, kComboNumber);
    m_ComboImg_Anim = ComponentAt<engine::Animation>(layout, kComboImg);
    m_ComboText_Anim = ComponentAt<engine::Animation>(layout, kComboText);
    m_ScoreNumber = ComponentAt<engine::Text>(layout, kScore);
    m_SongTitle = ComponentAt<engine::Text>(layout, kTitle);
    m_SDLight = ComponentAt<engine::Animation>(layout, kSDCounter);
    m_BDLight = ComponentAt<engine::Animation>(layout, kBDCounter);
    m_HitSDSum = ComponentAt<engine::Text>(layout, kSDSum);
    m_HitBDSum = ComponentAt<engine::Text>(layout, kBDSum);
    m_TopSDTrans = layout.Find(kSDTarget);
    m_TopBDTrans = layout.Find(kBDTarget);
    m_SDButtonAnim = ComponentAt<engine::Animation>(layout, kButtonSD);
    m_BDButtonAnim = ComponentAt<engine::Animation>(layout, kButtonBD);
    // The background and touch components are not expected in the layout but added here, and the
    // touch one gets its two buttons straight away.
    if (engine::GameObject* bg = layout.Find(kTopBG)) m_TopBG = &bg->AddComponent<TaiGuTopBG>();
    if (engine::GameObject* touch = layout.Find(kTouch)) {
        m_Touch = &touch->AddComponent<TaiGuTouch>();
        m_Touch->m_ButtonBD = layout.Find(kButtonBD);
        m_Touch->m_ButtonSD = layout.Find(kButtonSD);
    }
}

// The combo timeout takes both its start and its test from this clock; mixing in another one would
// break the difference between them.
float GameScene4::Now() const { return static_cast<float>(runtime().Loop().FrameTime()); }

void GameScene4::Init(BaseGameLogic* logic) {
    BaseGameScene::Init(logic);
    RunServices::Screens().VideoStop();
    // Cleared so that a second Init does not add the lane twice. Only the first child of the lane
    // list is used, and PlayHitLightEffect relies on it being the front entry. Its ChipRoot
    // becomes the parent of the note objects.
    uiLanes.clear();
    if (laneListRoot && laneListRoot->childCount() > 0) {
        uiLanes.emplace_back(*laneListRoot->GetChild(0), 1.0f);
        chipRoot = laneListRoot->GetChild(0)->Find("ChipRoot");
    }
    if (GameRun* run = Run(); run && m_SongTitle) m_SongTitle->SetText(run->songInfo.title);
    Reset();
}

void GameScene4::Show() {
    if (engine::GameObject* layout = Layout(); layout && !layout->IsDestroyed()) layout->SetActive(true);
}

void GameScene4::Hide() {
    if (engine::GameObject* layout = Layout(); layout && !layout->IsDestroyed()) layout->SetActive(false);
}

void GameScene4::Destroy() {
    // Layout and scene object are separate trees, so each must be destroyed by itself. The
    // IsDestroyed tests let this run when one of them has already gone.
    if (engine::GameObject* layout = Layout(); layout && !layout->IsDestroyed()) runtime().Destroy(*layout);
    if (!gameObject().IsDestroyed()) runtime().Destroy(gameObject());
}

void GameScene4::OnDestroy() {
    // Covers the case where the scene's object is destroyed without Destroy being called: the
    // layout on the canvas would otherwise stay behind. After Destroy the test finds the layout
    // already destroyed and skips it.
    if (engine::GameObject* layout = Layout(); layout && !layout->IsDestroyed()) runtime().Destroy(*layout);
    BaseGameScene::OnDestroy();
}

void GameScene4::Reset() {
    if (!Layout()) return;  // the canvas went first
    // With the timer at 0, the next fixed step hides the combo display, provided the clock itself
    // has passed kComboShown_s.
    m_ComboTimer = 0;
    m_BDSum = 0;
    m_SDSum = 0;
    if (m_HitBDSum) m_HitBDSum->SetText("0");
    if (m_HitSDSum) m_HitSDSum->SetText("0");
    if (m_ScoreNumber) m_ScoreNumber->SetText("0");
}

bool GameScene4::ComboShown() const { return m_ComboRoot && m_ComboRoot->activeSelf(); }

void GameScene4::_FixedUpdate() {
    if (!Layout()) return;  // the canvas went first
    if (Now() - m_ComboTimer > kComboShown_s) {
        if (m_ComboRoot) m_ComboRoot->SetActive(false);
        // Starting the timer anew means the hiding is repeated once per kComboShown_s and not at
        // every step. A combo above 0 also sets the timer, which keeps the display up while hits
        // go on.
        m_ComboTimer = Now();
    }
    // In arrival order, all of them at this step.
    for (size_t i = 0; i < m_HitEffectEvent.size(); ++i) DoHitEvent(m_HitEffectEvent[i]);
    m_HitEffectEvent.clear();
}

// --- Chip objects

void GameScene4::CreateChipGameObject(CChip& chip) {
    if (!Layout()) return;  // the canvas went first
    const EChannel channel = chip.Channel;
    // The last test keeps a chip to one object: a second call for the same chip changes nothing.
    if (!m_ObjPool.Pools(channel) || !IsShownChannel(channel) || m_ObjPool.Find(chip)) return;
    engine::GameObject* object = m_ObjPool.Take(channel);
    // A parked object is used again when the pool has one; only otherwise is the original copied,
    // so the number of objects follows the most chips shown at once.
    if (!object) {
        engine::GameObject* original = nullptr;
        engine::GameObject* parent = nullptr;
        if (channel == EChannel::BarLine) {
            original = line.empty() ? nullptr : line[0];
            parent = lineListRoot;
        } else {
            const size_t id = channel == EChannel::BassDrum ? 1 : 0;
            original = id < noteTemp.size() ? noteTemp[id] : nullptr;
            parent = chipRoot;
            // A missing note original is logged with its index and name, while a missing bar line
            // or parent ends quietly at the test below.
            if (!original) {
                engine::Log::Error(engine::FormatText("{0}    {1}", static_cast<int>(id),
                                                      channel == EChannel::BassDrum ? "BassDrum" : "Snare"));
                return;
            }
        }
        if (!original || !parent) return;
        object = &runtime().Instantiate(*original, parent);
        object->SetActive(true);
    }
    // An object from the pool may still carry the place, scale or turn of its last use, so all
    // three are set anew. The chip waits at kParked until MoveChipGameObject gives it its x.
    object->transform().SetLocalPosition(kParked);
    // Each new chip goes before the ones made earlier. Where a canvas draws children in order, the
    // earlier chips, which are nearer the bar, lie on top.
    object->SetAsFirstSibling();
    object->transform().SetLocalScale({1, 1, 1});
    object->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    m_ObjPool.Show(chip, *object);
}

void GameScene4::MoveChipGameObject(CChip& chip) {
    if (!Layout()) return;  // the canvas went first
    // A flying chip belongs to its flight.
    if (chip.IsHit || chip.IsFlying || !IsMoved(chip.Channel)) return;
    engine::GameObject* object = m_ObjPool.Find(chip);
    if (!object) return;
    const glm::vec3 p = object->transform().localPosition();
    // Only x follows the chip, as its distance from the bar; y and z stay as parking set them. A
    // chip at (500, 8, 0) whose distance is now 350 goes to (350, 8, 0).
    object->transform().SetLocalPosition({chip.DistanceFromBar, p.y, p.z});
}

void GameScene4::KillFlight(engine::GameObject& object) {
    if (auto* tween = object.GetComponent<TweenCurve>()) {
        // The listeners go before the kill, so OnCurveMoveFinish cannot run even if ending the
        // tween reports it as finished.
        tween->onFinished.RemoveAllListeners();
        tween->Kill();
    }
}

void GameScene4::DestoryChipGameObject(CChip& chip) {
    if (!Layout()) return;  // the canvas went first
    // A flying chip keeps its object until the flight ends, even if the logic drops the chip
    // meanwhile; OnCurveMoveFinish then gives the object back. A chip without an object is passed
    // over, so a repeated call is harmless.
    if (!m_ObjPool.Pools(chip.Channel) || chip.IsFlying) return;
    if (engine::GameObject* object = m_ObjPool.Forget(chip)) m_ObjPool.Park(chip.Channel, *object);
}

void GameScene4::ResetAllChipsGameObjectPos() {
    if (!Layout()) return;  // the canvas went first
    m_ObjPool.ParkShownInPlace();
}

void GameScene4::DestoryAllChipsGameObject() {
    if (!Layout()) return;  // the canvas went first
    // No flight may finish later: its counter would rise after the reset and move an object that
    // is already someone else's.
    for (const auto& [chip, object] : m_ObjPool.Shown()) {
        KillFlight(*object);
        // The pool lists its chips as const, hence the cast. A flag left set would make
        // MoveChipGameObject and DestoryChipGameObject pass over this chip from then on.
        const_cast<CChip*>(chip)->IsFlying = false;
    }
    // Comes after the loop, which needs the pairs of chip and object still listed to find the
    // flights.
    m_ObjPool.ParkAll();
    Reset();
}

void GameScene4::CreateEffects(const std::vector<CChip*>& /*fillIns*/) {}

void GameScene4::PlayEffect(CChip& chip) { m_Effects.PlayEffect(chip); }

// --- Hits

void GameScene4::OnHitEvent(EInputDevice type, HitEvent hit) {
    // Keyboard hits act within the call. Those of any other device wait in m_HitEffectEvent for
    // the next _FixedUpdate, so several that arrive between two steps take effect together.
    if (type == EInputDevice::Keyboard) {
        DoHitEvent(hit);
    } else {
        m_HitEffectEvent.push_back(hit);
    }
}

void GameScene4::DoHitEvent(const HitEvent& hit) {
    if (!Layout()) return;  // the canvas went first
    PlayHitLightEffect(hit);
    // Only the flight needs a chip. A stroke that met no note still lights the lane and moves its
    // button, and the button follows the pad, not the chip's channel.
    if (hit.m_Chip) ChipFlyToUI(*hit.m_Chip);
    if (hit.m_Pad == EPad::BD) Restart(m_BDButtonAnim);
    if (hit.m_Pad == EPad::SD) Restart(m_SDButtonAnim);
}

void GameScene4::PlayHitLightEffect(const HitEvent& hit) {
    ELane lane = ELane::Unknown;
    // The chip decides the lane when there is one; the pad is asked only without it, and only if
    // its number lies from 0 to kDrumPadCount - 1. Anything else stays Unknown.
    if (hit.m_Chip) {
        lane = EnumConverter::LaneFromChannel(hit.m_Chip->Channel);
    } else if (static_cast<int>(hit.m_Pad) >= 0 && static_cast<int>(hit.m_Pad) < kDrumPadCount) {
        lane = EnumConverter::LaneFromPad(hit.m_Pad);
    }
    // Hits on other lanes end here, before the combo and score are written, so they leave both
    // texts as they were.
    if (lane != ELane::SD && lane != ELane::BD) return;
    if (!uiLanes.empty()) {
        UILane& u = uiLanes.front();
        if (u.trackLightEffect) {
            u.trackLightEffect->Stop();
            u.trackLightEffect->Play();
        }
        // An unjudged stroke gets the track light only. The judgement text and hit light need a
        // judgement, and the extra effect needs both Perfect and a chip.
        if (hit.m_Judge != Judge::None) {
            u.PlayJudge(hit.m_Judge);
            u.PlayHitLight();
            if (hit.m_Judge == Judge::Perfect && hit.m_Chip) PlayEffect(*hit.m_Chip);
        }
    }
    SetComboNum(hit.m_Combo);
    SetScoreNum(hit.m_Score);
}

void GameScene4::ChipFlyToUI(CChip& chip) {
    engine::GameObject* object = m_ObjPool.Find(chip);
    if (!object) return;
    const bool bd = chip.Channel == EChannel::BassDrum;
    if (!bd && chip.Channel != EChannel::Snare) return;
    engine::GameObject* target = bd ? m_TopBDTrans : m_TopSDTrans;
    if (!target) return;
    // Set only once object and target are known to exist. From here on moving and removing skip
    // the chip, so a flag without a tween behind it would leave the object on the lane until
    // DestoryAllChipsGameObject.
    chip.IsFlying = true;
    // The target's place in the chip's parent, so that the arc ends on it whatever stands between.
    const glm::vec3 world = target->transform().position();
    glm::vec3 to = object->parent() ? object->parent()->transform().InverseTransformPoint(world) : world;
    // Keeps the end of the flight in the plane of the chip's parent, whatever depth the target
    // has.
    to.z = 0;
    TweenCurve& tween = TweenCurve::Begin(*object, bd ? kBDFlight_s : kSDFlight_s, to, 0);
    // The arc's height is in canvas units; the chip root may scale the lane.
    const float sy = object->parent() ? object->parent()->transform().lossyScale().y : 1.0f;
    // Dividing cancels the parent's scale: for an arc of 300 and a scale of 0.5, q is 600, which
    // shows as 300 on the canvas. A scale of 0 is replaced by 1 to avoid dividing by zero.
    tween.q = (bd ? kBDArc : kSDArc) / (sy != 0 ? sy : 1.0f);
    // Objects are used again, so a tween may still hold the listener of an earlier flight; left in
    // place, it would count another chip as well.
    tween.onFinished.RemoveAllListeners();
    std::weak_ptr<int> alive = m_Alive;
    // The listener holds a plain pointer, and alive guards only the scene. Chips must therefore
    // outlive their flights, or DestoryAllChipsGameObject must end the flights before the chips
    // are freed.
    CChip* flying = &chip;
    tween.onFinished.AddListener([this, alive, flying](const std::any&) {
        if (alive.lock()) OnCurveMoveFinish(*flying);
    });
}

void GameScene4::OnCurveMoveFinish(CChip& chip) {
    if (!Layout()) return;  // the canvas went first
    // Must come before DestoryChipGameObject at the end, which refuses flying chips; the object
    // would otherwise never return to the pool. The sums count finished flights, not hits, so a
    // flight that was killed adds nothing.
    chip.IsFlying = false;
    if (chip.Channel == EChannel::BassDrum) {
        ++m_BDSum;
        if (m_HitBDSum) m_HitBDSum->SetText(std::to_string(m_BDSum));
        Restart(m_BDLight);
    } else if (chip.Channel == EChannel::Snare) {
        ++m_SDSum;
        if (m_HitSDSum) m_HitSDSum->SetText(std::to_string(m_SDSum));
        Restart(m_SDLight);
    }
    DestoryChipGameObject(chip);
}

void GameScene4::SetComboNum(int combo) {
    if (!Layout()) return;  // the canvas went first
    if (m_ComboNumber) m_ComboNumber->SetText(std::to_string(combo));
    // A combo of 0 changes the number but neither shows the display nor extends its time; if it is
    // up, it stays until the timeout.
    if (combo <= 0) return;
    m_ComboTimer = Now();
    // The root is switched on before the clips start, since both sit beneath it.
    if (m_ComboRoot && !m_ComboRoot->activeSelf()) m_ComboRoot->SetActive(true);
    Restart(m_ComboImg_Anim);
    Restart(m_ComboText_Anim);
}

void GameScene4::SetScoreNum(int score) {
    if (!Layout()) return;  // the canvas went first
    // The hit brings the score to show and nothing is added up here, so after several queued hits
    // the text is that of the last one handled.
    if (m_ScoreNumber) m_ScoreNumber->SetText(std::to_string(score));
}

std::string GameScene4::ToZZ(int n) { return Common::ToZZ(n); }
