// The spline lane scene: binding the layout, the lanes' slots on the curve, chip objects and where
// they ride, hits, hit groups, effects and touch pads.
#include "scenes/GameScene1.h"

#include <algorithm>
#include <cmath>

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "core/AppConst.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/input/PointerInput.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Rotation.h"
#include "engine/spline/Spline.h"
#include "engine/text/TextFormat.h"
#include "game/BaseGameLogic.h"
#include "game/GameRun.h"
#include "game/RunServices.h"
#include "scenes/parts/SceneLayout.h"
#include "scenes/parts/SineLine.h"
#include "scenes/parts/TouchPads.h"
#include "scenes/parts/TrackMath.h"
#include "scenes/skin/SkinLoader.h"

using Kessaro::CChip;
using Kessaro::EChannel;

namespace {

// Paths in the layout, from its root.
constexpr const char* kRig = "CameraRig";
constexpr const char* kCamera = "CameraRig/Camera";
constexpr const char* kSpline = "Spline";
constexpr const char* kBarLine = "Lines/BarLine";
constexpr const char* kVLineRoot = "VLineRoot";
constexpr const char* kLineListRoot = "LineListRoot";
constexpr const char* kLaneListRoot = "LaneListRoot";
constexpr const char* kJudgeTextRoot = "JudgeTextRoot";
constexpr const char* kJudgeLine = "JudgeLine";
constexpr const char* kJudgeLineChild = "JudgeLine/Child";
constexpr const char* kEffectRoot = "EffectRoot";
constexpr const char* kNoteTemp = "NoteTemp";
constexpr int kLaneLines = 9;
constexpr int kTemplates = 17;
// Indexed by the id that GetNotePrefabID returns, so the order must match it: id 2 leads to
// "NoteTemp/Snare". A new template needs its name here and a higher kTemplates.
constexpr const char* kTemplateNames[kTemplates] = {
    "LeftCymbal", "HiHatClose",   "Snare",       "BassDrum",      "HighTom",       "LowTom",
    "FloorTom",   "Cymbal",       "HiHatOpen",   "RideCymbal",    "LeftBassDrum",  "LeftPedal",
    "SnareStick", "HighTomStick", "LowTomStick", "FloorTomStick", "LeftCymbalStop"};
// The index is the lane number, the same one an ELane is cast to, so these codes must stay in the
// order of that enum and of the lane objects in the layout.
constexpr const char* kLaneCodes[8] = {"LC", "HH", "SD", "BD", "HT", "LT", "FT", "CY"};
constexpr const char* kJudgeNames[3] = {"miss", "good", "perfect"};  // by Judge
constexpr int kSoft = 1, kHeavy = 2;

std::string LineName(int i) { return std::string(kVLineRoot) + "/Line" + std::to_string(i); }
std::string TemplatePath(int id) { return std::string(kNoteTemp) + "/" + kTemplateNames[id]; }
std::string LanePath(int lane) { return std::string(kLaneListRoot) + "/Lane" + kLaneCodes[lane]; }
std::string JudgeTextPath(int lane) { return std::string(kJudgeTextRoot) + "/" + kLaneCodes[lane]; }

// Both ends are included: 12 and 31 count as drum channels, 11 and 32 do not. Facing the camera
// and riding in a lane's slot both depend on this range.
bool IsDrumChannel(EChannel c) { return Kessaro::ToInt(c) >= 12 && Kessaro::ToInt(c) <= 31; }
bool IsLine(EChannel c) { return c == EChannel::BarLine || c == EChannel::BeatLine; }
std::string ChannelText(EChannel c) { return engine::FormatText("channel {0}", Kessaro::ToInt(c)); }

// Null means either that the path leads nowhere or that the object there lacks the component;
// callers can't tell the two apart.
template <typename T>
T* ComponentAt(engine::GameObject& root, const std::string& path) {
    engine::GameObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

float Lerp(float a, float b, float s) { return a + (b - a) * s; }

}  // namespace

// Built on the first call and kept, since the list never changes. It holds 132 entries: 10 fixed
// ones, 9 lines, 17 templates and 12 for each of the 8 lanes.
const std::vector<engine::LayoutRequirement>& GameScene1::LayoutNeeds() {
    static const std::vector<engine::LayoutRequirement> needs = [] {
        std::vector<engine::LayoutRequirement> n = {
            {kRig, "Animation"},
            {kCamera, "Camera"},
            {kSpline, "Spline"},
            {kBarLine, ""},
            {kVLineRoot, ""},
            {kLineListRoot, ""},
            {kJudgeTextRoot, ""},
            {kJudgeLine, "SpriteRenderer"},
            {kJudgeLineChild, "SpriteRenderer"},
            {kEffectRoot, ""},
        };
        for (int i = 0; i < kLaneLines; ++i) n.push_back({LineName(i), "LineRenderer"});
        for (int i = 0; i < kTemplates; ++i) n.push_back({TemplatePath(i), "SpriteRenderer"});
        for (int l = 0; l < 8; ++l) {
            const std::string lane = LanePath(l);
            n.push_back({lane + "/Drum", "SpriteRenderer"});
            n.push_back({lane + "/Drum", "Animation"});
            n.push_back({lane + "/trackLight", "SpriteRenderer"});
            n.push_back({lane + "/trackLight", "Animation"});
            n.push_back({lane + "/eff_mz", "ParticleSystem"});
            n.push_back({lane + "/Fore", "BoxCollider"});
            for (const char* judge : kJudgeNames) {
                n.push_back({JudgeTextPath(l) + "/" + judge, "SpriteRenderer"});
                n.push_back({JudgeTextPath(l) + "/" + judge, "Animation"});
            }
        }
        return n;
    }();
    return needs;
}

// Null only when the layout could not be made. Bind's verdict is not passed on, so a scene with
// parts missing is still returned, and its methods must go on checking their pointers.
GameScene1* GameScene1::Create(engine::GameObject& root, SkinTextureCache* skins) {
    engine::GameObject* layout = SceneLayout::Make(root, kLayout, "spline lane scene");
    if (!layout) return nullptr;
    auto& scene = root.AddComponent<GameScene1>();
    scene.m_Skins = skins;
    scene.Bind(*layout);
    return &scene;
}

// Binding goes on after a failed check, so whatever the layout does have is usable and the rest
// stays null. The result only says whether the check passed.
bool GameScene1::Bind(engine::GameObject& layout) {
    m_Root = &layout;
    bool complete = SceneLayout::Check(layout, LayoutNeeds(), "spline lane scene");
    m_Camera1 = ComponentAt<engine::Camera>(layout, kCamera);
    m_CameraAnim1 = ComponentAt<engine::Animation>(layout, kRig);
    m_Spline = ComponentAt<engine::Spline>(layout, kSpline);
    m_BarLine = layout.Find(kBarLine);
    lineListRoot = layout.Find(kLineListRoot);
    laneListRoot = layout.Find(kLaneListRoot);
    judgeTextRoot = layout.Find(kJudgeTextRoot);
    m_EffectRoot = layout.Find(kEffectRoot);
    judgeLine = layout.Find(kJudgeLine);
    judgeLineChild = layout.Find(kJudgeLineChild);
    if (engine::GameObject* lines = layout.Find(kVLineRoot)) {
        for (engine::GameObject* child : lines->children()) {
            if (!child->GetComponent<engine::LineRenderer>()) continue;
            // The layout gives each line its sideways place as the object's x; the line's points
            // are laid from the curve, so the object itself stays on the curve's frame.
            SineLine& l = child->AddComponent<SineLine>();
            const glm::vec3 at = child->transform().localPosition();
            l.m_PositionX = at.x;
            child->transform().SetLocalPosition({0, at.y, at.z});
            m_SineLines.push_back(&l);
        }
    }
    // The list has its full size even when templates are missing, so an id remains a valid index
    // and a gap shows up as null.
    noteTemp.assign(kTemplates, nullptr);
    for (int i = 0; i < kTemplates; ++i) noteTemp[static_cast<size_t>(i)] = layout.Find(TemplatePath(i));
    m_Pads.assign(8, nullptr);
    for (int l = 0; l < 8; ++l) m_Pads[static_cast<size_t>(l)] = layout.Find(LanePath(l) + "/Drum");

    // Sized here and filled by SampleCurve, which writes by index and so relies on there being
    // Step entries already.
    samples.assign(Step, engine::CurveSample{});
    if (m_EffectRoot) {
        m_Effects.Load(runtime(), FillInEffects::kBigHitGroup, "Effect/Effect01", *m_EffectRoot);
        m_Effects.Load(runtime(), FillInEffects::kFever, "Effect/EffectFever", *m_EffectRoot);
    }
    return complete;
}

// uiLanes holds entries for open lanes only, in the order of openLanes, so a lane number is no
// index into it. With just lanes 1 and 2 open, lane 1 may be entry 0; the match is therefore made
// on the lane's object. A closed lane gives null.
UILane* GameScene1::LaneEffects(ELane lane) {
    const int l = static_cast<int>(lane);
    if (l < 0 || l >= 8 || !laneListRoot) return nullptr;
    const engine::GameObject* object = laneListRoot->GetChild(static_cast<size_t>(l));
    for (UILane& u : uiLanes) {
        if (u.self == object) return &u;
    }
    return nullptr;
}

// Chips, lines and the judge point all go through this conversion, which keeps them on the same
// scale: a chip at distance 0 lies exactly where Init puts the lanes.
float GameScene1::CurveDistance(float distanceFromBar) const {
    return m_Spline ? TrackMath::SplineDistance(distanceFromBar, 1, m_Spline->Length()) : 0.0f;
}

// --- Set-up

void GameScene1::Init(BaseGameLogic* logic) {
    BaseGameScene::Init(logic);
    GameRun* run = Run();
    if (!run) return;
    openLanes = run->openLanes;
    RunServices::Screens().VideoStop();
    engine::Log::Info(engine::FormatText("The spline lane scene plays {0} lanes", openLanes.size()));

    // Judgement texts, lane by lane.
    if (judgeTextRoot) {
        // The child's position under the root is taken as the lane number. The animations are
        // stopped here and stored for the lane entries built further down, so this loop has to run
        // before those entries copy them.
        for (size_t k = 0; k < judgeTextRoot->childCount() && k < m_JudgeAnims.size(); ++k) {
            engine::GameObject& texts = *judgeTextRoot->GetChild(k);
            for (size_t j = 0; j < 3; ++j) {
                engine::Animation* anim = ComponentAt<engine::Animation>(texts, kJudgeNames[j]);
                if (anim) anim->Stop();
                m_JudgeAnims[k][j] = anim;
            }
        }
    }

    // Every lane keeps its slot of eight at the judge point, open or not.
    const engine::CurveSample atJudge =
        m_Spline ? m_Spline->GetSampleAtDistance(CurveDistance(0)) : engine::CurveSample{};
    // Clearing lets Init run again without doubling the entries. With room for eight reserved,
    // adding up to eight does not move the entries already there.
    uiLanes.clear();
    uiLanes.reserve(8);
    for (size_t i = 0; laneListRoot && i < laneListRoot->childCount(); ++i) {
        engine::GameObject& lane = *laneListRoot->GetChild(i);
        lane.transform().SetLocalPosition(atJudge.location + glm::vec3(static_cast<float>(i), 0, 0));
        lane.transform().SetLocalRotation(atJudge.Rotation());
        // The same offset the lane was just given is kept for MoveChipGameObject, so chips ride in
        // line with their lane: lane 3 and its chips both sit 3 units to the side of the curve.
        if (i < m_LanePosition.size()) m_LanePosition[i] = static_cast<float>(i);
        const auto laneId = static_cast<ELane>(i);
        // The index test comes first, so an extra child beyond the eight lanes is switched off
        // without being looked up as a lane.
        const bool open = i < 8 && LaneIsOpen(laneId);
        lane.SetActive(open);
    }
    for (ELane laneId : openLanes) {
        const auto l = static_cast<size_t>(laneId);
        if (!laneListRoot || l >= laneListRoot->childCount() || l >= 8) continue;
        // A lane the run gives no width for gets the neutral width 1.
        const float w = l < run->laneWidth.size() ? run->laneWidth[l] : 1.0f;
        UILane& u = uiLanes.emplace_back(*laneListRoot->GetChild(l), w, false);
        u.m_Judge = m_JudgeAnims[l];
    }

    for (SineLine* l : m_SineLines) {
        l->Init(Step, kLaneLineGrey, kLaneLineAlpha);
        l->SetWidth(kLaneLineWidth);
    }
    if (judgeLine) {
        judgeLine->transform().SetLocalPosition(atJudge.location +
                                                glm::vec3(kTrackMiddle, kJudgeLineLift, 0));
    }
    SampleCurve();
}

// Spaces the samples evenly from the curve's start. Sample 0 is at 0 and the last at (Step - 1) /
// Step of the length, so the very end is not sampled. The lane lines read these stored samples at
// every fixed step, so a curve changed later needs this call again.
void GameScene1::SampleCurve() {
    if (!m_Spline) return;
    const float length = m_Spline->Length();
    for (int i = 0; i < Step; ++i) {
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow.
        const float d = std::clamp(static_cast<float>(i) / Step * length, 0.0f, std::max(0.0f, length));
        samples[static_cast<size_t>(i)] = m_Spline->GetSampleAtDistance(d);
    }
}

// Show, Hide and Destroy all check for a destroyed object first, so a call that comes after the
// scene's end has no effect.
void GameScene1::Show() {
    if (!gameObject().IsDestroyed()) gameObject().SetActive(true);
}

void GameScene1::Hide() {
    if (!gameObject().IsDestroyed()) gameObject().SetActive(false);
}

void GameScene1::Destroy() {
    if (!gameObject().IsDestroyed()) runtime().Destroy(gameObject());
}

engine::Task GameScene1::LoadSkin(std::string skinName, std::string keyNumber) {
    // Without a skin cache from Create there is nothing for the loader to work with, so the base
    // scene's version answers instead.
    if (!m_Skins) return BaseScene::LoadSkin(std::move(skinName), std::move(keyNumber));
    return SkinLoader::Run(*this, *m_Skins, AppConst::SkinPath(), std::move(skinName), std::move(keyNumber),
                           m_Alive);
}

// --- Chip objects

void GameScene1::CreateChipGameObject(CChip& chip) {
    const EChannel channel = chip.Channel;
    // A chip that already has an object is left alone, so calling this repeatedly for the same
    // chip does not use up a second one.
    if (!ChipPool::HasPool(channel) || m_ObjPool.Find(chip)) return;
    // A parked object of the channel is reused first; a template is cloned only when the pool has
    // none to give.
    engine::GameObject* object = m_ObjPool.Take(channel);
    if (!object) {
        // Beat lines are not drawn on this track.
        if (channel == EChannel::BeatLine || !lineListRoot) return;
        engine::GameObject* original = nullptr;
        if (channel == EChannel::BarLine) {
            original = m_BarLine;
            if (!original) return;
        } else {
            const int id = EnumConverter::GetNotePrefabID(channel);
            if (id < 0) {
                engine::Log::Warning("No note template for " + ChannelText(channel));
                return;
            }
            // A chip of a closed lane gets no clone, and since this is an ordinary case nothing is
            // logged, unlike for a missing template.
            if (!LaneIsOpen(EnumConverter::LaneFromChannel(channel))) return;
            original =
                static_cast<size_t>(id) < noteTemp.size() ? noteTemp[static_cast<size_t>(id)] : nullptr;
            if (!original) {
                engine::Log::Error(std::to_string(id) + "    " + ChannelText(channel));
                return;
            }
        }
        object = &runtime().Instantiate(*original, lineListRoot);
        if (channel == EChannel::BarLine) object->SetName("BarLine");
        // The clone is switched on explicitly because its template may be inactive. It waits at
        // the pool's starting place until MoveChipGameObject puts it on the curve.
        object->SetActive(true);
        object->transform().SetLocalPosition(ChipPool::kNewPosition);
    }
    GameRun* run = Run();
    // The rotation is set for reused objects too, as they still carry the one from their last
    // chip. Dropping the x of the camera's forward direction tilts the chip with the view without
    // turning it sideways.
    if (run && run->is3D && IsDrumChannel(channel) && m_Camera1) {
        const glm::vec3 f = m_Camera1->transform().forward();
        object->transform().SetRotation(TrackMath::LookRotation({0, f.y, f.z}, {0, 1, 0}));
    } else {
        object->transform().SetLocalRotation({1, 0, 0, 0});
    }
    // Links the chip to its object; moving and removing the chip find the object through this
    // link.
    m_ObjPool.Show(chip, *object);

    // The dynamics: a soft chip shows its "Piano" look instead of its own, a heavy one its accent.
    if (engine::GameObject* piano = object->Find("Piano")) {
        // Each look is set both on and off, because a reused object may still show the dynamics of
        // its previous chip. A soft chip hides "Ride" and its own sprite while "Piano" shows; any
        // other chip does the reverse.
        const bool soft = chip.SoftOrHeavy == kSoft;
        piano->SetActive(soft);
        if (engine::GameObject* ride = object->Find("Ride")) ride->SetActive(!soft);
        if (auto* own = object->GetComponent<engine::SpriteRenderer>()) own->SetEnabled(!soft);
    }
    if (engine::GameObject* accent = object->Find("Accent")) {
        accent->SetActive(chip.SoftOrHeavy == kHeavy);
    }
}

void GameScene1::MoveChipGameObject(CChip& chip) {
    // A chip without an object, such as a beat line or one already hit, is simply skipped.
    engine::GameObject* object = m_ObjPool.Find(chip);
    if (!object || !m_Spline) return;
    const bool drum = IsDrumChannel(chip.Channel);
    if (!drum && !IsLine(chip.Channel)) return;
    // Written as a negated comparison so that a NaN length is caught as well as zero or less. The
    // flag limits the warning to one, since this code runs for every chip that is moved.
    if (!(m_Spline->Length() > 0) && !m_WarnedCurve) {
        engine::Log::Warning("The spline lane scene's curve has no length; chips stand at its start");
        m_WarnedCurve = true;
    }
    const engine::CurveSample s = m_Spline->GetSampleAtDistance(CurveDistance(chip.DistanceFromBar));
    if (!drum) {
        // Lines span the whole track, so they take its middle instead of a lane's offset, and they
        // keep the rotation they were created with.
        object->transform().SetLocalPosition(s.location + glm::vec3(kTrackMiddle, 0, 0));
        return;
    }
    const int l = static_cast<int>(EnumConverter::LaneFromChannel(chip.Channel));
    // A channel that maps to no lane falls back to offset 0 rather than reading outside the array.
    // Lane 2, for example, gets the 2 that Init stored.
    const float x = l >= 0 && l < 8 ? m_LanePosition[static_cast<size_t>(l)] : 0.0f;
    object->transform().SetLocalPosition(s.location + glm::vec3(x, 0, 0));
    // Facing the camera in the curve's heading and roll, without its pitch.
    const glm::vec3 e = engine::scene::ToEuler(s.Rotation());
    // Must be read after the local position is set, because the direction to the camera depends on
    // the chip's new world position. Without a camera the world origin takes its place.
    const glm::vec3 at = object->transform().position();
    const glm::vec3 cam = m_Camera1 ? m_Camera1->transform().position() : glm::vec3(0);
    const glm::quat look = TrackMath::LookRotation({0, at.y - cam.y, at.z - cam.z}, {0, 1, 0});
    object->transform().SetLocalRotation(engine::scene::Euler(0, e.y, e.z) * look);
}

void GameScene1::DestoryChipGameObject(CChip& chip) {
    if (!ChipPool::HasPool(chip.Channel)) return;
    // Forget breaks the link and hands back the object, which Park then makes available to the
    // next chip of the channel. A second call finds no link and does nothing.
    if (engine::GameObject* object = m_ObjPool.Forget(chip)) m_ObjPool.Park(chip.Channel, *object);
}

void GameScene1::ResetAllChipsGameObjectPos() {
    // Only the position changes: the objects stay linked to their chips, so the next move brings
    // them back. DestoryAllChipsGameObject, by contrast, returns them to the pool.
    for (const auto& [chip, object] : m_ObjPool.Shown())
        object->transform().SetLocalPosition(ChipPool::kParkedPosition);
}

void GameScene1::DestoryAllChipsGameObject() {
    // Drops the start of a hit group still being collected, so hits from before the clearing are
    // not timed together with later ones.
    m_HitSpecialEvent.ResetFirstHitTime();
    m_ObjPool.ParkAll();
}

// --- Hits and effects

void GameScene1::OnHitEvent(EInputDevice /*type*/, HitEvent hit) {
    auto& screens = RunServices::Screens();
    screens.OverlayOnSetComboNum(hit.m_Combo);
    screens.OverlayOnSetScoreNum(hit.m_Score);
    screens.OverlayOnSetFeverScoreNum(hit.m_FeverScore, hit.m_IsFever);
    GameRun* run = Run();
    // Stamped with the run's own time, the clock _FixedUpdate later uses to decide whether the
    // group is due; the two must stay the same.
    m_HitSpecialEvent.Add(hit, run ? run->LastedTime_ms.load() : 0.0);
    PlayHitLightEffect(hit);
    // A hit on a pad with no chip to go with it has nothing to remove.
    if (hit.m_Chip) DestoryChipGameObject(*hit.m_Chip);
}

// The chip decides the lane, and the pad counts only when there is no chip. Effects then build up
// in stages: an open lane gets its hit animation, a judged hit adds the text and the light, and a
// Perfect on a chip adds that chip's effect. A Good hit thus stops after the light.
void GameScene1::PlayHitLightEffect(const HitEvent& hit) {
    ELane lane = ELane::Unknown;
    if (hit.m_Chip) {
        lane = EnumConverter::LaneFromChannel(hit.m_Chip->Channel);
    } else if (static_cast<int>(hit.m_Pad) >= 0 && static_cast<int>(hit.m_Pad) < kDrumPadCount) {
        lane = EnumConverter::LaneFromPad(hit.m_Pad);
    }
    if (!LaneIsOpen(lane)) return;
    UILane* u = LaneEffects(lane);
    if (!u) return;
    u->PlayHit();
    if (hit.m_Judge == Judge::None) return;
    u->PlayJudge(hit.m_Judge);
    u->PlayHitLight();
    if (hit.m_Judge == Judge::Perfect && hit.m_Chip) PlayEffect(*hit.m_Chip);
}

void GameScene1::CreateEffects(const std::vector<CChip*>& fillIns) {
    if (m_EffectRoot) m_Effects.CreateEffects(runtime(), fillIns, *m_EffectRoot);
}

void GameScene1::PlayEffect(CChip& chip) { m_Effects.PlayEffect(chip); }

void GameScene1::PlayEffect(int id) { m_Effects.PlayEffect(id); }

void GameScene1::SpecialEffect1() {
    for (SineLine* l : m_SineLines) l->Flash();
}

void GameScene1::SpecialEffect2() {
    PlayEffect(FillInEffects::kBigHitGroup);
    if (m_CameraAnim1) {
        // Stopped first so that a big group landing while the camera's clip still runs starts it
        // anew.
        m_CameraAnim1->Stop();
        m_CameraAnim1->Play();
    }
}

// --- The fixed step

void GameScene1::_FixedUpdate() {
    if (GameRun* run = Run()) {
        // Hits are gathered by OnHitEvent and judged here as a group once it is due. The two tests
        // are independent, so one group can set off both the flash and the camera swing.
        if (const auto verdict = m_HitSpecialEvent.TakeIfDue(run->LastedTime_ms.load())) {
            if (verdict->kickAndTom) SpecialEffect1();
            if (verdict->Big()) SpecialEffect2();
        }
    }
    // Runs even without a verdict or a run, so a flash begun earlier can play on.
    for (SineLine* l : m_SineLines) l->_FixedUpdate(samples);
}

// --- Touch

void GameScene1::_Update() {
    GameRun* run = Run();
    if (!run || !run->isTouch || !m_Camera1) return;
    auto& rt = runtime();
    // A minimised window has no picture a touch could point into.
    if (rt.ScreenWidth() <= 0 || rt.ScreenHeight() <= 0) return;
    TouchPads::SendTouches(rt, *m_Camera1, *run);
}

void GameScene1::TouchPad(std::string_view lane, std::string_view fore) {
    if (GameRun* run = Run()) TouchPads::Send(*run, lane, fore);
}

void GameScene1::TouchHoldChangeGameMode() {
    auto& rt = runtime();
    // While the gesture reports no change the method ends here, leaving the camera and the chips
    // untouched.
    if (!m_Zoom.Step(rt.Pointer().Touches(), rt.RealtimeSinceStartup())) return;
    PadsAndChipsLookatCamera();
    if (!m_CameraAnim1 || !m_Camera1) return;
    // The scale blends two camera set-ups: 0 gives the first, 1 the third, and 0.5 the point
    // halfway between them. Height and depth go to the rig, which keeps its x, while angles and
    // field of view go to the camera.
    const float s = m_Zoom.Scale();
    engine::Transform& rig = m_CameraAnim1->transform();
    rig.SetLocalPosition({rig.localPosition().x, Lerp(m_Pos1.y, m_Pos3.y, s), Lerp(m_Pos1.z, m_Pos3.z, s)});
    m_Camera1->transform().SetLocalEulerAngles(
        {Lerp(m_Rot1.x, m_Rot3.x, s), Lerp(m_Rot1.y, m_Rot3.y, s), Lerp(m_Rot1.z, m_Rot3.z, s)});
    m_Camera1->fieldOfView = Lerp(m_Fov1, m_Fov3, s);
}

void GameScene1::PadsAndChipsLookatCamera() {
    GameRun* run = Run();
    // In the 3D view the chips keep the tilt towards the camera they were given, so only the flat
    // view is straightened.
    if (run && run->is3D) return;
    for (engine::GameObject* pad : m_Pads) {
        if (pad) pad->transform().SetLocalRotation({1, 0, 0, 0});
    }
    for (const auto& [chip, object] : m_ObjPool.Shown()) object->transform().SetLocalRotation({1, 0, 0, 0});
}
