// Loading a skin onto a drum-lane scene: the pictures of a skin folder under the skin folder
// replace the scene's note templates (and each template's first child), the pads of the open lanes
// and the judge line with its overlay. Pictures come through the skin cache; a picture the cache
// does not hold leaves the layout's own in place, and a skin name that is no folder (the built-in
// look) changes nothing.
//   <skin>/<key>Key/<template>.png, <template>Child.png (templates with children only)
//   <skin>/<key>Pad/<lane>.png (open lanes only), <skin>/JudgeLine.png, <skin>/JudgeLineChild.png
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "charts/ELane.h"
#include "engine/Task.h"

class BaseGameScene;
class SkinTextureCache;
namespace engine {
struct Sprite;
struct Texture;
}  // namespace engine

class SkinLoader {
public:
    static constexpr float kPixelsPerUnit = 100;
    // The judge line's ends keep their size when it is stretched.
    static constexpr float kJudgeLineBorder = 9;

    // The five passes, each waiting for the cache. The task ends early when `alive` expires (the
    // scene went away); the cache must outlive the task.
    static engine::Task Run(BaseGameScene& scene, SkinTextureCache& cache, std::filesystem::path skinRoot,
                            std::string skinName, std::string keyNumber, std::weak_ptr<const void> alive);

    // The file of a skin's picture under the skin folder, matched case-insensitively; none for a
    // name or path that would leave it.
    static std::optional<std::string> PicturePath(const std::filesystem::path& skinRoot,
                                                  const std::string& skinName, const std::string& relative);
    // A sprite covering the whole texture, centred, 100 pixels per unit; with the judge line's
    // borders when sliced.
    static std::shared_ptr<const engine::Sprite> MakeSprite(std::shared_ptr<const engine::Texture> texture,
                                                            bool judgeLineBorders);
    static const char* LaneName(ELane lane);
};
