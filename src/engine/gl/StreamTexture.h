// A texture that a producer fills every frame (the video layer, a camera preview): either pixels
// handed over from any thread, or a producer called on the main thread that draws into the GL
// texture itself. The texture keeps the last frame until a new one comes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/gl/GlTexture.h"

namespace engine {

class GlDevice;

class StreamTexture {
public:
    // Main thread, context current; returns false when it has no new frame.
    using Producer = std::function<bool(GlTexture& texture)>;

    StreamTexture(std::shared_ptr<GlDevice> device, std::string name);

    // Any thread: RGBA8 rows, top row first, shown from the next Update. A frame larger than the
    // GL limit or with too few bytes is dropped.
    void Submit(int width, int height, std::vector<uint8_t> rgba);
    // Main thread.
    void SetProducer(Producer producer) { m_Producer = std::move(producer); }
    // Main thread, once per frame before drawing: uploads the newest frame.
    void Update();

    const std::shared_ptr<GlTexture>& Texture() const { return m_Texture; }
    uint64_t FramesShown() const { return m_Frames; }

private:
    std::shared_ptr<GlTexture> m_Texture;
    int m_MaxSide;
    Producer m_Producer;
    std::mutex m_Lock;
    bool m_Pending = false;       // guarded by m_Lock
    int m_W = 0, m_H = 0;         // guarded by m_Lock
    std::vector<uint8_t> m_Rgba;  // guarded by m_Lock
    std::vector<uint8_t> m_Uploading;
    uint64_t m_Frames = 0;
};

}  // namespace engine
