// The animation player of an object: clips by name, the default clip, play (from the start),
// stop, the clip's time, and sampling. One clip plays at a time; it runs on the engine's real
// frame time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/GameObject.h"
#include "engine/anim/AnimationClip.h"

namespace engine {

class Animation : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Animation>(*this); }
    void ReadLayout(LayoutFields& fields) override;
    // A copy binds its curves to its own objects.
    void RemapReferences(const CloneMap& map) override;
    void Start() override;
    void Update() override;

    void AddClip(std::shared_ptr<const AnimationClip> clip);
    const AnimationClip* GetClip(std::string_view name) const;
    std::string defaultClip;
    bool playAutomatically = false;

    // Plays the default clip, or the named one, from its start. False when there is no such clip.
    bool Play();
    bool Play(std::string_view name);
    // Stops where it is; the objects keep the values last sampled.
    void Stop();
    void Stop(std::string_view name);
    // Back to the start of the playing clip, sampled there.
    void Rewind();
    bool isPlaying() const { return m_Playing != nullptr; }
    bool IsPlaying(std::string_view name) const;
    // Moves the named clip to `time` (it becomes the current one) and samples it there.
    void SetTime(std::string_view name, float time);
    float Time() const { return m_Time; }
    // Applies the current clip at the current time.
    void Sample();

private:
    struct Binding {
        GameObject* target;
        const AnimationCurve* curve;
    };
    void Bind(const AnimationClip& clip);
    float WrappedTime() const;

    std::vector<std::shared_ptr<const AnimationClip>> m_Clips;
    const AnimationClip* m_Current = nullptr;
    const AnimationClip* m_Playing = nullptr;
    std::vector<Binding> m_Bindings;
    float m_Time = 0;
};

}  // namespace engine
