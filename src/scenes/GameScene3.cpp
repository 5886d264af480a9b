// The default lane scene's track: binding the layout, laying out the lanes, chip objects and where
// they stand, hits, hit groups, effects, the spline's fixed step and the masks.
#include "scenes/GameScene3.h"

#include <algorithm>

#include "charts/CChip.h"
#include "charts/EnumConverter.h"
#include "core/AppConst.h"
#include "core/LocalConfig.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/SplineMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Rotation.h"
#include "engine/spline/Spline.h"
#include "engine/text/TextFormat.h"
#include "game/BaseGameLogic.h"
#include "game/GameRun.h"
#include "game/RunServices.h"
#include "scenes/parts/LaneLayout.h"
#include "scenes/parts/SceneLayout.h"
#include "scenes/parts/SineLine.h"
#include "scenes/parts/SpCtrl.h"
#include "scenes/parts/TrackMath.h"
#include "scenes/skin/SkinLoader.h"

using Kessaro::CChip;
using Kessaro::EChannel;

namespace {

// Paths in the layout, from its root.
constexpr const char* kRollNode = "CameraRoll";
constexpr const char* kRig = "CameraRoll/CameraRig";
constexpr const char* kCamera = "CameraRoll/CameraRig/Camera";
constexpr const char* kFlatRig = "FlatRig";
constexpr const char* kBarLine = "Lines/BarLine";
constexpr const char* kBeatLine = "Lines/BeatLine";
constexpr const char* kVLineRoot = "VLineRoot";
constexpr const char* kLineListRoot = "LineListRoot";
constexpr const char* kLaneListRoot = "LaneListRoot";
constexpr const char* kJudgeLine = "JudgeLine";
constexpr const char* kJudgeLineChild = "JudgeLine/Child";
constexpr const char* kEffectRoot = "EffectRoot";
constexpr const char* kSpline = "Spline";
constexpr const char* kMask = "Spline/Mask";
constexpr const char* kMaskOld = "MaskOld";
constexpr const char* kNoteTemp = "NoteTemp";
// Eight lanes side by side have nine edges, hence one line more than there are lanes.
constexpr int kLaneLines = 9;
constexpr int kTemplates = 17;
// The note templates by id; 0 to 11 as the channel table names them.
constexpr const char* kTemplateNames[kTemplates] = {
    "LeftCymbal", "HiHatClose",   "Snare",       "BassDrum",      "HighTom",       "LowTom",
    "FloorTom",   "Cymbal",       "HiHatOpen",   "RideCymbal",    "LeftBassDrum",  "LeftPedal",
    "SnareStick", "HighTomStick", "LowTomStick", "FloorTomStick", "LeftCymbalStop"};
// Indexed by ELane value. LaneEffects takes the lane's object by child index instead, so the
// children of LaneListRoot must stand in this same order.
constexpr const char* kLaneNames[8] = {"LaneLC", "LaneHH", "LaneSD", "LaneBD",
                                       "LaneHT", "LaneLT", "LaneFT", "LaneCY"};
// The values of a chip's SoftOrHeavy that change its look; with another value the chip shows its
// plain sprite.
constexpr int kSoft = 1, kHeavy = 2;

std::string LineName(int i) { return std::string(kVLineRoot) + "/Line" + std::to_string(i); }
std::string TemplatePath(int id) { return std::string(kNoteTemp) + "/" + kTemplateNames[id]; }
std::string LanePath(int lane) { return std::string(kLaneListRoot) + "/" + kLaneNames[lane]; }

// Both ends belong to the range. MoveChipGameObject leaves a channel alone that is neither in it
// nor a line.
bool IsDrumChannel(EChannel c) { return Kessaro::ToInt(c) >= 12 && Kessaro::ToInt(c) <= 31; }
bool IsLine(EChannel c) { return c == EChannel::BarLine || c == EChannel::BeatLine; }

std::string ChannelText(EChannel c) { return engine::FormatText("channel {0}", Kessaro::ToInt(c)); }

template <typename T>
T* ComponentAt(engine::GameObject& root, const std::string& path) {
    engine::GameObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

// A quarter turn about x lays a sprite, which is drawn in the xy plane, flat on the track's xz
// plane.
const glm::quat kLying = engine::scene::Euler(90, 0, 0);

}  // namespace

const std::vector<engine::LayoutRequirement>& GameScene3::LayoutNeeds() {
    // The lambda fills the list on the first call; later calls return the same one. An entry names
    // one component, so an object that needs two, such as the flat rig, is listed twice.
    static const std::vector<engine::LayoutRequirement> needs = [] {
        std::vector<engine::LayoutRequirement> n = {
            {kRollNode, ""},
            {kRig, "Animation"},
            {kCamera, "Camera"},
            {kFlatRig, "Camera"},
            {kFlatRig, "Animation"},
            {kBarLine, "SpriteRenderer"},
            {kBeatLine, "SpriteRenderer"},
            {kVLineRoot, ""},
            {kLineListRoot, ""},
            {kJudgeLine, "SpriteRenderer"},
            {kJudgeLineChild, "SpriteRenderer"},
            {kEffectRoot, ""},
            {kSpline, "Spline"},
            {kMask, "Spline"},
            {kMask, "SplineMeshRenderer"},
            {kMaskOld, "SpriteRenderer"},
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
            for (const char* judge : {"/Judge/miss", "/Judge/good", "/Judge/perfect"}) {
                n.push_back({lane + judge, "SpriteRenderer"});
                n.push_back({lane + judge, "Animation"});
            }
            n.push_back({lane + "/Fore", "BoxCollider"});
        }
        return n;
    }();
    return needs;
}

GameScene3* GameScene3::Create(engine::GameObject& root, SkinTextureCache* skins) {
    engine::GameObject* layout = SceneLayout::Make(root, kLayout, "default lane scene");
    if (!layout) return nullptr;
    auto& scene = root.AddComponent<GameScene3>();
    scene.m_Skins = skins;
    // An incomplete layout does not stop the scene from being made: Bind's result is dropped, and
    // parts that were not found stay null.
    scene.Bind(*layout);
    return &scene;
}

bool GameScene3::Bind(engine::GameObject& layout) {
    m_Root = &layout;
    bool complete = SceneLayout::Check(layout, LayoutNeeds(), "default lane scene");
    m_Camera1 = ComponentAt<engine::Camera>(layout, kCamera);
    m_CameraAnim1 = ComponentAt<engine::Animation>(layout, kRig);
    m_CameraAnim2 = ComponentAt<engine::Animation>(layout, kFlatRig);
    m_Camera2 = ComponentAt<engine::Camera>(layout, kFlatRig);
    // CreateChipGameObject relies on this order: index 0 is the bar line, index 1 the beat line.
    line = {layout.Find(kBarLine), layout.Find(kBeatLine)};
    VLineRoot = layout.Find(kVLineRoot);
    lineListRoot = layout.Find(kLineListRoot);
    laneListRoot = layout.Find(kLaneListRoot);
    m_EffectRoot = layout.Find(kEffectRoot);
    judgeLine = layout.Find(kJudgeLine);
    judgeLineChild = layout.Find(kJudgeLineChild);
    if (VLineRoot) {
        // The place in verticalLines is the index Init uses for LaneLayout's line arrays, so the
        // order of the children decides which line gets which edge. Children without a line
        // renderer take no place.
        for (engine::GameObject* child : VLineRoot->children()) {
            if (!child->GetComponent<engine::LineRenderer>()) continue;
            verticalLines.push_back(&child->AddComponent<SineLine>());
        }
    }
    if (engine::GameObject* spline = layout.Find(kSpline)) {
        m_Spline = spline->GetComponent<engine::Spline>();
        if (m_Spline) {
            m_SplineCtrl = &spline->AddComponent<SpCtrl>();
            // Despite the field's name, the controller gets the roll node above the rig and not
            // the camera itself, so the rig's own animation works on a different object.
            m_SplineCtrl->m_Camera1 = layout.Find(kRollNode);
        }
    }
    m_MaskObj = layout.Find(kMask);
    m_Mask = m_MaskObj ? m_MaskObj->GetComponent<engine::SplineMeshRenderer>() : nullptr;
    m_MaskOld = ComponentAt<engine::SpriteRenderer>(layout, kMaskOld);
    noteTemp.assign(kTemplates, nullptr);
    for (int i = 0; i < kTemplates; ++i) noteTemp[static_cast<size_t>(i)] = layout.Find(TemplatePath(i));
    m_Pads.assign(8, nullptr);
    for (int l = 0; l < 8; ++l) m_Pads[static_cast<size_t>(l)] = layout.Find(LanePath(l) + "/Drum");

    // Sized once here; SampleSpline writes by index and does not resize.
    samples.assign(Step, engine::CurveSample{});
    if (m_EffectRoot) {
        m_Effects.Load(runtime(), FillInEffects::kBigHitGroup, "Effect/Effect01", *m_EffectRoot);
        m_Effects.Load(runtime(), FillInEffects::kFever, "Effect/EffectFever", *m_EffectRoot);
    }
    return complete;
}

// Searches by object and not by index, because uiLanes holds open lanes only: with lane 1 closed,
// lane 2 sits at index 1. The pointer is valid until Init rebuilds the list, and null means the
// lane is closed or unknown.
UILane* GameScene3::LaneEffects(ELane lane) {
    const int l = static_cast<int>(lane);
    if (l < 0 || l >= 8 || !laneListRoot) return nullptr;
    const engine::GameObject* object = laneListRoot->GetChild(static_cast<size_t>(l));
    for (UILane& u : uiLanes) {
        if (u.self == object) return &u;
    }
    return nullptr;
}

// --- Set-up

void GameScene3::Init(BaseGameLogic* logic) {
    BaseGameScene::Init(logic);
    // Without a run there are no lane settings to lay out, so only the base part of Init takes
    // place.
    GameRun* run = Run();
    if (!run) return;
    openLanes = run->openLanes;
    RunServices::Screens().VideoStop();
    m_Touch = run->isTouch;
    // The curve is used only off touch and above difficulty 0; in the other cases chips run along
    // a straight z axis.
    m_SplineTrack = !m_Touch && LocalConfig::gameDifficulty > 0;
    m_Perspective = run->is3D;

    // Lane lines, then the lanes between them.
    std::vector<float> widths;
    // The lines' present widths go into the layout computation, which gives back the widths to set
    // on the active ones below.
    for (SineLine* l : verticalLines) widths.push_back(l->Width());
    const LaneLayout layout = LaneLayout::Compute(openLanes, run->laneWidth, run->isShowLaneLine, widths);
    const float W = layout.width;
    m_BarLineWidth = W;
    // A straight line needs just its two ends; one that follows the curve needs a point for each
    // entry of samples.
    const int points = m_Touch || LocalConfig::gameDifficulty == 0 ? 2 : Step;
    const auto open = static_cast<size_t>(std::count(layout.laneOpen.begin(), layout.laneOpen.end(), true));
    for (size_t i = 0; i < verticalLines.size(); ++i) {
        SineLine& l = *verticalLines[i];
        l.gameObject().SetActive(layout.lineActive[i]);
        if (layout.lineActive[i]) l.SetWidth(layout.lineWidth[i]);
        if (i <= open) l.m_PositionX = layout.lineCentre[i];
        l.Init(points, kLaneLineGrey, kLaneLineAlpha);
    }
    // Rebuilt from nothing, so a repeated Init does not list a lane twice. Pointers from
    // LaneEffects must not be kept across this.
    uiLanes.clear();
    uiLanes.reserve(8);
    for (int k = 0; laneListRoot && k < 8 && static_cast<size_t>(k) < laneListRoot->childCount(); ++k) {
        engine::GameObject& lane = *laneListRoot->GetChild(static_cast<size_t>(k));
        const bool isOpen = layout.laneOpen[static_cast<size_t>(k)];
        lane.SetActive(isOpen);
        // Stored for closed lanes too, so the array has a value for each lane object whatever the
        // lane set.
        m_LanePosition[static_cast<size_t>(k)] = layout.laneCentre[static_cast<size_t>(k)];
        if (!isOpen) continue;
        uiLanes.emplace_back(lane, run->laneWidth[static_cast<size_t>(k)]);
        lane.transform().SetLocalPosition({layout.laneCentre[static_cast<size_t>(k)], 0, 0});
    }

    // Lane and line positions are offsets from the track's middle, so the roots that carry them
    // share this origin. With W = 8 the roots stand at x = 4, and a lane centred on -3.5 ends up
    // at 0.5.
    const glm::vec3 centre{W / 2, 0, 0};
    for (engine::GameObject* o : {laneListRoot, m_EffectRoot, m_Spline ? &m_Spline->gameObject() : nullptr,
                                  judgeLine, lineListRoot, VLineRoot}) {
        if (o) o->transform().SetLocalPosition(centre);
    }
    if (m_MaskOld) {
        m_MaskOld->transform().SetLocalPosition({W / 2, 0, kMaskCentreZ});
        // In sliced mode the sprite is drawn at the given size, so its borders are not stretched
        // with the track's width.
        m_MaskOld->drawMode = engine::SpriteRenderer::DrawMode::Sliced;
        m_MaskOld->size = {W + kMaskExtraWidth, kMaskLength};
    }
    // The mesh takes the track's width on its z scale, unlike the flat mask, where it is the
    // sprite's x size.
    if (m_Mask) m_Mask->scale = {1, 1, W + kMaskExtraWidth};
    if (auto* r = judgeLine ? judgeLine->GetComponent<engine::SpriteRenderer>() : nullptr) {
        r->drawMode = engine::SpriteRenderer::DrawMode::Sliced;
        r->size = {W, kJudgeLineThickness};
    }
    // A sliced overlay reaches a little past the line's ends, whatever the track's width.
    if (auto* r = judgeLineChild ? judgeLineChild->GetComponent<engine::SpriteRenderer>() : nullptr;
        r && r->drawMode == engine::SpriteRenderer::DrawMode::Sliced) {
        // The reach is counted twice, once for each end of the line.
        r->size.x = W + 2 * kJudgeGlowReach;
    }

    // The rigs: the perspective one over the track's centre, the flat one with the track at the
    // screen's left edge.
    if (m_CameraAnim1) {
        auto& t = m_CameraAnim1->transform();
        // Only x follows the track's width; height and distance stay as the layout set them.
        t.SetLocalPosition({W / 2, t.localPosition().y, t.localPosition().z});
    }
    if (m_CameraAnim2) {
        const auto& rt = runtime();
        // Half the screen's width, scaled to a height of 1080 and taken at 100 pixels per unit,
        // less a margin of 0.2. Both 1920 by 1080 and 1280 by 720 give 9.6 - 0.2 = 9.4, while 2400
        // by 1080 gives 11.8. The max keeps a zero height from dividing.
        const float x = (1080.0f / static_cast<float>(std::max(1, rt.ScreenHeight()))) *
                            static_cast<float>(rt.ScreenWidth()) * 0.5f * 0.01f -
                        0.2f;
        auto& t = m_CameraAnim2->transform();
        t.SetLocalPosition({x, t.localPosition().y, t.localPosition().z});
    }

    if (!m_Touch) {
        m_Zoom.SetScale(0);
        SwitchCameraFOV(CameraPosition::Default, kQuickCamera_s);
    }
    // At most one mask shows: the one on the spline without touch, the flat one with it.
    // OnShowMask keeps to the same rule.
    if (m_MaskObj) m_MaskObj->SetActive(!m_Touch && run->isShowBgMask);
    if (m_MaskOld) m_MaskOld->gameObject().SetActive(m_Touch && run->isShowBgMask);
    // Fills samples now, so they hold the curve before the first fixed step.
    if (m_SplineTrack) SampleSpline();
}

void GameScene3::Show() {
    if (!gameObject().IsDestroyed()) gameObject().SetActive(true);
}

void GameScene3::Hide() {
    // The zoom is written to the local config, where it outlasts this scene's object.
    LocalConfig::cameraScale = m_Zoom.Scale();
    if (!gameObject().IsDestroyed()) gameObject().SetActive(false);
}

void GameScene3::Destroy() {
    if (!gameObject().IsDestroyed()) runtime().Destroy(gameObject());
}

engine::Task GameScene3::LoadSkin(std::string skinName, std::string keyNumber) {
    // Without a texture cache there is nothing for SkinLoader to draw on, so the base class
    // handles the request.
    if (!m_Skins) return BaseScene::LoadSkin(std::move(skinName), std::move(keyNumber));
    return SkinLoader::Run(*this, *m_Skins, AppConst::SkinPath(), std::move(skinName), std::move(keyNumber),
                           m_Alive);
}

// --- Chip objects

void GameScene3::CreateChipGameObject(CChip& chip) {
    const EChannel channel = chip.Channel;
    // A second call for a chip already shown changes nothing, so a chip has at most one object.
    if (!ChipPool::HasPool(channel) || m_ObjPool.Find(chip)) return;
    engine::GameObject* object = m_ObjPool.Take(channel);
    const bool isLine = IsLine(channel);
    // A parked line still has the width it was made with, and Init may have changed the track's
    // width since, so the size is set again on reuse.
    if (object && isLine) {
        if (auto* r = object->GetComponent<engine::SpriteRenderer>())
            r->size = {m_BarLineWidth, kLineThickness};
    }
    if (!object) {
        if (!lineListRoot) return;
        engine::GameObject* original = nullptr;
        if (isLine) {
            original = line[channel == EChannel::BarLine ? 0 : 1];
            if (!original) return;
        } else {
            const int id = EnumConverter::GetNotePrefabID(channel);
            if (id < 0) {
                engine::Log::Warning("No note template for " + ChannelText(channel));
                return;
            }
            // No copy is made for a closed lane. The chip then has no object, and
            // MoveChipGameObject passes over it.
            if (!LaneIsOpen(EnumConverter::LaneFromChannel(channel))) return;
            original =
                static_cast<size_t>(id) < noteTemp.size() ? noteTemp[static_cast<size_t>(id)] : nullptr;
            // Reached when the id lies past the end of noteTemp or the layout lacks that template.
            if (!original) {
                engine::Log::Error(std::to_string(id) + "    " + ChannelText(channel));
                return;
            }
        }
        // Notes and lines share one parent, so a note's lane comes from its x position and not
        // from its parent.
        object = &runtime().Instantiate(*original, lineListRoot);
        object->SetActive(true);
        object->transform().SetLocalPosition(ChipPool::kNewPosition);
        if (isLine) {
            if (auto* r = object->GetComponent<engine::SpriteRenderer>()) {
                r->size = {m_BarLineWidth, kLineThickness};
            }
        }
    }
    // From here on the pool finds the object by its chip, which is how the move and destroy
    // methods reach it.
    m_ObjPool.Show(chip, *object);

    // The dynamics: a soft chip shows its "Piano" look instead of its own, a heavy one its accent.
    if (engine::GameObject* piano = object->Find("Piano")) {
        // Set both ways on every call, because a reused object may still carry the look of its
        // last chip.
        const bool soft = chip.SoftOrHeavy == kSoft;
        piano->SetActive(soft);
        if (auto* own = object->GetComponent<engine::SpriteRenderer>()) own->SetEnabled(!soft);
    }
    if (engine::GameObject* accent = object->Find("Accent")) {
        // The accent comes on top of the chip's own sprite, which stays visible.
        accent->SetActive(chip.SoftOrHeavy == kHeavy);
    }
}

void GameScene3::FaceCamera(engine::GameObject& object, const glm::vec3& up, const glm::quat* frame) {
    const glm::vec3 chip = object.transform().position();
    const glm::vec3 cam = m_Camera1 ? m_Camera1->transform().position() : glm::vec3(0);
    // The direction runs from the camera to the chip with x left out, so chips in all lanes tilt
    // alike and do not turn towards the middle. A chip at y 0, z 10 seen from y 7, z -5 gives {0,
    // -7, 15}.
    const glm::quat look = TrackMath::LookRotation({0, chip.y - cam.y, chip.z - cam.z}, up);
    // A given frame is applied after the look, which carries the tilt into the curve's own
    // orientation.
    object.transform().SetLocalRotation(frame ? *frame * look : look);
}

void GameScene3::PlaceOnSpline(CChip& chip, engine::GameObject& object, bool drum, float d) {
    const float length = m_Spline->Length();
    // Needs a spline with a length above zero, which MoveChipGameObject has checked.
    const engine::CurveSample s = m_Spline->GetSampleAtDistance(TrackMath::SplineDistance(d, m_Flip, length));
    if (drum) {
        const ELane lane = EnumConverter::LaneFromChannel(chip.Channel);
        const int l = static_cast<int>(lane);
        const float x = l >= 0 && l < 8 ? m_LanePosition[static_cast<size_t>(l)] : 0.0f;
        // The lane offset runs along the curve's own sideways direction, not along world x, so
        // lanes keep their spacing through bends. A channel without a lane falls on the middle.
        object.transform().SetLocalPosition(s.location + s.Sideways() * x);
    } else {
        object.transform().SetLocalPosition(s.location + glm::vec3(0, kLineHeight, 0));
    }
    if (m_Perspective) {
        const glm::vec3 e = engine::scene::ToEuler(s.Rotation());
        // The curve's turn about x is dropped, since FaceCamera supplies that tilt itself; keeping
        // it would tilt the chip twice.
        const glm::quat frame = engine::scene::Euler(0, e.y, e.z);
        FaceCamera(object, {0, 1, 0}, &frame);
    } else {
        object.transform().SetLocalRotation(kLying);
    }
}

void GameScene3::MoveChipGameObject(CChip& chip) {
    engine::GameObject* object = m_ObjPool.Find(chip);
    // Covers chips that never got an object and those whose object went back to the pool after a
    // hit.
    if (!object) return;
    const bool drum = IsDrumChannel(chip.Channel);
    if (!drum && !IsLine(chip.Channel)) return;
    const float d = chip.DistanceFromBar;
    if (m_SplineTrack && m_Spline) {
        if (m_Spline->Length() > 0) {
            PlaceOnSpline(chip, *object, drum, d);
            return;
        }
        if (!m_WarnedSpline) engine::Log::Warning("The track's spline has no length; chips run straight");
        // This runs for each moved chip, so the flag holds the log to a single warning. Control
        // then falls through to the straight track.
        m_WarnedSpline = true;
    }
    // m_Flip mirrors the track about the judge line: distance 5 stands at z = 5 with a flip of 1
    // and at z = -5 with -1.
    const float z = d * static_cast<float>(m_Flip);
    if (drum) {
        const int l = static_cast<int>(EnumConverter::LaneFromChannel(chip.Channel));
        const float x = l >= 0 && l < 8 ? m_LanePosition[static_cast<size_t>(l)] : 0.0f;
        object->transform().SetLocalPosition({x, 0, z});
    } else {
        object->transform().SetLocalPosition({0, kLineHeight, z});
    }
    if (m_Perspective) {
        FaceCamera(*object, {0, 0, 1}, nullptr);
    } else {
        object->transform().SetLocalRotation(kLying);
    }
}

void GameScene3::DestoryChipGameObject(CChip& chip) {
    if (!ChipPool::HasPool(chip.Channel)) return;
    // A chip already removed by OnHitEvent has no object left, so a later call for it does
    // nothing.
    if (engine::GameObject* object = m_ObjPool.Forget(chip)) m_ObjPool.Park(chip.Channel, *object);
}

void GameScene3::ResetAllChipsGameObjectPos() {
    // Chips keep their objects here; only the positions change, and the next MoveChipGameObject
    // puts each back on the track.
    for (const auto& [chip, object] : m_ObjPool.Shown())
        object->transform().SetLocalPosition(ChipPool::kParkedPosition);
}

void GameScene3::DestoryAllChipsGameObject() {
    // A hit group begun before the clearing must not carry its start time over to the hits that
    // follow.
    m_HitSpecialEvent.ResetFirstHitTime();
    m_ObjPool.ParkAll();
}

// --- Hits and effects

void GameScene3::OnHitEvent(EInputDevice /*type*/, HitEvent hit) {
    auto& screens = RunServices::Screens();
    // The overlay is updated before the lane is known, so hits on closed lanes and pads without a
    // lane count there too.
    screens.OverlayOnSetComboNum(hit.m_Combo);
    screens.OverlayOnSetScoreNum(hit.m_Score);
    screens.OverlayOnSetFeverScoreNum(hit.m_FeverScore, hit.m_IsFever);
    GameRun* run = Run();
    // The hit is only collected here; _FixedUpdate asks for the group's verdict against the same
    // playing time.
    m_HitSpecialEvent.Add(hit, run ? run->LastedTime_ms.load() : 0.0);

    ELane lane = ELane::Unknown;
    if (hit.m_Chip) {
        lane = EnumConverter::LaneFromChannel(hit.m_Chip->Channel);
    } else if (static_cast<int>(hit.m_Pad) >= 0 && static_cast<int>(hit.m_Pad) < kDrumPadCount) {
        lane = EnumConverter::LaneFromPad(hit.m_Pad);
    }
    // The drum answers each hit on an open lane. Judgement text and light need a judgement as
    // well, and the chip's effect needs a perfect one with a chip to look it up by.
    if (LaneIsOpen(lane)) {
        if (UILane* u = LaneEffects(lane)) {
            u->PlayHit();
            if (hit.m_Judge != Judge::None) {
                u->PlayJudge(hit.m_Judge);
                u->PlayHitLight();
                if (hit.m_Judge == Judge::Perfect && hit.m_Chip) PlayEffect(*hit.m_Chip);
            }
        }
    }
    // In reverse scroll a played chip stays where it is.
    if (hit.m_Chip && m_Flip == 1) DestoryChipGameObject(*hit.m_Chip);
}

void GameScene3::CreateEffects(const std::vector<CChip*>& fillIns) {
    if (m_EffectRoot) m_Effects.CreateEffects(runtime(), fillIns, *m_EffectRoot);
}

void GameScene3::PlayEffect(CChip& chip) { m_Effects.PlayEffect(chip); }

void GameScene3::PlayEffect(int id) { m_Effects.PlayEffect(id); }

// --- The fixed step

void GameScene3::SampleSpline() {
    const float length = m_Spline->Length();
    for (int i = 0; i < Step; ++i) {
        // Samples are spaced evenly from the start, and the last lies one step short of the end:
        // with a Step of 100 and a length of 50, sample 20 lies at 10 and the last at 49.5. The
        // inner max keeps the clamp's upper bound from falling below its lower one.
        const float d = std::clamp(static_cast<float>(i) / Step * length, 0.0f, std::max(0.0f, length));
        samples[static_cast<size_t>(i)] = m_Spline->GetSampleAtDistance(d);
    }
}

void GameScene3::CopySplineToMask() {
    auto* maskSpline = m_MaskObj ? m_MaskObj->GetComponent<engine::Spline>() : nullptr;
    // The version stands for the curve's state at the last copy, so an unchanged curve costs no
    // copying.
    if (!maskSpline || m_MaskVersion == m_Spline->Version()) return;
    m_MaskVersion = m_Spline->Version();
    for (size_t i = 0; i < m_Spline->NodeCount(); ++i) {
        // Nodes the mask already has are overwritten, and ones it lacks are added at the end.
        if (i < maskSpline->NodeCount()) {
            maskSpline->SetNode(i, m_Spline->Node(i));
        } else {
            maskSpline->AddNode(m_Spline->Node(i));
        }
    }
}

void GameScene3::_FixedUpdate() {
    if (GameRun* run = Run()) {
        // The verdict comes once the group is due. One verdict can bring both the line flash and
        // the big effect with the camera shake.
        if (const auto verdict = m_HitSpecialEvent.TakeIfDue(run->LastedTime_ms.load())) {
            if (verdict->kickAndTom) {
                for (SineLine* l : verticalLines) l->Flash();
            }
            if (verdict->Big()) {
                PlayEffect(FillInEffects::kBigHitGroup);
                if (m_CameraAnim1) {
                    // Stopped first so that a second big group restarts a shake still in progress.
                    m_CameraAnim1->Stop();
                    m_CameraAnim1->Play();
                }
            }
        }
    }
    if (m_SplineTrack && m_Spline) {
        // Sampling comes before the lines' step, because they draw themselves from these samples;
        // the other way round they would trail the curve by a step.
        SampleSpline();
        for (SineLine* l : verticalLines) l->_FixedUpdate(samples);
        if (m_SplineCtrl) m_SplineCtrl->_FixedUpdate();
        const glm::quat atJudge = m_Spline->GetSample(1).Rotation();
        // The judge line is a sprite, so it is first laid flat and then turned with the curve. The
        // lane and effect roots take the curve's rotation alone.
        if (judgeLine) judgeLine->transform().SetLocalRotation(atJudge * kLying);
        if (laneListRoot) laneListRoot->transform().SetLocalRotation(atJudge);
        if (m_EffectRoot) m_EffectRoot->transform().SetLocalRotation(atJudge);
        // Comes after the spline controller's step, so a change made there reaches the mask within
        // the same fixed step.
        CopySplineToMask();
    }
    if (m_Perspective && m_Camera1) {
        for (engine::GameObject* pad : m_Pads) {
            if (!pad || !pad->activeInHierarchy()) continue;
            const glm::vec3 p = pad->transform().position(), cam = m_Camera1->transform().position();
            // Sets the world rotation, since the lane root above the pads may just have been
            // turned with the curve. This has to follow that turn, or the pads would tip away from
            // the camera again.
            pad->transform().SetRotation(TrackMath::LookRotation({0, p.y - cam.y, p.z - cam.z}, {0, 0, 1}));
        }
    }
}

// --- Masks

void GameScene3::OnShowMask() {
    GameRun* run = Run();
    if (!run) return;
    const bool wasOn = run->isShowBgMask;
    // The setting is kept on the run, where Init reads it, so it holds when the scene is set up
    // again for the same run.
    run->isShowBgMask = !wasOn;
    if (m_MaskObj) m_MaskObj->SetActive(!wasOn && !m_Touch);
    if (m_MaskOld) m_MaskOld->gameObject().SetActive(!wasOn && m_Touch);
}
