// Pictures from storage made into textures and kept. Skin pictures of the play scenes are decoded
// on the main thread, one a frame, and cached by path for the whole run; song previews are read
// and decoded off the main thread and handed to a callback as a sprite (scaled to 340 x 340 for the
// tiles, or kept full size and released as a group). Every picture is decoded within a pixel budget;
// one that cannot be read or decoded is skipped. Textures are shared: what a screen still shows
// stays valid after the cache lets go of it, and a holder that kept only a weak reference sees it
// empty and loads it again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Task.h"
#include "engine/gl/PictureDecoder.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

class TextureMgr : public engine::Component {
public:
    static constexpr int kPreviewSize = 340;
    using PreviewCallback = std::function<void(std::shared_ptr<const engine::Sprite>, bool)>;

    static TextureMgr* Instance() { return mInstance; }

    // Tasks the caller waits for (StartCoroutine on any component, or co_await).
    engine::Task LoadTexture(std::string path);
    engine::Task LoadTextureList(std::vector<std::string> texPath);
    // The callback runs on the main thread with the sprite; never when the file cannot be read
    // or decoded.
    static void LoadPreviewTexture(std::string imagePath, PreviewCallback callback, bool isScale);
    // A bilinear copy of targetWidth x targetHeight.
    static std::shared_ptr<engine::Texture> ScaleTexture(const engine::Texture& source, int targetWidth,
                                                         int targetHeight);
    static void ClearAllTexture();
    static void ClearPreviewSprite();

    // The picture in the bytes as a texture named `name`; null when it does not decode within the
    // budget.
    static std::shared_ptr<engine::Texture> DecodeTexture(const std::string& name,
                                                          std::span<const uint8_t> bytes);
    // A sprite over the whole texture, pivot at the centre.
    static std::shared_ptr<const engine::Sprite> MakeSprite(std::shared_ptr<const engine::Texture> texture);
    // How many pictures have been decoded so far (the cache's own counter; tests read it).
    static uint64_t DecodeCount() { return s_Decodes; }

    static inline std::map<std::string, std::shared_ptr<const engine::Texture>> m_Textures;
    static inline std::vector<std::shared_ptr<const engine::Sprite>> m_PreviewSprites;
    static inline std::vector<std::shared_ptr<const engine::Texture>> m_PreviewTextrues;
    // The budget of every picture decoded here.
    static inline engine::PictureLimits m_Limits;

    void Awake() override;
    void OnDestroy() override;

private:
    // Reads and decodes one skin picture into the cache; false when there was nothing to do.
    static bool CacheOne(const std::string& path);

    static inline TextureMgr* mInstance = nullptr;
    static inline std::atomic<uint64_t> s_Decodes{0};
};
