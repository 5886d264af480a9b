// Frames from a producer.
#include "engine/gl/StreamTexture.h"

#include "engine/Log.h"
#include "engine/gl/GlDevice.h"

namespace engine {

// Brings frames into one GL texture along two paths. Submit checks a frame on the calling thread
// and parks it under m_Lock, a newer one replacing one not yet taken; Update takes it on the main
// thread, uploads it, then calls the producer if one is set.
StreamTexture::StreamTexture(std::shared_ptr<GlDevice> device, std::string name)
    : m_Texture(std::make_shared<GlTexture>(device, std::move(name))),
      m_MaxSide(device ? device->MaxTextureSize() : 0) {}

void StreamTexture::Submit(int width, int height, std::vector<uint8_t> rgba) {
    const bool fits = width > 0 && height > 0 &&
                      (m_MaxSide <= 0 || (width <= m_MaxSide && height <= m_MaxSide)) &&
                      rgba.size() >= static_cast<size_t>(width) * height * 4;
    if (!fits) return;
    std::lock_guard lock(m_Lock);
    m_W = width;
    m_H = height;
    m_Rgba = std::move(rgba);
    m_Pending = true;
}

void StreamTexture::Update() {
    int w = 0, h = 0;
    {
        std::lock_guard lock(m_Lock);
        if (m_Pending) {
            // Swapping keeps the lock short: the slow GL upload runs on m_Uploading after the lock
            // is released, so Submit need not wait for it.
            m_Uploading.swap(m_Rgba);
            w = m_W;
            h = m_H;
            m_Pending = false;
        }
    }
    if (w > 0) {
        if (w == m_Texture->Width() && h == m_Texture->Height()) {
            m_Texture->UpdateRegion(0, 0, w, h, m_Uploading.data());
        } else {
            m_Texture->Upload(w, h, m_Uploading.data());
        }
        ++m_Frames;
    }
    if (m_Producer) {
        try {
            if (m_Producer(*m_Texture)) ++m_Frames;
        } catch (const std::exception& e) {
            Log::Exception("texture producer " + m_Texture->Name() + ": " + e.what());
            // A producer that throws is dropped, so the error is logged once and not every frame.
            m_Producer = nullptr;
        }
    }
}

}  // namespace engine
