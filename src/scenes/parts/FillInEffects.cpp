// Loading and playing the effects.
#include "scenes/parts/FillInEffects.h"

#include <filesystem>

#include "charts/CChip.h"
#include "core/Common.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/layout/LayoutLibrary.h"
#include "engine/render/ParticleSystem.h"

// Keeps two maps: effect id to a loaded layout copy with its particle systems and animations, and
// tick position to fill-in chip. CreateEffects fills both, and Load adds a single effect. Playing
// for a chip goes from its tick to the kept fill-in, from there to that fill-in's number, and then
// to the effect.
std::string FillInEffects::ResourceOf(int number) { return "Effect/Effect" + Common::ToZZ(number); }

bool FillInEffects::Load(engine::Runtime& runtime, int id, const std::string& resource,
                         engine::GameObject& root) {
    if (Has(id)) return true;
    // A fill-in without its resource is not worth a message: check before the library logs one.
    std::error_code ec;
    // The error_code form reports a file system failure as false instead of throwing, so an
    // unreadable path also just means no effect.
    if (!std::filesystem::is_regular_file(runtime.DataFolder() / (resource + ".json"), ec)) return false;
    engine::GameObject* copy = runtime.Layouts().Instantiate(resource, &root);
    if (!copy) return false;
    copy->transform().SetLocalPosition({0, 0, 0});
    copy->transform().SetLocalScale({1, 1, 1});
    Effect effect;
    effect.root = copy;
    // Both lists are gathered once, so components added under the copy later are not played.
    copy->GetComponentsInChildren(effect.particles, true);
    copy->GetComponentsInChildren(effect.animations, true);
    m_Effects.emplace(id, std::move(effect));
    return true;
}

void FillInEffects::CreateEffects(engine::Runtime& runtime, const std::vector<Kessaro::CChip*>& fillIns,
                                  engine::GameObject& root) {
    for (const Kessaro::CChip* chip : fillIns) {
        if (!chip) continue;
        m_FiChip.emplace(chip->noteOnPos, chip);  // the first at a position stays
        // This also runs for a later chip at a taken position. A number whose load failed has no
        // entry and is tried again at its next chip.
        if (!Has(chip->Number)) Load(runtime, chip->Number, ResourceOf(chip->Number), root);
    }
}

bool FillInEffects::PlayEffect(const Kessaro::CChip& chip) {
    const auto it = m_FiChip.find(chip.noteOnPos);
    // The number played is the fill-in's, not that of the chip passed in.
    return it != m_FiChip.end() && PlayEffect(it->second->Number);
}

bool FillInEffects::PlayEffect(int id) {
    const auto it = m_Effects.find(id);
    if (it == m_Effects.end() || it->second.root->IsDestroyed()) return false;
    Effect& e = it->second;
    for (auto* p : e.particles) p->Play();
    for (auto* a : e.animations) a->Play();
    return true;
}

const Kessaro::CChip* FillInEffects::FillInAt(int noteOnPos) const {
    const auto it = m_FiChip.find(noteOnPos);
    return it == m_FiChip.end() ? nullptr : it->second;
}

engine::GameObject* FillInEffects::EffectObject(int id) const {
    const auto it = m_Effects.find(id);
    return it == m_Effects.end() ? nullptr : it->second.root;
}
