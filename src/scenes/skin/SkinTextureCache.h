// The skin pictures of the lane scenes, by the full path of their file: a file is read and decoded
// on the main thread, one picture per frame, only when it exists and is not cached yet, and the
// picture stays for the program's life (a second run with the same skin reads no file). Pictures
// come from outside, so they go through the picture limits (file size, decoded size, pixel
// budget); a file that does not decode is logged and leaves no entry.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Task.h"
#include "engine/gl/PictureDecoder.h"
#include "engine/render/Texture.h"

class SkinTextureCache {
public:
    explicit SkinTextureCache(engine::PictureLimits limits = {}) : m_Limits(limits) {}

    // Caches one picture; ends at once when it is cached or missing, else in the frame after the
    // one it was decoded in. The cache must outlive the task.
    engine::Task LoadTexture(std::string path);
    // The same for each path in order, a frame per decoded picture.
    engine::Task LoadTextureList(std::vector<std::string> paths);
    // The picture of a path, or null.
    std::shared_ptr<const engine::Texture> Find(const std::string& path) const;
    bool Contains(const std::string& path) const { return m_Textures.count(path) != 0; }
    // Files read so far.
    int FilesRead() const { return m_FilesRead; }
    void Clear() { m_Textures.clear(); }

private:
    // Decodes one file into the cache; false when there was nothing to do (cached or missing).
    bool Decode(const std::string& path);

    engine::PictureLimits m_Limits;
    std::map<std::string, std::shared_ptr<const engine::Texture>> m_Textures;
    int m_FilesRead = 0;
};
