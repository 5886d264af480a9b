// The GL context's bookkeeping that outlives single objects: GL names whose owners died (on any
// thread) wait here until the main thread deletes them, and nothing is deleted once the context
// is gone. Every GL object of the renderer holds a weak reference to its device.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class GlDevice {
public:
    static std::shared_ptr<GlDevice> Create(int maxTextureSize);

    // Any thread: the texture is deleted at the next collection on the main thread.
    void ReleaseTexture(uint32_t name);
    // Main thread, context current.
    void Collect();

    int MaxTextureSize() const { return m_MaxTextureSize; }

private:
    explicit GlDevice(int maxTextureSize) : m_MaxTextureSize(maxTextureSize) {}

    int m_MaxTextureSize;
    std::mutex m_Lock;
    std::vector<uint32_t> m_DeadTextures;  // guarded by m_Lock
};

}  // namespace engine
