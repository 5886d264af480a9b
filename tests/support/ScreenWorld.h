// What the screens need of a running application, set up on a test's runtime: the language tables,
// the main-thread queue, the main canvas, the screen framework's input listeners and a recorder of
// the interface sounds. The screens' shared state (input stack, dialog queue, texture cache, bus)
// is put back when it goes. Input helpers raise what the input manager would raise.
#pragma once

#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "core/EPad.h"
#include "engine/Runtime.h"

namespace testsupport {

class ScreenWorld {
public:
    explicit ScreenWorld(engine::Runtime& runtime);
    ~ScreenWorld();
    ScreenWorld(const ScreenWorld&) = delete;
    ScreenWorld& operator=(const ScreenWorld&) = delete;

    engine::GameObject& MainCanvas() { return *m_Canvas; }

    // "KeyboardEventUI" as the input manager raises it for a key going down (main thread).
    static void Key(int code, bool shift = false, bool control = false);
    // "PadEventUI" as the input manager raises it for an accepted hit of a MIDI kit (any thread).
    static void Pad(EPad pad, int deviceID = 1);

    // Every layout placed as it will be drawn (the canvas lays itself out at the end of a frame).
    void Layout();
    // The centre of an object's rectangle in screen pixels, as laid out now.
    glm::vec2 CentreOf(const engine::GameObject& object);
    // A mouse press and release at a point (two frames).
    void ClickAt(glm::vec2 screen, double dt = 0.01);
    void Click(const engine::GameObject& object, double dt = 0.01) { ClickAt(CentreOf(object), dt); }

    // The input stack by panel name, top first.
    static std::vector<std::string> Stack();
    // The interface sounds played, in order.
    const std::vector<std::string>& Sounds() const { return m_Sounds; }
    int SoundCount(const std::string& key) const;

private:
    engine::Runtime& m_Runtime;
    engine::GameObject* m_Canvas = nullptr;
    std::vector<std::string> m_Sounds;
};

}  // namespace testsupport
