// The skin loader's passes.
#include "scenes/skin/SkinLoader.h"

#include <stdexcept>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/io/PathResolver.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "game/BaseGameScene.h"
#include "scenes/skin/SkinTextureCache.h"

namespace {

// A template or pad the pass cannot set ends that pass.
engine::SpriteRenderer& RendererOf(engine::GameObject* object, const char* what) {
    // A null object and an object without a renderer end in the same exception, so callers can
    // pass a missing pad straight in.
    auto* r = object ? object->GetComponent<engine::SpriteRenderer>() : nullptr;
    if (!r) throw std::runtime_error(std::string(what) + " without a picture");
    return *r;
}

void SetSprite(engine::GameObject* object, const std::shared_ptr<const engine::Texture>& texture, bool sliced,
               const char* what) {
    RendererOf(object, what).sprite = SkinLoader::MakeSprite(texture, sliced);
}

}  // namespace

const char* SkinLoader::LaneName(ELane lane) {
    // Indexed by the numeric value of ELane, so the order must follow that enum. A value outside 0
    // to 7 gives an empty name.
    static const char* const kNames[] = {"LC", "HH", "SD", "BD", "HT", "LT", "FT", "CY"};
    const int l = static_cast<int>(lane);
    return l >= 0 && l < 8 ? kNames[l] : "";
}

std::optional<std::string> SkinLoader::PicturePath(const std::filesystem::path& skinRoot,
                                                   const std::string& skinName, const std::string& relative) {
    // Both parts are checked separately before they are joined, so neither the skin name nor the
    // picture name can climb out of its folder.
    if (!engine::IsSafeRelativePath(skinName) || !engine::IsSafeRelativePath(relative)) return std::nullopt;
    const auto path = engine::ResolveUnder(skinRoot, skinName + "/" + relative);
    if (!path) return std::nullopt;
    return path->string();
}

std::shared_ptr<const engine::Sprite> SkinLoader::MakeSprite(std::shared_ptr<const engine::Texture> texture,
                                                             bool judgeLineBorders) {
    auto sprite = std::make_shared<engine::Sprite>();
    // A null texture gives a sprite with an empty name and a rectangle of zero size.
    sprite->name = texture ? texture->name : std::string();
    sprite->rect = {0, 0, texture ? texture->width : 0, texture ? texture->height : 0};
    sprite->pivot = {0.5f, 0.5f};
    sprite->pixelsPerUnit = kPixelsPerUnit;
    // Only two opposite ends get a border, 9 pixels each; the other two stay at 0.
    if (judgeLineBorders) sprite->border = {kJudgeLineBorder, 0, kJudgeLineBorder, 0};
    // Moved last, because the name and the size above are still read from the texture.
    sprite->texture = std::move(texture);
    return sprite;
}

// The strings and the path are taken by value so that the coroutine's frame owns them across its
// waits. The scene and the cache are only references, so after each wait `alive` is checked before
// the scene is touched again. Each step first queues its pictures, waits for the cache and then
// sets the sprites.
engine::Task SkinLoader::Run(BaseGameScene& scene, SkinTextureCache& cache, std::filesystem::path skinRoot,
                             std::string skinName, std::string keyNumber, std::weak_ptr<const void> alive) {
    const auto path = [&](const std::string& relative) { return PicturePath(skinRoot, skinName, relative); };
    // A keyNumber of "6" gives the folders "6Key/" and "6Pad/".
    const std::string keys = keyNumber + "Key/", pads = keyNumber + "Pad/";
    std::vector<std::string> list;

    // Step 0: the note templates and their first children.
    for (engine::GameObject* t : scene.noteTemp) {
        if (!t) continue;
        if (auto p = path(keys + t->name() + ".png")) list.push_back(*p);
        if (t->childCount() > 0) {
            if (auto p = path(keys + t->name() + "Child.png")) list.push_back(*p);
        }
    }
    co_await cache.LoadTextureList(list);
    // The scene may have gone away during the wait. Its templates must not be read before this
    // check.
    if (alive.expired()) co_return;

    // Step 1.
    try {
        for (engine::GameObject* t : scene.noteTemp) {
            const std::string name = t ? t->name() : std::string();
            // The path is worked out again and the cache asked, because a listed picture may have
            // been missing or refused. In that case the template keeps its own sprite.
            if (auto p = path(keys + name + ".png"); p && cache.Contains(*p)) {
                SetSprite(t, cache.Find(*p), false, "a note template");
            }
            if (t && t->childCount() > 0) {
                if (auto p = path(keys + name + "Child.png"); p && cache.Contains(*p)) {
                    SetSprite(t->GetChild(0), cache.Find(*p), false, "a note template's child");
                }
            }
        }
    } catch (const std::exception& e) {
        // The failure ends this step only. Templates set before it keep their new sprites, and the
        // pads and the judge line are still tried.
        engine::Log::Warning(std::string("Skin ") + skinName + ": the note templates stop here: " + e.what());
    }
    // The list is reused, so the template paths must go before the pads are added.
    list.clear();
    for (ELane lane : scene.openLanes) {
        if (auto p = path(pads + LaneName(lane) + ".png")) list.push_back(*p);
    }
    co_await cache.LoadTextureList(list);
    if (alive.expired()) co_return;

    // Step 2.
    try {
        for (ELane lane : scene.openLanes) {
            const auto p = path(pads + LaneName(lane) + ".png");
            if (!p || !cache.Contains(*p)) continue;
            const auto l = static_cast<size_t>(static_cast<int>(lane));
            // A lane beyond the end of m_Pads is passed as null, which makes SetSprite throw and
            // ends the pads' step.
            SetSprite(l < scene.m_Pads.size() ? scene.m_Pads[l] : nullptr, cache.Find(*p), false, "a pad");
            // m_Pads_R may be empty, and is then skipped. Once it has entries, a lane missing from
            // it ends the step just as one missing from m_Pads does.
            if (!scene.m_Pads_R.empty()) {
                SetSprite(l < scene.m_Pads_R.size() ? scene.m_Pads_R[l] : nullptr, cache.Find(*p), false,
                          "a pad");
            }
        }
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("Skin ") + skinName + ": the pads stop here: " + e.what());
    }
    const auto judgeLine = path("JudgeLine.png");
    if (judgeLine) co_await cache.LoadTexture(*judgeLine);
    if (alive.expired()) co_return;

    // Step 3.
    if (judgeLine && cache.Contains(*judgeLine)) {
        // A judge line without a renderer ends this step without a log line, and the overlay is
        // still tried.
        try {
            SetSprite(scene.judgeLine, cache.Find(*judgeLine), true, "the judge line");
            if (scene.judgeLine_R)
                SetSprite(scene.judgeLine_R, cache.Find(*judgeLine), true, "the judge line");
        } catch (const std::exception&) {
        }
    }
    const auto judgeChild = path("JudgeLineChild.png");
    if (judgeChild) co_await cache.LoadTexture(*judgeChild);
    if (alive.expired()) co_return;

    // Step 4.
    if (judgeChild && cache.Contains(*judgeChild)) {
        try {
            SetSprite(scene.judgeLineChild, cache.Find(*judgeChild), false, "the judge line's overlay");
            // The second overlay is optional, while a missing first one throws before this is
            // reached.
            if (scene.judgeLineChild_R) {
                SetSprite(scene.judgeLineChild_R, cache.Find(*judgeChild), false, "the judge line's overlay");
            }
        } catch (const std::exception&) {
        }
    }
}
