// The particle effects of a lane scene by id (1 the big hit-group effect, 100 the fever effect,
// other ids the fill-in effects "Effect/Effect" + two base-36 digits), and the song's fill-in chips
// by their tick position: a Perfect hit on a chip at the position of a fill-in plays its effect.
// Effects are copies of layout resources kept for the scene's life; a fill-in number without a
// resource simply has no effect.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class ParticleSystem;
class Animation;
class Runtime;
}  // namespace engine
namespace Kessaro {
class CChip;
}

class FillInEffects {
public:
    static constexpr int kBigHitGroup = 1;
    static constexpr int kFever = 100;

    // The resource of a fill-in number: "Effect/Effect" + Common::ToZZ(number).
    static std::string ResourceOf(int number);

    // A copy of the effect resource under `root` at local position 0 and scale 1, stored under
    // `id`; false (and nothing stored) when the resource does not exist. An id that has an effect
    // keeps it.
    bool Load(engine::Runtime& runtime, int id, const std::string& resource, engine::GameObject& root);
    bool Has(int id) const { return m_Effects.count(id) != 0; }
    // The song's fill-in chips: the first at each tick position is kept, and each number's effect
    // is loaded once. The chips must outlive this registry (they are the run's).
    void CreateEffects(engine::Runtime& runtime, const std::vector<Kessaro::CChip*>& fillIns,
                       engine::GameObject& root);
    // The effect of the fill-in at the chip's tick position; false when there is none.
    bool PlayEffect(const Kessaro::CChip& chip);
    bool PlayEffect(int id);
    // The fill-in chip kept at a tick position, or null.
    const Kessaro::CChip* FillInAt(int noteOnPos) const;
    // The copy of an effect's resource, or null.
    engine::GameObject* EffectObject(int id) const;

private:
    struct Effect {
        engine::GameObject* root = nullptr;
        std::vector<engine::ParticleSystem*> particles;
        std::vector<engine::Animation*> animations;
    };
    std::map<int, Effect> m_Effects;
    std::map<int, const Kessaro::CChip*> m_FiChip;
};
