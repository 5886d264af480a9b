// The GL renderer: draws the frame's draw list to the current framebuffer in the frame's order
// (the background picture or video layer, the scene's cameras by depth, the canvases), turning
// each item into triangles for the batch: sprites simple or nine-sliced, meshes, camera-facing
// lines, strips bent along splines, particle quads, canvas images (simple, sliced, filled, raw)
// and canvas texts through the glyph atlas. Items of one texture, blend mode and clip share a
// draw call. Outside sizes are capped before they reach GL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Color.h"
#include "engine/gl/FontFace.h"
#include "engine/gl/GlBatch.h"
#include "engine/gl/GlyphAtlas.h"
#include "engine/gl/TextureStore.h"
#include "engine/render/IRenderer.h"
#include "engine/text/TextLayout.h"

namespace engine {

class GlDevice;
class StreamTexture;
struct Sprite;
struct Texture;

class GlRenderer : public IRenderer {
public:
    // Shapes past these are not drawn (and logged once).
    static constexpr size_t kMaxLinePoints = 8192;
    static constexpr size_t kMaxGlyphsPerText = 20000;

    struct FrameStats {
        uint64_t drawCalls = 0;
        uint64_t vertices = 0;
        uint64_t items = 0;
        double submitMs = 0;  // CPU time of Render
    };

    struct Options {
        // Textures named in layouts ("UI/Common/frame") are files under this folder, with or
        // without an extension (.png, .jpg).
        std::filesystem::path textureRoot;
        PictureLimits limits;
    };

    // Main thread, context current. The font may be null (texts then draw nothing).
    static std::unique_ptr<GlRenderer> Create(std::shared_ptr<GlDevice> device,
                                              std::shared_ptr<const FontFace> font, Options options,
                                              std::string& error);

    void SetFramebufferSize(glm::ivec2 size) { m_Framebuffer = size; }
    glm::ivec2 FramebufferSize() const { return m_Framebuffer; }
    void Render(const DrawList& list) override;

    TextureStore& Textures() { return *m_Textures; }
    // The GL texture behind a texture description, loaded on first use; null while there is none.
    std::shared_ptr<GlTexture> Resolve(const Texture* texture);
    // As Resolve, but a description that carries its own pixels (a picture decoded from a song's
    // folder) is drawn from them, whatever its name: only named textures come from the texture folder.
    std::shared_ptr<GlTexture> TextureFor(const std::shared_ptr<const Texture>& texture);
    // Drawn first, stretched over the whole framebuffer; null for none. A stream texture is
    // updated each frame before it is drawn.
    void SetBackground(std::shared_ptr<GlTexture> texture, Color tint = {1, 1, 1, 1});
    void SetBackgroundStream(std::shared_ptr<StreamTexture> stream, Color tint = {1, 1, 1, 1});
    // A stream drawn by its name wherever a texture of that name is drawn (a canvas raw image,
    // a sprite), updated each frame before drawing; null takes the name back.
    void SetStream(const std::string& name, std::shared_ptr<StreamTexture> stream);

    const FrameStats& LastFrame() const { return m_Last; }
    uint64_t FramesDrawn() const { return m_Frames; }

private:
    GlRenderer() = default;

    void DrawBackground();
    void DrawOne(const struct DrawItem& item, const glm::mat4& view);
    void DrawSprite(const struct DrawItem& item);
    void DrawMesh(const struct DrawItem& item);
    void DrawLine(const struct DrawItem& item, const glm::mat4& view);
    void DrawSplineMesh(const struct DrawItem& item);
    void DrawParticles(const struct DrawItem& item, const glm::mat4& view);
    void DrawImage(const struct DrawItem& item);
    void DrawRawImage(const struct DrawItem& item);
    void DrawText(const struct DrawItem& item);
    void DrawSceneText(const struct DrawItem& item);
    // Quads of a laid-out text; toLocal(x, y) turns layout coordinates (from the box's upper-left
    // corner, y down) into the item's own frame.
    template <typename ToLocal>
    void AddGlyphs(const struct DrawItem& item, const TextLayout& layout, const Color& ownColor, bool rich,
                   float scale, ToLocal toLocal);
    void AddSpriteRect(const struct DrawItem& item, const Sprite* sprite, glm::vec4 rect, bool sliced,
                       float bordersPerPixel, bool flipX, bool flipY);
    void AddTriangles(const struct DrawItem& item, uint32_t texture, size_t expectCount);
    GlBatchState StateFor(const struct DrawItem& item, uint32_t texture) const;
    uint32_t TextureOf(const std::shared_ptr<const Texture>& texture, glm::vec2& size);
    // The GL texture of a description that carries its own pixels, uploaded on first use.
    std::shared_ptr<GlTexture> OwnTexture(const std::shared_ptr<const Texture>& texture);
    // Lets go of the GL textures whose descriptions nobody holds any more.
    void DropReleasedTextures();
    void Refuse(const char* what, size_t count);

    std::shared_ptr<GlDevice> m_Device;
    std::shared_ptr<const FontFace> m_Font;
    std::unique_ptr<GlyphAtlas> m_Atlas;
    std::unique_ptr<TextureStore> m_Textures;
    std::filesystem::path m_TextureRoot;
    std::unordered_map<std::string, std::shared_ptr<GlTexture>> m_ByName;
    struct Owned {
        std::weak_ptr<const Texture> description;
        std::shared_ptr<GlTexture> texture;
    };
    std::unordered_map<const Texture*, Owned> m_Owned;
    std::shared_ptr<GlTexture> m_ParticleDot;
    std::shared_ptr<GlTexture> m_Background;
    std::shared_ptr<StreamTexture> m_BackgroundStream;
    std::unordered_map<std::string, std::shared_ptr<StreamTexture>> m_Streams;
    Color m_BackgroundTint{1, 1, 1, 1};
    GlBatch m_Batch;
    glm::ivec2 m_Framebuffer{1, 1};
    glm::mat4 m_ViewProjection{1.0f};  // of the camera pass being drawn
    glm::ivec2 m_Viewport{1, 1};
    // Scratch for one item's triangles, reused from frame to frame.
    std::vector<GlVertex> m_V;
    std::vector<uint32_t> m_I;
    FrameStats m_Last;
    uint64_t m_Frames = 0;
    bool m_RefusedOnce = false;
};

}  // namespace engine
