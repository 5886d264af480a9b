// Deferred deletion of GL names.
#include "engine/gl/GlDevice.h"

#include <epoxy/gl.h>

namespace engine {

std::shared_ptr<GlDevice> GlDevice::Create(int maxTextureSize) {
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<GlDevice>(new GlDevice(maxTextureSize));
}

void GlDevice::ReleaseTexture(uint32_t name) {
    if (name == 0) return;
    std::lock_guard lock(m_Lock);
    m_DeadTextures.push_back(name);
}

void GlDevice::Collect() {
    std::vector<uint32_t> dead;
    {
        std::lock_guard lock(m_Lock);
        // The swap keeps the lock short: threads releasing textures do not wait for the GL call
        // below.
        dead.swap(m_DeadTextures);
    }
    if (!dead.empty()) glDeleteTextures(static_cast<GLsizei>(dead.size()), dead.data());
}

}  // namespace engine
