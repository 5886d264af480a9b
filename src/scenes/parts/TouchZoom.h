// The hold-and-drag camera zoom of a touch run: a finger held still for more than a second and
// then dragged up or down moves the zoom between 0 (the default camera) and 1 (the close touch
// camera), 0.005 per screen pixel. Other fingers are ignored while one holds.
#pragma once

#include <glm/vec2.hpp>
#include <vector>

namespace engine {
struct Touch;
}

class TouchZoom {
public:
    static constexpr double kHoldTime_s = 1.0;
    static constexpr float kPerPixel = 0.005f;

    // One pass over this frame's touches at the unscaled time now_s; true when the camera is to
    // be set from Scale() now.
    bool Step(const std::vector<engine::Touch>& touches, double now_s);

    float Scale() const { return m_CameraScale; }
    // Clamped to 0..1.
    void SetScale(float scale);
    bool Holding() const { return m_HoldFinger >= 0; }

private:
    float m_CameraScale = 0;
    float m_OrigCameraScale = 0;
    glm::vec2 m_OrigHoldPos{0, 0};  // zero while no drag runs
    int m_HoldFinger = -1;
    double m_HoldTimer = 0;
    glm::vec2 m_FingerPos{0, 0};
};
