// Where the canvas lane scenes stand and how their round buttons are hit: a scene's layout hangs
// under the canvas tagged "MainCanvas" as its first child (every screen draws over it), and screen
// pixels become canvas units (the canvas is 1080 units high).
#pragma once

#include <glm/vec2.hpp>
#include <memory>

namespace engine {
class GameObject;
class Runtime;
}  // namespace engine

class CanvasPlacement {
public:
    CanvasPlacement() = delete;

    static constexpr float kCanvasHeight = 1080;

    // Moves the layout under the main canvas, stretched over it, anchored at 0, scale 1, first
    // child; false (nothing moved) when there is no main canvas.
    static bool HangFirstOnMainCanvas(engine::GameObject& layout);
    // A reference to the layout that turns null when the layout is destroyed: the canvas may go
    // before the scene's own object, or after it.
    static std::shared_ptr<engine::GameObject*> Track(engine::GameObject& layout);
    // Canvas units per screen pixel; a screen without height counts as 1080 pixels high.
    static float UnitsPerPixel(const engine::Runtime& runtime);
    // A round button of that diameter whose centre is `centre` is hit by a point strictly inside.
    static bool InCircle(const glm::vec2& point, const glm::vec2& centre, float diameter);
};
