// The renderer's textures by name. Picture files are decoded on a worker thread and uploaded on
// the main thread at the next Upload; until then the texture is Loading and draws nothing, and a
// picture that fails is a logged error and a Failed texture (an empty sprite). Textures drawn by
// code are added with their pixels; a texture a producer fills each frame is a StreamTexture.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/gl/GlTexture.h"
#include "engine/gl/PictureDecoder.h"

namespace engine {

class GlDevice;

class TextureStore {
public:
    TextureStore(std::shared_ptr<GlDevice> device, PictureLimits limits);
    ~TextureStore();
    TextureStore(const TextureStore&) = delete;
    TextureStore& operator=(const TextureStore&) = delete;

    // The texture of a picture file, shared by every caller that asks for the same path; the
    // file is read and decoded off the main thread.
    std::shared_ptr<GlTexture> Load(const std::filesystem::path& file);
    // A picture held in memory (a download, a generated picture), decoded off the main thread.
    std::shared_ptr<GlTexture> LoadBytes(const std::string& name, std::vector<uint8_t> bytes);
    // Main thread: RGBA8 pixels drawn by code, top row first, uploaded now. Replaces a texture
    // of the same name.
    std::shared_ptr<GlTexture> AddPixels(const std::string& name, int width, int height,
                                         const std::vector<uint8_t>& rgba,
                                         GlTexture::Filter filter = GlTexture::Filter::Linear);
    // The texture of that name, or nothing.
    std::shared_ptr<GlTexture> Find(const std::string& name) const;
    // Forgets the store's own references; holders keep theirs.
    void Remove(const std::string& name);
    void Clear();

    // Main thread, context current: uploads what the worker decoded.
    void Upload();
    // True when no picture waits for decoding or upload.
    bool Idle() const;
    // Blocks until the worker has decoded everything queued, then uploads (tests, screenshots).
    void Finish();

    // A plain white texture for untextured drawing.
    const std::shared_ptr<GlTexture>& White() const { return m_White; }
    const PictureLimits& Limits() const { return m_Limits; }
    const std::shared_ptr<GlDevice>& Device() const { return m_Device; }

private:
    struct Job {
        std::weak_ptr<GlTexture> texture;
        std::filesystem::path file;  // empty: bytes
        std::vector<uint8_t> bytes;
    };
    struct Done {
        std::weak_ptr<GlTexture> texture;
        Picture picture;
    };
    void Work();
    std::shared_ptr<GlTexture> Queue(const std::string& name, Job job);

    std::shared_ptr<GlDevice> m_Device;
    PictureLimits m_Limits;
    std::map<std::string, std::shared_ptr<GlTexture>> m_ByName;
    std::shared_ptr<GlTexture> m_White;

    mutable std::mutex m_Lock;
    std::condition_variable m_Wake, m_Drained;
    std::deque<Job> m_Jobs;    // guarded by m_Lock
    std::vector<Done> m_Done;  // guarded by m_Lock
    int m_Busy = 0;            // guarded by m_Lock
    bool m_Stop = false;       // guarded by m_Lock
    std::thread m_Worker;
};

}  // namespace engine
