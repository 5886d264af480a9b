// Particle effects: bursts and a rate, lifetime, speed in a cone, size and colour from start to
// end of life, gravity; simulated on the engine's frame time from a seeded generator, so a run
// on a fake clock is the same every time. Storage is fixed at `maxParticles`.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <random>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace engine {

class ParticleSystem : public Renderer {
public:
    struct Particle {
        glm::vec3 position{0};
        glm::vec3 velocity{0};
        float age = 0;
        float lifetime = 1;
        float size = 1;
        Color color{1, 1, 1, 1};
    };
    struct Burst {
        float time = 0;
        int count = 0;
    };

    ParticleSystem();
    std::unique_ptr<Component> Clone() const override;
    void ReadLayout(LayoutFields& fields) override;
    void Awake() override;
    void Update() override;

    float duration = 1;
    bool looping = false;
    bool playOnAwake = false;
    float startLifetime = 1;
    float startSpeed = 5;
    float startSize = 1, endSize = 1;
    Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 0};
    glm::vec3 gravity{0, 0, 0};
    float coneAngle = 25;  // degrees around the object's forward
    float rateOverTime = 0;
    std::vector<Burst> bursts;
    int maxParticles = 100;
    uint32_t seed = 1;
    Material material;

    // From the start, with the generator reseeded.
    void Play();
    // No new particles; those alive finish their lives. With clear, they go at once.
    void Stop(bool clear = false);
    void Clear() { m_Count = 0; }
    bool isPlaying() const { return m_Playing; }
    bool IsAlive() const { return m_Playing || m_Count > 0; }
    void Simulate(float dt);

    size_t particleCount() const { return m_Count; }
    const Particle& GetParticle(size_t i) const { return m_Particles[i]; }

    DrawKind Kind() const override { return DrawKind::Particles; }
    bool HasContent() const override { return m_Count > 0; }

private:
    void Emit(int n);

    std::vector<Particle> m_Particles;
    size_t m_Count = 0;
    std::mt19937 m_Random;
    float m_Time = 0;
    float m_EmitDebt = 0;
    size_t m_NextBurst = 0;
    bool m_Playing = false;
};

}  // namespace engine
