// GL texture objects.
#include "engine/gl/GlTexture.h"

#include <epoxy/gl.h>

#include "engine/gl/GlDevice.h"

namespace engine {

GlTexture::GlTexture(std::weak_ptr<GlDevice> device, std::string name)
    : m_Device(std::move(device)), m_Name(std::move(name)) {}

GlTexture::~GlTexture() {
    // The weak pointer lets a texture outlive its device: once the device is gone, nothing is
    // handed back.
    if (auto d = m_Device.lock()) d->ReleaseTexture(m_Gl);
}

void GlTexture::Upload(int width, int height, const void* rgba, Filter filter) {
    if (width <= 0 || height <= 0) {
        m_State = State::Failed;
        return;
    }
    // A repeated Upload keeps the same GL name and replaces its storage, so copies of the name
    // stay usable.
    if (m_Gl == 0) glGenTextures(1, &m_Gl);
    glBindTexture(GL_TEXTURE_2D, m_Gl);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const GLint f = filter == Filter::Linear ? GL_LINEAR : GL_NEAREST;
    // Only level 0 is uploaded; GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    // Repeat lets a material's offset scroll a track or a band texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    m_Width = width;
    m_Height = height;
    m_State = State::Ready;
}

void GlTexture::Release() {
    if (auto d = m_Device.lock()) d->ReleaseTexture(m_Gl);
    // Zero makes the next Upload create a fresh name and keeps the destructor from returning the
    // old one twice.
    m_Gl = 0;
    m_Width = m_Height = 0;
    m_State = State::Loading;
}

void GlTexture::UpdateRegion(int x, int y, int width, int height, const void* rgba) {
    // A region that sticks out is dropped whole, not clipped: width 4 at x 1021 of a 1024 texture
    // would end at 1025.
    if (m_Gl == 0 || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > m_Width ||
        y + height > m_Height) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, m_Gl);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

}  // namespace engine
