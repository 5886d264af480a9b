// Clip curves and their reading from layout JSON.
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

namespace engine {

// Builds clips from JSON and samples their curves. FromJson turns property names into enum values,
// sorts each curve's keys by time and derives the clip's length; Evaluate depends on that order
// for its binary search. An unknown property or a bad key rejects the whole clip with a message in
// error, whereas a curve that is not an object, or has no key array, is merely skipped.
float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The end tests above leave a time strictly between the first and last key, so there is a key
    // after it and one before.
    const auto it = std::upper_bound(keys.begin(), keys.end(), time,
                                     [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    // On and off are not blended: the earlier key's value holds until the next key's time is
    // reached.
    if (property == AnimProperty::Active) return a.value;
    const float span = b.time - a.time;
    // For keys (0, 10) and (2, 20) at time 0.5, f is 0.25 and the result 12.5.
    const float f = span > 0 ? (time - a.time) / span : 1;
    return a.value + (b.value - a.value) * f;
}

namespace {

std::optional<AnimProperty> PropertyFromName(std::string_view n) {
    struct Entry {
        std::string_view name;
        AnimProperty p;
    };
    static constexpr Entry kNames[] = {
        {"localPosition.x", AnimProperty::PositionX},
        {"localPosition.y", AnimProperty::PositionY},
        {"localPosition.z", AnimProperty::PositionZ},
        {"localEulerAngles.x", AnimProperty::EulerX},
        {"localEulerAngles.y", AnimProperty::EulerY},
        {"localEulerAngles.z", AnimProperty::EulerZ},
        {"localScale.x", AnimProperty::ScaleX},
        {"localScale.y", AnimProperty::ScaleY},
        {"localScale.z", AnimProperty::ScaleZ},
        {"color.r", AnimProperty::ColorR},
        {"color.g", AnimProperty::ColorG},
        {"color.b", AnimProperty::ColorB},
        {"color.a", AnimProperty::ColorA},
        {"active", AnimProperty::Active},
    };
    for (const auto& e : kNames) {
        // The match is exact, including case.
        if (e.name == n) return e.p;
    }
    return std::nullopt;
}

}  // namespace

std::optional<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j, std::string& error) {
    if (!j.is_object()) {
        error = "a clip is not an object";
        return std::nullopt;
    }
    AnimationClip clip;
    clip.name = j.value("name", std::string());
    if (clip.name.empty()) {
        error = "a clip without a name";
        return std::nullopt;
    }
    const std::string wrap = j.value("wrap", std::string("once"));
    // An unrecognised wrap name is not an error; it plays once.
    clip.wrap = wrap == "loop"           ? WrapMode::Loop
                : wrap == "pingPong"     ? WrapMode::PingPong
                : wrap == "clampForever" ? WrapMode::ClampForever
                                         : WrapMode::Once;
    const auto curves = j.find("curves");
    if (curves != j.end() && curves->is_array()) {
        for (const auto& c : *curves) {
            AnimationCurve curve;
            if (!c.is_object()) continue;
            curve.path = c.value("path", std::string());
            const auto p = PropertyFromName(c.value("property", std::string()));
            if (!p) {
                error = "clip " + clip.name + ": unknown property " + c.value("property", std::string());
                return std::nullopt;
            }
            curve.property = *p;
            const auto keys = c.find("keys");
            if (keys == c.end() || !keys->is_array()) continue;
            for (const auto& k : *keys) {
                if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number()) {
                    error = "clip " + clip.name + ": a key is not [time, value]";
                    return std::nullopt;
                }
                curve.keys.push_back({k[0].get<float>(), k[1].get<float>()});
            }
            // Stable, so keys with equal times keep their file order and form a jump: the curve
            // runs up to the first one's value and goes on from the last one's.
            std::stable_sort(curve.keys.begin(), curve.keys.end(),
                             [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
            // Without a given length the clip lasts until the latest key of its curves.
            if (!curve.keys.empty()) clip.length = std::max(clip.length, curve.keys.back().time);
            clip.curves.push_back(std::move(curve));
        }
    }
    // A given length wins even when it is shorter than the keys; playback then wraps or stops
    // before reaching the later ones.
    clip.length = j.value("length", clip.length);
    // Negated so that NaN becomes 0 as well as a negative length.
    if (!(clip.length >= 0)) clip.length = 0;
    return clip;
}

}  // namespace engine
