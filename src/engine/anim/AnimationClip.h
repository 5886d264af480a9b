// A keyframed clip: curves of local position, Euler rotation, scale, colour and the active flag
// of the clip's object or of children by path, sampled linearly (the active flag steps).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class AnimProperty {
    PositionX,
    PositionY,
    PositionZ,
    EulerX,
    EulerY,
    EulerZ,
    ScaleX,
    ScaleY,
    ScaleZ,
    ColorR,
    ColorG,
    ColorB,
    ColorA,
    Active,
};

enum class WrapMode { Once, Loop, PingPong, ClampForever };

struct Keyframe {
    float time = 0;
    float value = 0;
};

struct AnimationCurve {
    std::string path;  // child path from the animated object; "" is the object itself
    AnimProperty property = AnimProperty::PositionX;
    std::vector<Keyframe> keys;  // by time
    float Evaluate(float time) const;
};

struct AnimationClip {
    std::string name;
    float length = 0;
    WrapMode wrap = WrapMode::Once;
    std::vector<AnimationCurve> curves;

    // {"name", "length", "wrap": "once|loop|pingPong|clampForever", "curves": [{"path",
    // "property": "localPosition.y", "keys": [[t, v], ...]}]}; nothing when malformed.
    static std::optional<AnimationClip> FromJson(const nlohmann::json& j, std::string& error);
};

}  // namespace engine
