// A combo billboard in a 3D scene. In the perspective view it faces the perspective camera (from
// the camera's height and depth), stands at a fixed place and sways slowly about its own vertical
// axis; in the flat view it lines up with the flat camera and stands straight.
#pragma once

#include "engine/GameObject.h"

class ComboScript : public engine::Component {
public:
    static constexpr glm::vec3 kPerspectivePlace{950, 680, 0};

    void On3D(bool bPerspective);
    void FixedUpdate() override;

    engine::GameObject* m_Camera1 = nullptr;
    engine::GameObject* m_Camera2 = nullptr;
    float m_Speed = 0.05f;
    bool m_Perspective = false;
    float m_Angle = 0;
    int m_Dir = 1;
};
