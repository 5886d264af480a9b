// Reading and decoding skin pictures.
#include "scenes/skin/SkinTextureCache.h"

#include <filesystem>

#include "core/Common.h"
#include "engine/Log.h"

// Fills the cache one file at a time: the loaders call Decode for a path and give up the rest of
// the frame when it reports work done. Find and Contains then answer from the map alone. A file
// that fails leaves no entry, so a later request tries it again.
bool SkinTextureCache::Decode(const std::string& path) {
    if (Contains(path)) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before the file is read, so an oversized one never reaches memory.
    if (ec || size > m_Limits.maxFileBytes) {
        engine::Log::Error("Skin picture refused, too large: " + path);
        // True means that the file was dealt with, not that it is cached; the loaders wait a frame
        // after a failure too.
        return true;
    }
    // Counts attempts, including files that then fail to read or decode.
    ++m_FilesRead;
    const auto bytes = Common::ReadAllBytes(path);
    if (!bytes) {
        engine::Log::Error("Skin picture could not be read: " + path);
        return true;
    }
    engine::Picture picture = engine::PictureDecoder::Decode(*bytes, m_Limits);
    if (!picture.ok()) {
        engine::Log::Error("Skin picture " + path + ": " + picture.error);
        return true;
    }
    auto texture = std::make_shared<engine::Texture>();
    texture->name = path;
    texture->width = picture.width;
    texture->height = picture.height;
    texture->pixels = std::make_shared<const std::vector<uint8_t>>(std::move(picture.rgba));
    m_Textures[path] = std::move(texture);
    return true;
}

// After each decode the task waits for the next frame, so that a frame decodes one picture at most.
engine::Task SkinTextureCache::LoadTexture(std::string path) {
    if (Decode(path)) co_await engine::NextFrame();
}

engine::Task SkinTextureCache::LoadTextureList(std::vector<std::string> paths) {
    for (const std::string& path : paths) {
        if (Decode(path)) co_await engine::NextFrame();
    }
}

std::shared_ptr<const engine::Texture> SkinTextureCache::Find(const std::string& path) const {
    const auto it = m_Textures.find(path);
    return it == m_Textures.end() ? nullptr : it->second;
}
