// The screens' world in a test.
#include "support/ScreenWorld.h"

#include <algorithm>

#include "core/EventCenter.h"
#include "core/EventKey.h"
#include "core/Language.h"
#include "core/Loom.h"
#include "core/STInputEvent.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/RectTransform.h"
#include "engine/input/PointerInput.h"
#include "program/Scenes.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/framework/BaseUI.h"
#include "ui/framework/ScreenSound.h"
#include "ui/framework/TextureMgr.h"

namespace testsupport {

namespace {

// Sets up the shared state that screens rely on and feeds them input. That state is static, so it
// is reset both before a world is built and after it ends, and two worlds must not overlap. Key
// and Pad broadcast input events straight to the listeners, while ClickAt goes through the
// runtime's pointer and needs frames to take effect.
void ResetScreenState() {
    EventCenter::Clear();
    MessageBox::ResetState();
    TextureMgr::ClearAllTexture();
    BaseUI::m_EventLayer.clear();
}

}  // namespace

ScreenWorld::ScreenWorld(engine::Runtime& runtime) : m_Runtime(runtime) {
    // Has to come before RegisterEvents, since clearing the event centre later would drop the
    // listeners it adds.
    ResetScreenState();
    // The recorder captures this, which is why the destructor replaces it with nullptr.
    ui::ScreenSound::Install([this](std::string_view key) { m_Sounds.emplace_back(key); });
    runtime.CreateObject("Language").AddComponent<Language>();
    Loom::Initialize();
    m_Canvas = &program::CreateMainCanvas(runtime);
    BaseUI::RegisterEvents();
}

ScreenWorld::~ScreenWorld() {
    BaseUI::RemoveEvents();
    ui::ScreenSound::Install(nullptr);
    ResetScreenState();
}

void ScreenWorld::Key(int code, bool shift, bool control) {
    STInputEvent evt;
    evt.DeviceType = EInputDevice::Keyboard;
    evt.Type = 0x90;
    evt.Note = code;
    evt.Velocity = 127;
    evt.Shift = shift;
    evt.Control = control;
    EventCenter::Broadcast(EventKey::KeyboardEventUI, EInputDevice::Keyboard, 0, evt);
}

void ScreenWorld::Pad(EPad pad, int deviceID) {
    STInputEvent evt;
    evt.DeviceID = deviceID;
    evt.DeviceType = EInputDevice::MidiIn;
    evt.Type = 0x90;
    evt.Pad = pad;
    evt.Note = 38;
    evt.Velocity = 100;
    EventCenter::Broadcast(EventKey::PadEventUI, EInputDevice::MidiIn, deviceID, evt);
}

void ScreenWorld::Layout() {
    for (engine::Canvas* canvas : m_Runtime.Scene().Canvases()) canvas->Layout();
}

glm::vec2 ScreenWorld::CentreOf(const engine::GameObject& object) {
    // Layout runs first so that the corners reflect changes made since the last frame.
    Layout();
    const auto* rect = object.GetComponent<engine::RectTransform>();
    if (!rect) return {0, 0};
    glm::vec3 c[4];
    rect->GetWorldCorners(c);
    // Corners 0 and 2 lie opposite each other, so their mean is the centre: (100, 50) and (300,
    // 150) give (200, 100).
    return {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
}

void ScreenWorld::ClickAt(glm::vec2 screen, double dt) {
    // Without a test clock no frame is run here: press and release are only queued, and the caller
    // has to run the frames.
    auto* clock = m_Runtime.TestClock();
    m_Runtime.Pointer().PushMouseButton(0, true, screen);
    // Press and release get a frame each, so the screens see the button held before it goes up.
    if (clock) m_Runtime.Step(dt);
    m_Runtime.Pointer().PushMouseButton(0, false, screen);
    if (clock) m_Runtime.Step(dt);
}

std::vector<std::string> ScreenWorld::Stack() { return BaseUI::EventLayerNames(); }

int ScreenWorld::SoundCount(const std::string& key) const {
    return static_cast<int>(std::count(m_Sounds.begin(), m_Sounds.end(), key));
}

}  // namespace testsupport
