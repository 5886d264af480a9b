// Particle simulation.
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "engine/Runtime.h"
#include "engine/layout/LayoutFields.h"

namespace engine {

// Simulates particles in a preallocated pool where the first m_Count entries are alive and the
// rest are free slots. Play sizes the pool and resets the clock, the random generator and the
// burst position; Update then has Simulate emit new particles and age and move the living ones.
// Stop ends emission, but unless told to clear it lets living particles run out their time.
ParticleSystem::ParticleSystem() { blend = BlendMode::Additive; }

std::unique_ptr<Component> ParticleSystem::Clone() const {
    auto c = std::make_unique<ParticleSystem>(*this);
    // A clone starts stopped and empty even when the original is in the middle of playing.
    c->m_Count = 0;
    c->m_Playing = false;
    return c;
}

void ParticleSystem::ReadLayout(LayoutFields& fields) {
    ReadRendererFields(fields);
    // Keeps additive as the default for particles when the layout names no blend.
    if (!fields.Has("blend")) blend = BlendMode::Additive;
    ReadMaterial(fields, material);
    material.blend = blend;
    fields.Get("duration", duration);
    fields.Get("looping", looping);
    fields.Get("playOnAwake", playOnAwake);
    fields.Get("startLifetime", startLifetime);
    fields.Get("startSpeed", startSpeed);
    fields.Get("startSize", startSize);
    fields.Get("endSize", endSize);
    fields.Get("startColor", startColor);
    fields.Get("endColor", endColor);
    fields.Get("gravity", gravity);
    fields.Get("coneAngle", coneAngle);
    fields.Get("rateOverTime", rateOverTime);
    fields.Get("maxParticles", maxParticles);
    int s = static_cast<int>(seed);
    fields.Get("seed", s);
    seed = static_cast<uint32_t>(s);
    maxParticles = std::clamp(maxParticles, 0, 10000);
    if (const auto* b = fields.Raw("bursts"); b && b->is_array()) {
        for (const auto& e : *b) {
            if (e.is_array() && e.size() == 2 && e[0].is_number() && e[1].is_number_integer()) {
                // Entries of the wrong shape are skipped, and the count is held between 0 and
                // 10000.
                bursts.push_back({e[0].get<float>(), std::clamp(e[1].get<int>(), 0, 10000)});
            }
        }
        // Simulate walks the bursts with one forward index, which needs them in time order.
        std::sort(bursts.begin(), bursts.end(),
                  [](const Burst& a, const Burst& b) { return a.time < b.time; });
    }
}

void ParticleSystem::Awake() {
    m_Particles.resize(static_cast<size_t>(std::max(0, maxParticles)));
    if (playOnAwake) Play();
}

void ParticleSystem::Play() {
    // Sized again because maxParticles may have changed since Awake.
    m_Particles.resize(static_cast<size_t>(std::max(0, maxParticles)));
    // Seeding on each play makes the same time steps and settings give the same random draws.
    m_Random.seed(seed);
    m_Count = 0;
    m_Time = 0;
    m_EmitDebt = 0;
    m_NextBurst = 0;
    m_Playing = true;
}

void ParticleSystem::Stop(bool clear) {
    m_Playing = false;
    if (clear) m_Count = 0;
}

void ParticleSystem::Update() { Simulate(static_cast<float>(runtime().Loop().DeltaTime())); }

void ParticleSystem::Emit(int n) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The angle is measured from the axis to the cone's edge. The square root below spreads
    // directions outwards as over a disc instead of crowding them at the axis: with 30 degrees, a
    // draw of 0.25 gives 15.
    const float maxAngle = glm::radians(std::clamp(coneAngle, 0.0f, 180.0f));
    // When the pool is full, the rest of the request is dropped.
    for (int k = 0; k < n && m_Count < m_Particles.size(); ++k) {
        Particle& p = m_Particles[m_Count++];
        // A direction in the cone around local +z, in the object's frame.
        const float theta = maxAngle * std::sqrt(unit(m_Random));
        const float phi = 6.2831853f * unit(m_Random);
        const glm::vec3 local{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                              std::cos(theta)};
        // Kept in world space, so particles already out don't follow the object when it moves.
        p.position = transform().position();
        p.velocity = transform().TransformDirection(local) * startSpeed;
        p.age = 0;
        // The floor keeps age / lifetime from dividing by zero.
        p.lifetime = std::max(1e-3f, startLifetime);
        p.size = startSize;
        p.color = startColor;
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    if (m_Playing) {
        const float before = m_Time;
        m_Time += dt;
        while (m_NextBurst < bursts.size() && bursts[m_NextBurst].time <= m_Time) {
            if (bursts[m_NextBurst].time >= before || before == 0) Emit(bursts[m_NextBurst].count);
            ++m_NextBurst;
        }
        // Carries the fraction of a particle between steps. At a rate of 30 and steps of 0.016 the
        // debt grows by 0.48, so the third step emits one and keeps 0.44.
        m_EmitDebt += rateOverTime * dt;
        const int n = static_cast<int>(m_EmitDebt);
        m_EmitDebt -= static_cast<float>(n);
        Emit(n);
        if (m_Time >= duration) {
            if (looping) {
                m_Time = std::fmod(m_Time, std::max(duration, 1e-3f));
                m_NextBurst = 0;
            } else {
                m_Playing = false;
            }
        }
    }
    // Age, move, and drop the dead by moving the last one into their place.
    for (size_t i = 0; i < m_Count;) {
        Particle& p = m_Particles[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The index stays put, so the particle moved in is still handled in this step. Order
            // in the pool is not kept.
            p = m_Particles[--m_Count];
            continue;
        }
        // Velocity changes before position, so this step's move already includes its gravity.
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        // Below 1 here, since particles at or past their lifetime were dropped above.
        const float f = p.age / p.lifetime;
        p.size = startSize + (endSize - startSize) * f;
        p.color = {
            startColor.r + (endColor.r - startColor.r) * f, startColor.g + (endColor.g - startColor.g) * f,
            startColor.b + (endColor.b - startColor.b) * f, startColor.a + (endColor.a - startColor.a) * f};
        ++i;
    }
}

}  // namespace engine
