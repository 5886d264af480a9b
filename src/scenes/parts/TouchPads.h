// The touch road of the 3D lane scenes: each touch that began this frame is cast as a ray through
// the scene's camera, and the lane and collider it meets name the pad (TouchPadMap) that is played
// on the run's game logic.
#pragma once

#include <string_view>

namespace engine {
class Camera;
class Runtime;
}  // namespace engine
class GameRun;

class TouchPads {
public:
    TouchPads() = delete;

    // Every touch of this frame that meets a lane's collider through `camera`, sent as its pad.
    static void SendTouches(engine::Runtime& rt, const engine::Camera& camera, GameRun& run);
    // A touch on `lane`'s collider `fore`: a keyboard hit of device 0 at full velocity, as touch
    // pads bypass the input manager.
    static void Send(GameRun& run, std::string_view lane, std::string_view fore);
};
