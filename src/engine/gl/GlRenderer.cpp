// Drawing the draw list with batched triangles.
#include "engine/gl/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "engine/Log.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/RectTransform.h"
#include "engine/canvas/Text.h"
#include "engine/gl/GlDevice.h"
#include "engine/gl/StreamTexture.h"
#include "engine/io/PathResolver.h"
#include "engine/render/DrawList.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SplineMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextRenderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;

uint32_t Pack(const Color& c) { return PackColor(c.r, c.g, c.b, c.a); }

Color Mul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The 1 makes the matrix's translation count. The resulting w is dropped without a division, so
// this suits placement matrices but not projections.
glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

GlBlend ToGl(BlendMode b) {
    switch (b) {
        case BlendMode::Additive:
            return GlBlend::Additive;
        case BlendMode::Opaque:
            return GlBlend::Opaque;
        default:
            return GlBlend::Alpha;
    }
}

// A soft round dot: what a particle without a texture of its own looks like.
std::vector<uint8_t> DotPixels(int n) {
    // Everything starts as opaque white and the loop rewrites alpha alone, so the dot takes on
    // whatever colour the vertices carry.
    std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4, 255);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Pixel centres mapped to -1..1: with n = 32 the first is at 0.5 / 32 * 2 - 1 =
            // -0.96875, which keeps the dot symmetric.
            const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            // Squaring makes the edge fade softly: halfway out, a is 0.5 and the stored alpha 63.
            px[(static_cast<size_t>(y) * n + x) * 4 + 3] = static_cast<uint8_t>(a * a * 255);
        }
    }
    return px;
}

}  // namespace

// Needs a current context, since the batch builds its shader and buffers here. On failure the
// half-made renderer is destroyed and null is returned with `error` set.
std::unique_ptr<GlRenderer> GlRenderer::Create(std::shared_ptr<GlDevice> device,
                                               std::shared_ptr<const FontFace> font, Options options,
                                               std::string& error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->m_Device = std::move(device);
    r->m_Font = std::move(font);
    r->m_TextureRoot = std::move(options.textureRoot);
    if (!r->m_Batch.Init()) {
        error = "the batch shader did not build";
        return nullptr;
    }
    r->m_Textures = std::make_unique<TextureStore>(r->m_Device, options.limits);
    // Without a font there is no atlas: AddGlyphs then draws nothing, and untextured shapes use
    // the store's white texture.
    if (r->m_Font) r->m_Atlas = std::make_unique<GlyphAtlas>(r->m_Device, *r->m_Font);
    r->m_ParticleDot = r->m_Textures->AddPixels("Default-Particle", 32, 32, DotPixels(32));
    r->m_V.reserve(4096);
    r->m_I.reserve(8192);
    return r;
}

void GlRenderer::SetBackground(std::shared_ptr<GlTexture> texture, Color tint) {
    m_Background = std::move(texture);
    // A still picture and a stream exclude each other; dropping the stream here also ends its
    // update as the background in Render.
    m_BackgroundStream.reset();
    m_BackgroundTint = tint;
}

void GlRenderer::SetBackgroundStream(std::shared_ptr<StreamTexture> stream, Color tint) {
    m_BackgroundStream = std::move(stream);
    // The stream's texture is drawn through the same path as a still picture. A null stream clears
    // the background.
    m_Background = m_BackgroundStream ? m_BackgroundStream->Texture() : nullptr;
    m_BackgroundTint = tint;
}

void GlRenderer::SetStream(const std::string& name, std::shared_ptr<StreamTexture> stream) {
    if (stream) {
        // Entered in the name table that Resolve asks first, so a stream wins over a stored
        // picture or file of the same name. This must precede the move of `stream` below.
        m_ByName[name] = stream->Texture();
        m_Streams[name] = std::move(stream);
    } else {
        // With the name gone from the table, the next Resolve searches the store and the texture
        // folder afresh.
        m_ByName.erase(name);
        m_Streams.erase(name);
    }
}

// Looks in the name table, then the store, then the texture folder. The outcome is remembered,
// failures included, so a missing file costs one disk search and one log line instead of one per
// frame.
std::shared_ptr<GlTexture> GlRenderer::Resolve(const Texture* texture) {
    if (!texture || texture->name.empty()) return nullptr;
    if (auto it = m_ByName.find(texture->name); it != m_ByName.end()) return it->second;
    std::shared_ptr<GlTexture> tex = m_Textures->Find(texture->name);
    if (!tex && !m_TextureRoot.empty()) {
        // A name from a layout or a skin: a file under the texture folder, never outside it.
        for (const char* ext : {"", ".png", ".jpg", ".jpeg"}) {
            const auto path = ResolveUnder(m_TextureRoot, texture->name + ext);
            std::error_code ec;
            // The name is tried as written and then with each extension: "hero" leads to "hero",
            // "hero.png", "hero.jpg", "hero.jpeg". The error code version keeps an unreadable path
            // from throwing.
            if (path && std::filesystem::is_regular_file(*path, ec)) {
                tex = m_Textures->Load(*path);
                break;
            }
        }
        if (!tex) Log::Error("texture not found: " + texture->name);
    }
    if (!tex) {
        // A failed texture stands in for the missing one, so that the table holds a non-null entry
        // and TextureOf sees something that is not ready.
        tex = std::make_shared<GlTexture>(m_Device, texture->name);
        tex->MarkFailed();
    }
    m_ByName[texture->name] = tex;
    return tex;
}

// For descriptions that carry their own pixels. The table is keyed by the description's address
// and uploads once per living description; the pixels are not compared again later.
std::shared_ptr<GlTexture> GlRenderer::OwnTexture(const std::shared_ptr<const Texture>& texture) {
    auto it = m_Owned.find(texture.get());
    // An address can be reused after its description died. The expired weak reference reveals
    // that, and a new texture then replaces the stale entry.
    if (it != m_Owned.end() && !it->second.description.expired()) return it->second.texture;
    auto tex = std::make_shared<GlTexture>(m_Device, texture->name);
    const auto& px = *texture->pixels;
    const int w = texture->width, h = texture->height, maxSide = m_Textures->Limits().maxSide;
    // Four bytes per pixel: 64 x 32 needs exactly 8192. The sides are tested before the casts, so
    // a negative one cannot turn into a huge size.
    const bool fits = w > 0 && h > 0 && w <= maxSide && h <= maxSide &&
                      px.size() == static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    if (fits) {
        tex->Upload(w, h, px.data());
    } else {
        Log::Error("picture not drawn (size does not fit): " + texture->name);
        tex->MarkFailed();
    }
    // Failures are stored as well, so the error is logged once per description and not on each
    // frame.
    m_Owned[texture.get()] = {texture, tex};
    return tex;
}

void GlRenderer::DropReleasedTextures() {
    // The entries hold their descriptions weakly, so the program's release of a picture is what
    // ends its entry here.
    std::erase_if(m_Owned, [](const auto& entry) { return entry.second.description.expired(); });
}

std::shared_ptr<GlTexture> GlRenderer::TextureFor(const std::shared_ptr<const Texture>& texture) {
    if (!texture) return nullptr;
    return texture->pixels ? OwnTexture(texture) : Resolve(texture.get());
}

// Gives the GL name to draw with, or 0 for "draw nothing yet", and the size that sprite rectangles
// are measured against. No description at all means a plain white surface, which is different from
// a picture that is still loading.
uint32_t GlRenderer::TextureOf(const std::shared_ptr<const Texture>& texture, glm::vec2& size) {
    if (!texture) {
        size = {1, 1};
        // The white block lies in an atlas texture, so plain shapes and glyphs can share a draw
        // call. AddTriangles then has to point the shape's coordinates at that block.
        return m_Atlas ? m_Atlas->WhiteTexture() : m_Textures->White()->GlName();
    }
    auto tex = TextureFor(texture);
    if (!tex || !tex->Ready()) return 0;  // loading or failed: nothing to draw
    // Sprite rectangles are in the pixels the description states, even when the picture was
    // scaled down to fit the limits.
    size = texture->width > 0 && texture->height > 0 ? glm::vec2(texture->width, texture->height)
                                                     : glm::vec2(tex->Width(), tex->Height());
    return tex->GlName();
}

GlBatchState GlRenderer::StateFor(const struct DrawItem& item, uint32_t texture) const {
    GlBatchState s;
    s.texture = texture;
    s.blend = ToGl(item.blend);
    if (item.clipped) {
        s.clipped = true;
        // Rounded outwards so that partly covered pixels stay visible: x 10.4 with width 5.2 spans
        // 10.4 to 15.6 and becomes 10 to 16, a width of 6.
        const int x0 = static_cast<int>(std::floor(item.clipRect.x));
        const int y0 = static_cast<int>(std::floor(item.clipRect.y));
        const int x1 = static_cast<int>(std::ceil(item.clipRect.x + item.clipRect.z));
        const int y1 = static_cast<int>(std::ceil(item.clipRect.y + item.clipRect.w));
        // A rectangle turned inside out becomes an empty one, which clips everything away.
        s.clip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    return s;
}

void GlRenderer::Refuse(const char* what, size_t count) {
    // One warning for the renderer's whole life: an oversized shape would otherwise log on each
    // frame. Later refusals of other kinds are silent too.
    if (m_RefusedOnce) return;
    m_RefusedOnce = true;
    Log::Warning(std::string("not drawn: ") + what + " of " + std::to_string(count) + " (too many)");
}

// Hands the scratch buffers m_V and m_I to the batch, which copies them. The drawing methods
// refill both for each shape, with indices counted from the start of m_V.
void GlRenderer::AddTriangles(const struct DrawItem& item, uint32_t texture, size_t expectCount) {
    if (m_I.empty()) return;
    // Text draws the atlas by itself; a shape on it is an untextured one on the white block.
    if (m_Atlas && texture == m_Atlas->WhiteTexture()) {
        // All vertices get the same point, since their own coordinates would run across the glyphs
        // around the block.
        const glm::vec2 uv = m_Atlas->WhiteUv();
        for (auto& v : m_V) v.uv = uv;
    }
    if (!m_Batch.Add(StateFor(item, texture), m_V.data(), m_V.size(), m_I.data(), m_I.size())) {
        Refuse("a shape with vertices", expectCount);
    }
}

// Textures are released, uploaded and updated before any drawing; then come the background and the
// passes in list order. Each pass sets its viewport and matrix before its items are batched.
void GlRenderer::Render(const DrawList& list) {
    const auto start = std::chrono::steady_clock::now();
    DropReleasedTextures();
    // Comes after the drop above, so that names handed to the device by then can go in the same
    // frame.
    m_Device->Collect();
    m_Textures->Upload();
    if (m_BackgroundStream) m_BackgroundStream->Update();
    for (const auto& [name, stream] : m_Streams) {
        // A stream that is both named and the background was updated just above, and is not
        // updated twice in a frame.
        if (stream != m_BackgroundStream) stream->Update();
    }
    m_Batch.ResetCounters();

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // glClear obeys the scissor test, so a leftover clip rectangle would leave part of the old
    // picture standing.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, m_Framebuffer.x, m_Framebuffer.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawBackground();

    uint64_t items = 0;
    for (const RenderPass& pass : list.passes) {
        // Held to the list's length. With 10 items and a pass starting at 12, `end` is 10, the
        // loop does not run and the count below adds 0.
        const size_t end = std::min(list.items.size(), pass.first + pass.count);
        if (pass.type == RenderPass::Type::Camera && pass.camera) {
            const Camera& cam = *pass.camera;
            const glm::vec4 r = cam.rect;
            // The camera's rectangle is a fraction of the framebuffer: x 0.5 and width 0.5 of 1920
            // pixels give 960 and 960.
            const int x = static_cast<int>(std::lround(r.x * m_Framebuffer.x));
            const int y = static_cast<int>(std::lround(r.y * m_Framebuffer.y));
            const int w = std::max(1, static_cast<int>(std::lround(r.z * m_Framebuffer.x)));
            const int h = std::max(1, static_cast<int>(std::lround(r.w * m_Framebuffer.y)));
            // Waiting triangles belong to the previous viewport. The flush inside Begin would come
            // too late, after the viewport change and the clear.
            m_Batch.Flush();
            glViewport(x, y, w, h);
            if (cam.clearFlags != Camera::ClearFlags::Nothing) {
                // The viewport does not limit glClear; without the scissor one camera would wipe
                // the whole framebuffer.
                glEnable(GL_SCISSOR_TEST);
                glScissor(x, y, w, h);
                const Color& c = cam.backgroundColor;
                glClearColor(c.r, c.g, c.b, c.a);
                // Color clears both buffers; the remaining flags clear depth alone and keep the
                // picture drawn so far.
                glClear(cam.clearFlags == Camera::ClearFlags::Color
                            ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT
                            : GL_DEPTH_BUFFER_BIT);
                glDisable(GL_SCISSOR_TEST);
            }
            // Kept along with the viewport because DrawSceneText projects points itself to choose
            // its glyph size.
            m_ViewProjection = pass.projection * pass.view;
            m_Viewport = {w, h};
            m_Batch.Begin(m_ViewProjection, m_Framebuffer);
            for (size_t i = pass.first; i < end; ++i) DrawOne(list.items[i], pass.view);
        } else {
            m_Batch.Flush();
            glViewport(0, 0, m_Framebuffer.x, m_Framebuffer.y);
            // One unit is one framebuffer pixel with the origin at the lower left. The deep range
            // keeps tilted or offset elements from being cut by the near and far planes.
            const glm::mat4 ortho = glm::ortho(0.0f, static_cast<float>(m_Framebuffer.x), 0.0f,
                                               static_cast<float>(m_Framebuffer.y), -10000.0f, 10000.0f);
            m_Batch.Begin(ortho, m_Framebuffer);
            // With the identity as view, quads that face the camera lie flat in the canvas plane.
            for (size_t i = pass.first; i < end; ++i) DrawOne(list.items[i], glm::mat4(1.0f));
        }
        items += end > pass.first ? end - pass.first : 0;
    }
    // Draws what the last pass left waiting, and has to happen before the counters are read.
    m_Batch.Flush();
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, m_Framebuffer.x, m_Framebuffer.y);

    m_Last.drawCalls = m_Batch.DrawCalls();
    m_Last.vertices = m_Batch.Vertices();
    m_Last.items = items;
    // Time spent on this thread, uploads included. GL may carry out the commands later, so it does
    // not measure the GPU.
    m_Last.submitMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++m_Frames;
}

void GlRenderer::DrawBackground() {
    if (!m_Background || !m_Background->Ready()) return;
    const glm::vec2 fb(m_Framebuffer);
    m_Batch.Begin(glm::ortho(0.0f, fb.x, 0.0f, fb.y), m_Framebuffer);
    const uint32_t c = Pack(m_BackgroundTint);
    // Stretched over the whole framebuffer without keeping the picture's proportions. Row 0 is the
    // picture's top, so v is 1 at the bottom and 0 at the top.
    const GlVertex q[4] = {{{0, 0, 0}, {0, 1}, c},
                           {{fb.x, 0, 0}, {1, 1}, c},
                           {{fb.x, fb.y, 0}, {1, 0}, c},
                           {{0, fb.y, 0}, {0, 0}, c}};
    // The default state blends by alpha without a clip, so a translucent tint lets the black clear
    // colour through.
    GlBatchState s;
    s.texture = m_Background->GlName();
    m_Batch.AddQuad(s, q);
    m_Batch.Flush();
}

void GlRenderer::DrawOne(const struct DrawItem& item, const glm::mat4& view) {
    if (!item.source) return;
    // The drawing methods cast `source` without a check, so an item's kind must match the real
    // type of its source.
    switch (item.kind) {
        case DrawKind::Sprite:
            DrawSprite(item);
            break;
        case DrawKind::Mesh:
            DrawMesh(item);
            break;
        case DrawKind::Line:
            DrawLine(item, view);
            break;
        case DrawKind::SplineMesh:
            DrawSplineMesh(item);
            break;
        case DrawKind::Particles:
            DrawParticles(item, view);
            break;
        case DrawKind::CanvasImage:
            DrawImage(item);
            break;
        case DrawKind::CanvasRawImage:
            DrawRawImage(item);
            break;
        case DrawKind::CanvasText:
            DrawText(item);
            break;
        case DrawKind::Text:
            DrawSceneText(item);
            break;
    }
}

// A sprite's picture over `rect` (x0, y0, x1, y1 in the item's frame), whole or nine-sliced.
// bordersPerPixel turns the sprite's border pixels into the frame's units.
void GlRenderer::AddSpriteRect(const struct DrawItem& item, const Sprite* sprite, glm::vec4 rect, bool sliced,
                               float bordersPerPixel, bool flipX, bool flipY) {
    glm::vec2 texSize{1, 1};
    const uint32_t tex = TextureOf(sprite ? sprite->texture : nullptr, texSize);
    if (tex == 0) return;
    // The sprite's rectangle in texture coordinates; rows count from the picture's bottom.
    glm::vec4 px = sprite ? sprite->rect : glm::vec4(0, 0, texSize.x, texSize.y);
    // A sprite rectangle without an area stands for the whole picture.
    if (px.z <= 0 || px.w <= 0) px = {0, 0, texSize.x, texSize.y};
    // Grid lines in the frame and in picture pixels. A whole sprite uses entries 0 and 1; a sliced
    // one uses all four, the inner two marking its borders.
    float xs[4] = {rect.x, rect.x, rect.z, rect.z};
    float ys[4] = {rect.y, rect.y, rect.w, rect.w};
    float us[4] = {px.x, px.x, px.x + px.z, px.x + px.z};
    float vs[4] = {px.y, px.y, px.y + px.w, px.y + px.w};
    int cols = 1, rows = 1;
    if (sliced && sprite && sprite->HasBorder()) {
        const glm::vec4 b = sprite->border;  // left, bottom, right, top
        // Borders are scaled for the frame alone; the texture lines below use the unscaled border
        // pixels. That is why corners keep their size while the middle stretches.
        float l = b.x * bordersPerPixel, r = b.z * bordersPerPixel;
        float bo = b.y * bordersPerPixel, t = b.w * bordersPerPixel;
        const float w = rect.z - rect.x, h = rect.w - rect.y;
        // A rectangle smaller than its borders shrinks them evenly.
        if (l + r > w && l + r > 0) {
            // With a width of 30 and borders of 20 + 20, k is 0.75 and each side gets 15; the
            // middle column has no width left and is skipped below.
            const float k = w / (l + r);
            l *= k;
            r *= k;
        }
        if (bo + t > h && bo + t > 0) {
            const float k = h / (bo + t);
            bo *= k;
            t *= k;
        }
        xs[1] = rect.x + l;
        xs[2] = rect.z - r;
        ys[1] = rect.y + bo;
        ys[2] = rect.w - t;
        us[1] = px.x + b.x;
        us[2] = px.x + px.z - b.z;
        vs[1] = px.y + b.y;
        vs[2] = px.y + px.w - b.w;
        cols = rows = 3;
    } else {
        xs[1] = rect.z;
        ys[1] = rect.w;
        us[1] = px.x + px.z;
        vs[1] = px.y + px.w;
    }
    // Texture rows are stored top first, so v runs down from the top.
    for (float& u : us) u /= texSize.x;
    // On a picture 64 pixels high, y 16 from the bottom gives 1 - 0.25 = 0.75.
    for (float& v : vs) v = 1.0f - v / texSize.y;
    // Mirrors the texture and not the positions, so the shape stays in place and its winding is
    // kept. An unsliced sprite reverses two entries, since the other two are unused.
    if (flipX) std::reverse(us, us + (cols == 3 ? 4 : 2));
    if (flipY) std::reverse(vs, vs + (rows == 3 ? 4 : 2));
    const uint32_t color = Pack(item.color);
    m_V.clear();
    m_I.clear();
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            // Cells without an area are left out: a missing border, or a middle squeezed away. A
            // full grid gives 9 cells, 36 vertices and 54 indices.
            if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
            const auto base = static_cast<uint32_t>(m_V.size());
            m_V.push_back({Apply(item.world, {xs[i], ys[j], 0}), {us[i], vs[j]}, color});
            m_V.push_back({Apply(item.world, {xs[i + 1], ys[j], 0}), {us[i + 1], vs[j]}, color});
            m_V.push_back({Apply(item.world, {xs[i + 1], ys[j + 1], 0}), {us[i + 1], vs[j + 1]}, color});
            m_V.push_back({Apply(item.world, {xs[i], ys[j + 1], 0}), {us[i], vs[j + 1]}, color});
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m_I.push_back(base + k);
        }
    }
    AddTriangles(item, tex, m_V.size());
}

void GlRenderer::DrawSprite(const struct DrawItem& item) {
    const auto& r = *static_cast<const SpriteRenderer*>(item.source);
    if (!r.sprite) return;
    const glm::vec2 size = r.DrawSize();
    const glm::vec2 pivot = r.sprite->pivot;
    // The pivot is a fraction of the size and lands on the frame's origin: size 2 x 1 with pivot
    // (0.5, 0.5) spans -1..1 and -0.5..0.5.
    const glm::vec4 rect{-pivot.x * size.x, -pivot.y * size.y, (1 - pivot.x) * size.x,
                         (1 - pivot.y) * size.y};
    // The fallback also avoids a division by zero. At 100 pixels per unit, a border of 12 pixels
    // is 0.12 units wide.
    const float ppu = r.sprite->pixelsPerUnit > 0 ? r.sprite->pixelsPerUnit : 100;
    AddSpriteRect(item, r.sprite.get(), rect, r.drawMode == SpriteRenderer::DrawMode::Sliced, 1.0f / ppu,
                  r.flipX, r.flipY);
}

void GlRenderer::DrawMesh(const struct DrawItem& item) {
    const auto& r = *static_cast<const MeshRenderer*>(item.source);
    if (!r.mesh) return;
    const Mesh& mesh = *r.mesh;
    glm::vec2 texSize;
    const uint32_t tex = TextureOf(r.material.texture, texSize);
    if (tex == 0) return;
    // Tested before the copy, so an oversized mesh is not transformed on each frame just for the
    // batch to refuse it.
    if (mesh.vertices.size() > GlBatch::kMaxVertices || mesh.indices.size() > GlBatch::kMaxIndices) {
        Refuse("a mesh with vertices", mesh.vertices.size());
        return;
    }
    m_V.clear();
    m_I.assign(mesh.indices.begin(), mesh.indices.end());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        // The uv and colour lists may be shorter than the vertex list: the rest get uv (0, 0) and
        // the item's own colour.
        const glm::vec2 uv = i < mesh.uv.size()
                                 ? mesh.uv[i] * r.material.textureScale + r.material.textureOffset
                                 : glm::vec2(0);
        const Color c = i < mesh.colors.size() ? Mul(mesh.colors[i], item.color) : item.color;
        // Mesh coordinates count v from the bottom, texture rows from the top.
        m_V.push_back({Apply(item.world, mesh.vertices[i]), {uv.x, 1.0f - uv.y}, Pack(c)});
    }
    AddTriangles(item, tex, mesh.vertices.size());
}

void GlRenderer::DrawSplineMesh(const struct DrawItem& item) {
    const auto& r = *static_cast<const SplineMeshRenderer*>(item.source);
    const Mesh& mesh = r.GetMesh();
    glm::vec2 texSize;
    const uint32_t tex = TextureOf(r.material.texture, texSize);
    if (tex == 0) return;
    if (mesh.vertices.size() > GlBatch::kMaxVertices || mesh.indices.size() > GlBatch::kMaxIndices) {
        Refuse("a bent strip with vertices", mesh.vertices.size());
        return;
    }
    // Both tints are the same for the whole strip, so they are combined once, ahead of the vertex
    // colours.
    const Color color = Mul(r.material.color, item.color);
    m_V.clear();
    m_I.assign(mesh.indices.begin(), mesh.indices.end());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const glm::vec2 uv = i < mesh.uv.size()
                                 ? mesh.uv[i] * r.material.textureScale + r.material.textureOffset
                                 : glm::vec2(0);
        const Color c = i < mesh.colors.size() ? Mul(mesh.colors[i], color) : color;
        m_V.push_back({Apply(item.world, mesh.vertices[i]), {uv.x, 1.0f - uv.y}, Pack(c)});
    }
    AddTriangles(item, tex, mesh.vertices.size());
}

// Builds a ribbon that turns its flat side to the camera: two vertices per point, offset to either
// side by half the width there, and a quad between neighbouring points. Points share their
// vertices, so bends have no gaps.
void GlRenderer::DrawLine(const struct DrawItem& item, const glm::mat4& view) {
    const auto& r = *static_cast<const LineRenderer*>(item.source);
    const auto& pts = r.Points();
    // One point has no direction, and the division by n - 1 below needs at least two.
    if (pts.size() < 2) return;
    if (pts.size() > kMaxLinePoints) {
        Refuse("a line with points", pts.size());
        return;
    }
    glm::vec2 texSize;
    const uint32_t tex = TextureOf(r.material.texture, texSize);
    if (tex == 0) return;
    // The fourth column of the inverse view matrix is the camera's position in world space.
    const glm::vec3 camPos = glm::vec3(glm::inverse(view)[3]);
    const size_t n = pts.size();
    m_V.clear();
    m_I.clear();
    for (size_t i = 0; i < n; ++i) {
        const glm::vec3 p = Apply(item.world, pts[i]);
        // The neighbours stop at the ends. An inner point takes its direction from the point
        // before to the point after, which splits the bend between both segments.
        const glm::vec3 prev = Apply(item.world, pts[i == 0 ? 0 : i - 1]);
        const glm::vec3 next = Apply(item.world, pts[i + 1 < n ? i + 1 : n - 1]);
        glm::vec3 along = next - prev;
        // Neighbours in the same place have no direction, and normalizing a zero vector would put
        // NaN into the vertices. The limit is a squared length, so it means 1e-6 units.
        if (glm::dot(along, along) < 1e-12f) along = {1, 0, 0};
        // At right angles to both the line and the direction towards the camera, which shows the
        // ribbon at its full width.
        glm::vec3 side = glm::cross(glm::normalize(along), camPos - p);
        // The cross product vanishes when the line points straight at the camera. The z axis then
        // takes the camera's place, and a line along z itself falls back to the y axis below.
        if (glm::dot(side, side) < 1e-12f) side = glm::cross(glm::normalize(along), glm::vec3(0, 0, 1));
        if (glm::dot(side, side) < 1e-12f) side = {0, 1, 0};
        side = glm::normalize(side);
        // Counted by point, not by length: with 5 points the second has t = 0.25 however far away
        // it is. Width, colour and texture all follow it.
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        const float half = r.WidthAt(t) * 0.5f;
        const uint32_t c = Pack(Mul(r.ColorAt(t), r.material.color));
        const float u = t * r.material.textureScale.x + r.material.textureOffset.x;
        const float v0 = r.material.textureOffset.y,
                    v1 = r.material.textureScale.y + r.material.textureOffset.y;
        m_V.push_back({p - side * half, {u, 1.0f - v0}, c});
        m_V.push_back({p + side * half, {u, 1.0f - v1}, c});
        if (i + 1 < n) {
            // Point i owns vertices 2i and 2i + 1. The two after them are added in the next round,
            // so the last point starts no quad. Three points give 6 vertices and 12 indices.
            const auto b = static_cast<uint32_t>(i * 2);
            for (uint32_t k : {b, b + 2, b + 3, b, b + 3, b + 1}) m_I.push_back(k);
        }
    }
    AddTriangles(item, tex, m_V.size());
}

void GlRenderer::DrawParticles(const struct DrawItem& item, const glm::mat4& view) {
    const auto& ps = *static_cast<const ParticleSystem*>(item.source);
    // At most 65536 / 4 = 16384 particles are drawn and the rest are left out without a warning.
    // Their 98304 indices stay below the batch's limit.
    const size_t n = std::min(ps.particleCount(), GlBatch::kMaxVertices / 4);
    if (n == 0) return;
    glm::vec2 texSize;
    // A system without a texture gets the soft dot, where TextureOf would have given a hard white
    // square.
    const uint32_t tex =
        ps.material.texture ? TextureOf(ps.material.texture, texSize) : m_ParticleDot->GlName();
    if (tex == 0) return;
    // Quads face the camera: its right and up axes in world space.
    const glm::mat4 inv = glm::inverse(view);
    // The first two columns of the inverse view are the camera's axes. Normalizing keeps a scale
    // in the view from changing the particles' size.
    const glm::vec3 right = glm::normalize(glm::vec3(inv[0])), up = glm::normalize(glm::vec3(inv[1]));
    m_V.clear();
    m_I.clear();
    for (size_t i = 0; i < n; ++i) {
        const auto& p = ps.GetParticle(i);
        const float h = p.size * 0.5f;
        const uint32_t c = Pack(Mul(p.color, ps.material.color));
        const auto b = static_cast<uint32_t>(m_V.size());
        // Positions are used as world positions; the item's matrix is not applied here.
        m_V.push_back({p.position - right * h - up * h, {0, 1}, c});
        m_V.push_back({p.position + right * h - up * h, {1, 1}, c});
        m_V.push_back({p.position + right * h + up * h, {1, 0}, c});
        m_V.push_back({p.position - right * h + up * h, {0, 0}, c});
        for (uint32_t k : {b, b + 1, b + 2, b, b + 2, b + 3}) m_I.push_back(k);
    }
    AddTriangles(item, tex, m_V.size());
}

void GlRenderer::DrawImage(const struct DrawItem& item) {
    const auto& img = *static_cast<const Image*>(item.source);
    const RectTransform* rt = img.rectTransform();
    if (!rt) return;
    const Rect& rr = rt->rect();
    glm::vec4 rect{rr.x, rr.y, rr.x + rr.width, rr.y + rr.height};
    const Sprite* sprite = img.sprite.get();
    // Canvas units are reference pixels: a sprite of 100 pixels per unit draws its borders 1:1.
    const float perPixel = sprite && sprite->pixelsPerUnit > 0 ? 100.0f / sprite->pixelsPerUnit : 1.0f;
    if (img.type == Image::Type::Sliced) {
        // A sliced picture fills its rectangle, so the aspect and fill settings below do not touch
        // it.
        AddSpriteRect(item, sprite, rect, true, perPixel, false, false);
        return;
    }
    if (img.preserveAspect && sprite && sprite->rect.z > 0 && sprite->rect.w > 0) {
        const float aspect = sprite->rect.z / sprite->rect.w;
        const float w = rect.z - rect.x, h = rect.w - rect.y;
        // Fits the picture inside the rectangle and centres it. For a square sprite in 200 x 100,
        // the ratio 2 is above 1: the width becomes 100 and x moves by 50. The max guards against
        // a height of zero.
        if (w / std::max(h, 1e-6f) > aspect) {
            const float nw = h * aspect;
            rect.x += (w - nw) * 0.5f;
            rect.z = rect.x + nw;
        } else {
            const float nh = w / aspect;
            rect.y += (h - nh) * 0.5f;
            rect.w = rect.y + nh;
        }
    }
    // A complete fill needs no cutting and takes the plain path.
    if (img.type != Image::Type::Filled || img.fillAmount() >= 1.0f) {
        AddSpriteRect(item, sprite, rect, false, perPixel, false, false);
        return;
    }
    const float fill = img.fillAmount();
    if (fill <= 0) return;
    glm::vec2 texSize{1, 1};
    const uint32_t tex = TextureOf(sprite ? sprite->texture : nullptr, texSize);
    if (tex == 0) return;
    glm::vec4 px = sprite ? sprite->rect : glm::vec4(0, 0, texSize.x, texSize.y);
    if (px.z <= 0 || px.w <= 0) px = {0, 0, texSize.x, texSize.y};
    // Position in the rectangle (0..1 each way) to a vertex.
    const uint32_t color = Pack(item.color);
    // Position and texture coordinate come from the same fractions, so a partial fill uncovers the
    // picture instead of squeezing it.
    auto vertex = [&](float fx, float fy) {
        const glm::vec3 p{rect.x + (rect.z - rect.x) * fx, rect.y + (rect.w - rect.y) * fy, 0};
        const float u = (px.x + px.z * fx) / texSize.x, v = 1.0f - (px.y + px.w * fy) / texSize.y;
        return GlVertex{Apply(item.world, p), {u, v}, color};
    };
    m_V.clear();
    m_I.clear();
    if (img.fillMethod == Image::FillMethod::Radial360) {
        // A fan from the centre, clockwise from the top, over `fill` of the turn.
        const int steps = std::max(2, static_cast<int>(std::ceil(fill * 64)));
        m_V.push_back(vertex(0.5f, 0.5f));
        for (int i = 0; i <= steps; ++i) {
            // Sine for x and cosine for y start at the top and run clockwise: a fill of 0.25 ends
            // at 90 degrees, pointing right.
            const float a = fill * 2 * kPi * static_cast<float>(i) / steps;
            const float dx = std::sin(a), dy = std::cos(a);
            // Stretches the direction until its longer part is 0.5. At 45 degrees both parts are
            // 0.707, so k is 0.707 and the point lands on the corner (1, 1).
            const float k = 0.5f / std::max(std::abs(dx), std::abs(dy));  // to the square's edge
            m_V.push_back(vertex(0.5f + dx * k, 0.5f + dy * k));
            if (i > 0) {
                // Vertex 0 is the centre. Each rim point after the first closes a triangle with
                // the one before it.
                const auto last = static_cast<uint32_t>(m_V.size() - 1);
                for (uint32_t idx : {0u, last - 1, last}) m_I.push_back(idx);
            }
        }
    } else {
        const bool horizontal = img.fillMethod == Image::FillMethod::Horizontal;
        // Horizontal grows from the left edge, the other case from the bottom; the second axis
        // stays whole. A fill of 0.3 shows the first 30 percent.
        const float fx = horizontal ? fill : 1.0f, fy = horizontal ? 1.0f : fill;
        m_V.push_back(vertex(0, 0));
        m_V.push_back(vertex(fx, 0));
        m_V.push_back(vertex(fx, fy));
        m_V.push_back(vertex(0, fy));
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m_I.push_back(k);
    }
    AddTriangles(item, tex, m_V.size());
}

void GlRenderer::DrawRawImage(const struct DrawItem& item) {
    const auto& img = *static_cast<const RawImage*>(item.source);
    const RectTransform* rt = img.rectTransform();
    if (!rt) return;
    glm::vec2 texSize;
    const uint32_t tex = TextureOf(img.texture, texSize);
    if (tex == 0) return;
    const Rect& r = rt->rect();
    const glm::vec4 uv = img.uvRect;
    const uint32_t c = Pack(item.color);
    m_V.clear();
    m_I.assign({0u, 1u, 2u, 0u, 2u, 3u});
    // uvRect is x, y, width, height with y from the bottom. The full (0, 0, 1, 1) gives v = 1 on
    // the lower edge and 0 on the upper one.
    m_V.push_back({Apply(item.world, {r.x, r.y, 0}), {uv.x, 1.0f - uv.y}, c});
    m_V.push_back({Apply(item.world, {r.x + r.width, r.y, 0}), {uv.x + uv.z, 1.0f - uv.y}, c});
    m_V.push_back(
        {Apply(item.world, {r.x + r.width, r.y + r.height, 0}), {uv.x + uv.z, 1.0f - uv.y - uv.w}, c});
    m_V.push_back({Apply(item.world, {r.x, r.y + r.height, 0}), {uv.x, 1.0f - uv.y - uv.w}, c});
    AddTriangles(item, tex, 4);
}

void GlRenderer::DrawText(const struct DrawItem& item) {
    const auto& text = *static_cast<const Text*>(item.source);
    const RectTransform* rt = text.rectTransform();
    if (!rt) return;
    const Rect& r = rt->rect();
    // Canvas units are screen pixels times the canvas's scale.
    const float scale = std::max(1e-3f, glm::length(glm::vec3(item.world[0])));
    // Layout starts at the box's upper-left corner with y down, the canvas has y up; the function
    // below therefore subtracts y from the top edge.
    const glm::vec2 origin{r.x, r.y + r.height};
    AddGlyphs(item, text.Layout(), text.color, text.settings().richText, scale,
              [origin](float x, float y) { return glm::vec3(origin.x + x, origin.y - y, 0); });
}

void GlRenderer::DrawSceneText(const struct DrawItem& item) {
    const auto& text = *static_cast<const TextRenderer*>(item.source);
    const TextLayout& layout = text.Layout();
    // Screen pixels per text unit where the text stands, so that glyphs are made at the size
    // they are seen (within reason: a text far away or very near keeps a usable size).
    const glm::vec3 a = Apply(item.world, text.ToLocal({0, 0})), b = Apply(item.world, text.ToLocal({1, 0}));
    // Projects two points one text unit apart; their distance on the screen is the scale.
    const glm::vec4 pa = m_ViewProjection * glm::vec4(a, 1), pb = m_ViewProjection * glm::vec4(b, 1);
    float scale = 1;
    // A point at or behind the camera has no usable projection, so the scale stays 1.
    if (pa.w > 1e-6f && pb.w > 1e-6f) {
        // Clip space is 2 wide, hence the half: a distance of 0.1 on a viewport 800 pixels wide is
        // 40 pixels.
        const glm::vec2 d = (glm::vec2(pb) / pb.w - glm::vec2(pa) / pa.w) * 0.5f * glm::vec2(m_Viewport);
        scale = std::clamp(glm::length(d), 0.25f, 4.0f);
    }
    // The reference to `text` is enough because AddGlyphs calls the function before it returns.
    AddGlyphs(item, layout, text.color, text.settings().richText, scale, [&text](float x, float y) {
        return text.ToLocal({x, y});
    });
}

template <typename ToLocal>
void GlRenderer::AddGlyphs(const struct DrawItem& item, const TextLayout& layout, const Color& ownColor,
                           bool rich, float scale, ToLocal toLocal) {
    if (!m_Atlas) return;
    const auto& glyphs = layout.Glyphs();
    // An overlong text is cut and its beginning still drawn, unlike a mesh or a line, which is
    // refused whole.
    const size_t n = std::min(glyphs.size(), kMaxGlyphsPerText);
    if (glyphs.size() > kMaxGlyphsPerText) Refuse("a text with glyphs", glyphs.size());
    // A fade of a group above the text (canvas groups) scales every glyph's alpha alike.
    const float groupAlpha = ownColor.a > 0 ? item.color.a / ownColor.a : 1.0f;
    // Blend and clip are the same for the whole text; the texture is filled in per glyph below.
    GlBatchState state = StateFor(item, 0);
    for (size_t i = 0; i < n; ++i) {
        const Glyph& g = glyphs[i];
        if (g.codePoint == U' ' || g.codePoint == U'\n' || g.size <= 0) continue;
        // Glyphs are made at the size seen on screen and scaled back by k. Size 20 at scale 1.5
        // asks for 30 pixels, k is 0.667, and a picture 15 pixels wide covers 10 text units.
        const int pixels = FontFace::PixelSize(g.size * scale);
        const AtlasGlyph a = m_Atlas->Get(g.codePoint, pixels);
        if (!a.visible) continue;
        const float k = g.size / static_cast<float>(pixels);  // atlas pixels to text units
        // Layout coordinates: from the box's upper-left corner, y down.
        const float x0 = g.position.x + static_cast<float>(a.offsetX) * k;
        const float y0 = g.position.y + static_cast<float>(a.offsetY) * k;
        const float x1 = x0 + static_cast<float>(a.width) * k, y1 = y0 + static_cast<float>(a.height) * k;
        Color c = item.color;
        // Rich text has its own colour per glyph, so just the group's fade is carried over: an
        // item alpha of 0.4 against the text's 0.8 gives 0.5, which halves each glyph's alpha.
        if (rich) c = {g.color.r, g.color.g, g.color.b, g.color.a * groupAlpha};
        const uint32_t pc = Pack(c);
        // y1 is the lower edge because layout y runs down. It goes with uv.w, and the corners keep
        // the order AddQuad expects.
        const GlVertex q[4] = {{Apply(item.world, toLocal(x0, y1)), {a.uv.x, a.uv.w}, pc},
                               {Apply(item.world, toLocal(x1, y1)), {a.uv.z, a.uv.w}, pc},
                               {Apply(item.world, toLocal(x1, y0)), {a.uv.z, a.uv.y}, pc},
                               {Apply(item.world, toLocal(x0, y0)), {a.uv.x, a.uv.y}, pc}};
        state.texture = a.texture;
        // Goes straight to the batch: AddTriangles would take the atlas texture for a plain shape
        // and move the coordinates to the white block.
        m_Batch.AddQuad(state, q);
    }
}

}  // namespace engine
