// Playing clips: binds each curve to its object once per play, then samples every frame.
#include "engine/anim/Animation.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/layout/LayoutFields.h"
#include "engine/render/IColorTarget.h"

namespace engine {

// Plays keyframed clips onto game objects. ReadLayout and AddClip fill the clip list, Play looks a
// clip up by name, and Bind resolves each curve's path to an object so that Sample can write
// values every frame without searching again. m_Current is the clip that is bound and sampled,
// while m_Playing is the one that lets Update advance the time; stopping clears only m_Playing.
// Bindings point into the curves of clips owned by m_Clips, so a bound clip has to stay in that
// list.
void Animation::ReadLayout(LayoutFields& fields) {
    if (const auto* clips = fields.Raw("clips"); clips && clips->is_array()) {
        for (const auto& c : *clips) {
            std::string error;
            if (auto clip = AnimationClip::FromJson(c, error)) {
                AddClip(std::make_shared<const AnimationClip>(std::move(*clip)));
            } else {
                fields.Problem("clips", error);
            }
        }
    }
    // Read after the clips, because AddClip fills an empty defaultClip with the first clip's name.
    fields.Get("defaultClip", defaultClip);
    fields.Get("playAutomatically", playAutomatically);
}

void Animation::RemapReferences(const CloneMap& /*map*/) {
    // The copied bindings still point at the original's objects. The clip pointer itself stays
    // valid, as both copies share the clips.
    if (m_Current) Bind(*m_Current);
}

void Animation::Start() {
    if (playAutomatically) Play();
}

void Animation::AddClip(std::shared_ptr<const AnimationClip> clip) {
    if (!clip) return;
    if (defaultClip.empty()) defaultClip = clip->name;
    m_Clips.push_back(std::move(clip));
}

const AnimationClip* Animation::GetClip(std::string_view name) const {
    // With duplicate names the clip added first wins.
    for (const auto& c : m_Clips) {
        if (c->name == name) return c.get();
    }
    return nullptr;
}

bool Animation::Play() { return Play(defaultClip); }

bool Animation::Play(std::string_view name) {
    const AnimationClip* clip = GetClip(name);
    if (!clip) return false;
    Bind(*clip);
    m_Playing = clip;
    m_Time = 0;
    Sample();
    return true;
}

void Animation::Stop() { m_Playing = nullptr; }

void Animation::Stop(std::string_view name) {
    if (m_Playing && m_Playing->name == name) m_Playing = nullptr;
}

// Goes by m_Current, so it also resets the pose of a clip that has been stopped.
void Animation::Rewind() {
    m_Time = 0;
    if (m_Current) Sample();
}

bool Animation::IsPlaying(std::string_view name) const { return m_Playing && m_Playing->name == name; }

void Animation::SetTime(std::string_view name, float time) {
    const AnimationClip* clip = GetClip(name);
    if (!clip) return;
    if (clip != m_Current) Bind(*clip);
    m_Time = std::max(0.0f, time);
    Sample();
}

void Animation::Bind(const AnimationClip& clip) {
    m_Current = &clip;
    m_Bindings.clear();
    for (const auto& curve : clip.curves) {
        GameObject* target = gameObject().Find(curve.path);
        // A curve whose path finds no object is left out and has no effect until the clip is bound
        // again.
        if (target) m_Bindings.push_back({target, &curve});
    }
}

float Animation::WrappedTime() const {
    const float len = m_Current ? m_Current->length : 0;
    // Also keeps fmod below from dividing by zero.
    if (len <= 0) return 0;
    switch (m_Current->wrap) {
        case WrapMode::Loop:
            return std::fmod(m_Time, len);
        case WrapMode::PingPong: {
            // With length 2, time 3 stays 3 in the 4-second round trip and maps to 4 - 3 = 1, on
            // the way back.
            const float t = std::fmod(m_Time, 2 * len);
            return t <= len ? t : 2 * len - t;
        }
        default:
            // Once and ClampForever both hold the last pose; they differ in Update, where only
            // Once ends the play.
            return std::min(m_Time, len);
    }
}

void Animation::Update() {
    if (!m_Playing) return;
    m_Time += static_cast<float>(runtime().Loop().DeltaTime());
    Sample();
    // Tested after sampling, so the final pose is applied before the clip ends.
    if (m_Current && m_Current->wrap == WrapMode::Once && m_Time >= m_Current->length) m_Playing = nullptr;
}

void Animation::Sample() {
    if (!m_Current) return;
    const float t = WrappedTime();
    for (const Binding& b : m_Bindings) {
        const float v = b.curve->Evaluate(t);
        Transform& tr = b.target->transform();
        const auto p = b.curve->property;
        switch (p) {
            case AnimProperty::PositionX:
            case AnimProperty::PositionY:
            case AnimProperty::PositionZ: {
                // Each curve drives one component, so the other two are read back and kept.
                glm::vec3 pos = tr.localPosition();
                // PositionY minus PositionX is 1, the index of y; the enumerators must stay
                // consecutive in x, y, z order. Euler and scale below rely on the same.
                pos[static_cast<int>(p) - static_cast<int>(AnimProperty::PositionX)] = v;
                tr.SetLocalPosition(pos);
                break;
            }
            case AnimProperty::EulerX:
            case AnimProperty::EulerY:
            case AnimProperty::EulerZ: {
                glm::vec3 e = tr.localEulerAngles();
                e[static_cast<int>(p) - static_cast<int>(AnimProperty::EulerX)] = v;
                tr.SetLocalEulerAngles(e);
                break;
            }
            case AnimProperty::ScaleX:
            case AnimProperty::ScaleY:
            case AnimProperty::ScaleZ: {
                glm::vec3 s = tr.localScale();
                s[static_cast<int>(p) - static_cast<int>(AnimProperty::ScaleX)] = v;
                tr.SetLocalScale(s);
                break;
            }
            case AnimProperty::ColorR:
            case AnimProperty::ColorG:
            case AnimProperty::ColorB:
            case AnimProperty::ColorA: {
                auto* target = b.target->GetComponent<IColorTarget>();
                if (!target) break;
                Color c = target->GetColor();
                // Must match the order ColorR, ColorG, ColorB, ColorA in the enum.
                float* parts[] = {&c.r, &c.g, &c.b, &c.a};
                *parts[static_cast<int>(p) - static_cast<int>(AnimProperty::ColorR)] = v;
                target->SetColor(c);
                break;
            }
            case AnimProperty::Active:
                b.target->SetActive(v >= 0.5f);
                break;
        }
    }
}

}  // namespace engine
