// Decoding, caching, scaling and releasing pictures.
#include "ui/framework/TextureMgr.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/Common.h"
#include "core/Loom.h"
#include "engine/Log.h"

namespace {

// One channel of the source at a point in its pixel grid (rows counted from the bottom, as the
// sampling coordinates are), held at the edges.
float Sample(const std::vector<uint8_t>& px, int w, int h, float x, float yUp, int channel) {
    // Clamping comes before the floor, so x0 and y0 lie inside the grid. A position half a pixel
    // outside, such as x = -0.5 in the first column, reads the edge pixel itself.
    x = std::clamp(x, 0.0f, static_cast<float>(w - 1));
    yUp = std::clamp(yUp, 0.0f, static_cast<float>(h - 1));
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(yUp));
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float fx = x - static_cast<float>(x0), fy = yUp - static_cast<float>(y0);
    auto at = [&](int xi, int yi) {
        // yi counts from the bottom while the bytes start with the top row, so with h = 4 the row
        // yi = 0 is read from stored row 3.
        const size_t row = static_cast<size_t>(h - 1 - yi);  // stored top row first
        return static_cast<float>(px[(row * static_cast<size_t>(w) + static_cast<size_t>(xi)) * 4 + channel]);
    };
    const float bottom = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float top = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return bottom + (top - bottom) * fy;
}

}  // namespace

void TextureMgr::Awake() { mInstance = this; }

// The pointer is cleared only by the component it names, so destroying an older one after a newer
// one has woken leaves the newer one reachable.
void TextureMgr::OnDestroy() {
    if (mInstance == this) mInstance = nullptr;
}

std::shared_ptr<engine::Texture> TextureMgr::DecodeTexture(const std::string& name,
                                                           std::span<const uint8_t> bytes) {
    // Counted before the decode, so pictures that fail count too. The counter is atomic because
    // previews come here from a worker while skin pictures come here on the main thread.
    ++s_Decodes;
    engine::Picture picture = engine::PictureDecoder::Decode(bytes, m_Limits);
    if (!picture.ok()) {
        engine::Log::Warning("picture not decoded: " + name +
                             (picture.error.empty() ? "" : ": " + picture.error));
        return nullptr;
    }
    auto texture = std::make_shared<engine::Texture>();
    texture->name = name;
    texture->width = picture.width;
    texture->height = picture.height;
    texture->pixels = std::make_shared<const std::vector<uint8_t>>(std::move(picture.rgba));
    return texture;
}

std::shared_ptr<const engine::Sprite> TextureMgr::MakeSprite(std::shared_ptr<const engine::Texture> texture) {
    if (!texture) return nullptr;
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = texture->name;
    sprite->rect = {0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height)};
    sprite->pivot = {0.5f, 0.5f};
    // The pointer is moved last: the name and size above are still read through it.
    sprite->texture = std::move(texture);
    return sprite;
}

// True means that the file was read, even when its decoding failed, since the callers use the
// result to decide whether to give the frame away. A failed picture is not stored, so the next
// request for its path tries again.
bool TextureMgr::CacheOne(const std::string& path) {
    if (m_Textures.count(path)) return false;
    // With an error code the check reports a missing or unreachable path as false and does not
    // throw.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto bytes = Common::ReadAllBytes(path);
    if (!bytes) return false;
    if (auto texture = DecodeTexture(path, *bytes)) m_Textures[path] = std::move(texture);
    return true;
}

// The path is taken by value because the coroutine can outlive the caller's string. When CacheOne
// had nothing to do, the task ends without waiting for a frame.
engine::Task TextureMgr::LoadTexture(std::string path) {
    if (!CacheOne(path)) co_return;
    co_await engine::EndOfFrame();
}

engine::Task TextureMgr::LoadTextureList(std::vector<std::string> texPath) {
    // One decode a frame, so that a skin never stalls the frame; cached or missing pictures cost none.
    for (const std::string& path : texPath) {
        if (CacheOne(path)) co_await engine::EndOfFrame();
    }
}

// Reading, decoding and scaling run on a worker; the sprite, the preview lists and the callback
// are left to the queued main-thread step, so the lists need no lock here.
void TextureMgr::LoadPreviewTexture(std::string imagePath, PreviewCallback callback, bool isScale) {
    Loom::RunAsync([imagePath = std::move(imagePath), callback = std::move(callback), isScale]() mutable {
        const auto bytes = Common::ReadAllBytes(imagePath);
        if (!bytes) return;  // no callback: the caller's picture stays as it was
        std::shared_ptr<const engine::Texture> texture = DecodeTexture(imagePath, *bytes);
        if (!texture) return;
        // Tiles keep a small copy only; the full picture is dropped here.
        if (isScale) texture = ScaleTexture(*texture, kPreviewSize, kPreviewSize);
        if (!texture) return;
        Loom::QueueOnMainThread([texture, callback = std::move(callback), isScale] {
            auto sprite = MakeSprite(texture);
            // A full-size preview is held by the two lists until ClearPreviewSprite. A scaled one
            // is not listed and lives as long as the callback's receiver keeps it.
            if (!isScale) {
                m_PreviewSprites.push_back(sprite);
                m_PreviewTextrues.push_back(texture);
            }
            if (callback) callback(sprite, true);
        });
    });
}

std::shared_ptr<engine::Texture> TextureMgr::ScaleTexture(const engine::Texture& source, int targetWidth,
                                                          int targetHeight) {
    const int w = source.width, h = source.height;
    // Sample indexes the pixels without a bounds check, so the buffer must hold exactly w * h * 4
    // bytes. The sizes are widened before multiplying to keep the product out of int range limits.
    if (targetWidth <= 0 || targetHeight <= 0 || w <= 0 || h <= 0 || !source.pixels ||
        source.pixels->size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        return nullptr;
    }
    const auto& src = *source.pixels;
    std::vector<uint8_t> out(static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight) * 4);
    for (int y = 0; y < targetHeight; ++y) {
        // Rows from the bottom, as the sampling coordinates count them: 0 and 1 are the edges.
        const float v = static_cast<float>(y) / static_cast<float>(targetHeight);
        // Half a pixel is taken off to land between source rows. From 680 rows to 340, y = 1 gives
        // 2 - 0.5 = 1.5, an even mix of rows 1 and 2; y = 0 gives -0.5, which Sample holds at row
        // 0.
        const float sy = v * static_cast<float>(h) - 0.5f;
        // The output is stored top row first as well, so y = 0, the bottom, is written to the last
        // row.
        const size_t row = static_cast<size_t>(targetHeight - 1 - y);
        for (int x = 0; x < targetWidth; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(targetWidth);
            const float sx = u * static_cast<float>(w) - 0.5f;
            for (int c = 0; c < 4; ++c) {
                const float value = Sample(src, w, h, sx, sy, c);
                out[(row * static_cast<size_t>(targetWidth) + static_cast<size_t>(x)) * 4 + c] =
                    static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            }
        }
    }
    auto texture = std::make_shared<engine::Texture>();
    // The size becomes part of the name: "a.png" scaled to 340 x 340 is called "a.png#340x340".
    texture->name = source.name + "#" + std::to_string(targetWidth) + "x" + std::to_string(targetHeight);
    texture->width = targetWidth;
    texture->height = targetHeight;
    texture->pixels = std::make_shared<const std::vector<uint8_t>>(std::move(out));
    return texture;
}

void TextureMgr::ClearPreviewSprite() {
    m_PreviewSprites.clear();
    m_PreviewTextrues.clear();
}

// Drops the skin cache and the full-size previews together; the decode counter runs on.
void TextureMgr::ClearAllTexture() {
    m_Textures.clear();
    ClearPreviewSprite();
}
