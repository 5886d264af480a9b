// A GL texture with shared ownership: sprites, the texture cache and the renderer hold it, and
// the last holder to let go hands the GL name back to the device (from any thread). A texture
// can be waiting for its picture (decoding off the main thread), ready, or failed (it then draws
// nothing).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class GlDevice;

class GlTexture {
public:
    enum class State { Loading, Ready, Failed };
    enum class Filter { Linear, Nearest };

    GlTexture(std::weak_ptr<GlDevice> device, std::string name);
    ~GlTexture();
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;

    // Main thread: uploads RGBA8 rows, top row first (GL row 0 holds the picture's top). The
    // caller has checked the size against the device's limit.
    void Upload(int width, int height, const void* rgba, Filter filter = Filter::Linear);
    // Main thread: a part of an uploaded texture.
    void UpdateRegion(int x, int y, int width, int height, const void* rgba);
    void MarkFailed() { m_State = State::Failed; }
    // Main thread: gives the GL storage back to the device; the texture draws nothing (Loading)
    // until the next Upload.
    void Release();

    const std::string& Name() const { return m_Name; }
    uint32_t GlName() const { return m_Gl; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    State GetState() const { return m_State.load(); }
    bool Ready() const { return m_State.load() == State::Ready; }

private:
    std::weak_ptr<GlDevice> m_Device;
    std::string m_Name;
    uint32_t m_Gl = 0;
    int m_Width = 0, m_Height = 0;
    std::atomic<State> m_State{State::Loading};
};

}  // namespace engine
