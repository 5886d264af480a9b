// Small scenes drawn by the GL renderer in a real window, each checked by pixel facts and kept as
// a picture: a sprite where its rectangle is, a nine-slice that keeps its corners, a Chinese text
// whose ink matches its measured width, a 3D camera down a textured track, lines, a particle
// burst and a clipped scroll view.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/CanvasGroup.h"
#include "engine/canvas/Image.h"
#include "engine/canvas/ScrollRect.h"
#include "engine/canvas/Text.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SplineMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/spline/Spline.h"
#include "engine/text/ITextMeasurer.h"
#include "support/RenderRig.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using testsupport::CountDiffering;
using testsupport::Near;
using testsupport::PixelAt;
using testsupport::RenderRig;
using testsupport::Rgb;

// The clear colour of the scenes. The tests find what was drawn by counting pixels that differ
// from it, so a scene's own colours must stay well away from it.
const Rgb kBackground{20, 20, 40};

// An orthographic camera at the origin looking along +z, 100 pixels per unit in a 320 x 240
// window: the screen's centre is (0, 0), x from -1.6 to 1.6, y from -1.2 to 1.2.
engine::Camera& OrthoCamera(engine::Runtime& rt) {
    auto& cam = rt.CreateObject("Camera").AddComponent<engine::Camera>();
    cam.orthographic = true;
    // Half the height of the view: 240 pixels over 2.4 units give the 100 pixels per unit that the
    // expected positions rest on.
    cam.orthographicSize = 1.2f;
    cam.backgroundColor = {kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1};
    return cam;
}

// Describes a sprite that covers a whole texture, by name and size only. The pixels have to be
// registered with the renderer under the same name, through SolidTexture or AddPixels, before the
// frame is drawn.
std::shared_ptr<engine::Sprite> SpriteOf(const std::string& texture, int w, int h) {
    auto s = std::make_shared<engine::Sprite>();
    auto t = std::make_shared<engine::Texture>();
    t->name = texture;
    t->width = w;
    t->height = h;
    s->texture = t;
    s->rect = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    return s;
}

GameObject& CanvasRoot(engine::Runtime& rt) {
    GameObject& root = rt.CreateObject("Canvas");
    root.AddComponent<RectTransform>();
    auto& c = root.AddComponent<engine::Canvas>();
    c.referenceResolution = {320, 240};  // one canvas unit per pixel
    return root;
}

// A rectangle of the canvas by its lower-left corner and size, in pixels from the lower left.
GameObject& Box(engine::Runtime& rt, const char* name, GameObject& parent, glm::vec2 lowerLeft,
                glm::vec2 size) {
    GameObject& o = rt.CreateObject(name, &parent);
    auto& r = o.AddComponent<RectTransform>();
    // With both anchors and the pivot in the parent's lower-left corner, anchoredPosition is the
    // box's own corner and sizeDelta its full size; anchors set apart would add the parent's size
    // to it.
    r.anchorMin = r.anchorMax = {0, 0};
    r.pivot = {0, 0};
    r.anchoredPosition = lowerLeft;
    r.sizeDelta = size;
    return o;
}

// Checks place and area together: the probes just inside and outside the edges fix where the
// sprite is, and the count over the whole window shows that nothing else was drawn.
TEST(RenderScene, DrawsAColouredSpriteWhereItsRectIs) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    rig.SolidTexture("red", 100, 50, {255, 0, 0});
    auto& o = rt.CreateObject("Sprite");
    // The camera looks along +z from the origin, so z 10 puts the sprite in front of it; with an
    // orthographic view the distance does not change its size.
    o.transform().SetLocalPosition({1.0f, 0.55f, 10});
    auto& sr = o.AddComponent<engine::SpriteRenderer>();
    sr.sprite = SpriteOf("red", 100, 50);  // 1 x 0.5 units, pivot at its centre
    // A white tint leaves the texture's red as it is.
    sr.color = {1, 1, 1, 1};
    const auto shot = rig.Frame("scene_sprite");
    ASSERT_TRUE(shot.ok());
    // Centre at (160 + 100, 120 + 55) from the lower left: x 210..310, y 150..200, i.e. rows 40..90
    // from the top.
    EXPECT_TRUE(Near(PixelAt(shot, 260, 65), {255, 0, 0})) << "its centre";
    EXPECT_TRUE(Near(PixelAt(shot, 212, 42), {255, 0, 0})) << "just inside its upper-left corner";
    EXPECT_TRUE(Near(PixelAt(shot, 308, 88), {255, 0, 0})) << "just inside its lower-right corner";
    EXPECT_TRUE(Near(PixelAt(shot, 207, 65), kBackground)) << "left of it";
    EXPECT_TRUE(Near(PixelAt(shot, 260, 93), kBackground)) << "below it";
    EXPECT_TRUE(Near(PixelAt(shot, 160, 120), kBackground)) << "the centre of the screen";
    // The edges fall on whole pixels, so the count can be exact: one column more or less would
    // change it by 50.
    EXPECT_EQ(CountDiffering(shot, 0, 0, 320, 240, kBackground), 100 * 50);
}

TEST(RenderScene, KeepsANineSlicesCornersWhenStretched) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    // 30 x 30: 10-pixel corners blue, edges green, the middle white.
    std::vector<uint8_t> px(30 * 30 * 4, 255);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool edgeX = x < 10 || x >= 20, edgeY = y < 10 || y >= 20;
            uint8_t* p = &px[(y * 30 + x) * 4];
            // Both flags make a corner, one an edge, none the middle: (5, 5) is blue, (15, 5)
            // green, (15, 15) stays white from the fill.
            if (edgeX && edgeY)
                p[0] = 0, p[1] = 0, p[2] = 255;
            else if (edgeX || edgeY)
                p[0] = 0, p[1] = 200, p[2] = 0;
        }
    }
    // Nearest keeps the colour borders sharp; blending between texels would smear them where the
    // middle is stretched.
    rig.Renderer().Textures().AddPixels("frame", 30, 30, px, engine::GlTexture::Filter::Nearest);
    auto& o = rt.CreateObject("Frame");
    o.transform().SetLocalPosition({0, 0, 10});
    auto& sr = o.AddComponent<engine::SpriteRenderer>();
    auto s = SpriteOf("frame", 30, 30);
    // The borders match the 10-pixel corners painted above; other values would cut through a
    // colour.
    s->border = {10, 10, 10, 10};
    sr.sprite = s;
    sr.drawMode = engine::SpriteRenderer::DrawMode::Sliced;
    sr.size = {2.4f, 1.2f};  // 240 x 120 pixels: x 40..280, rows 60..180
    const auto shot = rig.Frame("scene_nine_slice");
    const Rgb blue{0, 0, 255}, green{0, 200, 0}, white{255, 255, 255};
    // Drawn as one stretched picture, the frame would grow 8 times in width and 4 times in height,
    // making each corner 80 x 40 pixels. Then (55, 64) and (44, 75), both 15 pixels in from an
    // outer edge, would be blue instead of green.
    struct Case {
        int x, y;
        Rgb colour;
        const char* why;
    };
    const Case cases[] = {
        {44, 64, blue, "upper-left corner"},
        {275, 64, blue, "upper-right corner"},
        {44, 175, blue, "lower-left corner"},
        {275, 175, blue, "lower-right corner"},
        {55, 64, green, "the top edge begins 10 pixels in: the corner was not stretched"},
        {44, 75, green, "the left edge begins 10 pixels down"},
        {160, 64, green, "the middle of the top edge"},
        {160, 120, white, "the middle stretches"},
        {265, 120, white, "the middle reaches to 10 pixels from the right"},
        {36, 120, kBackground, "outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Rgb p = PixelAt(shot, c.x, c.y);
        EXPECT_TRUE(Near(p, c.colour)) << p.r << "," << p.g << "," << p.b;
    }
}

TEST(RenderScene, DrawsChineseTextWhoseInkMatchesItsMeasuredWidth) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    // The widths below are those of real glyphs, so without a font there is nothing to compare and
    // the test stops here.
    ASSERT_NE(rig.Host().Font(), nullptr) << "no CJK font";
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    GameObject& canvas = CanvasRoot(rt);
    GameObject& box = Box(rt, "Label", canvas, {20, 100}, {280, 60});
    auto& text = box.AddComponent<engine::Text>();
    text.SetText("完美判定 Perfect");
    text.Settings().fontSize = 32;
    // On a single line the ink's left and right ends can be compared with preferredWidth; a
    // wrapped text would have several ends.
    text.Settings().wrap = false;
    text.Settings().alignment = engine::TextAnchor::MiddleLeft;
    text.color = {1, 1, 0.6f, 1};
    const auto shot = rig.Frame("scene_cjk_text");
    // The box covers rows 80..140 from the top and x 20..300.
    const int inked = CountDiffering(shot, 20, 80, 300, 140, kBackground, 60);
    EXPECT_GT(inked, 600) << "the text is not empty";
    EXPECT_EQ(CountDiffering(shot, 0, 0, 320, 78, kBackground, 60), 0) << "nothing above the box";
    EXPECT_EQ(CountDiffering(shot, 0, 142, 320, 240, kBackground, 60), 0) << "nothing below it";
    // The ink ends where the layout says the text ends (the last glyph's right bearing aside).
    int right = -1, left = 320;
    for (int x = 0; x < 320; ++x) {
        // One column at a time, over the box's rows: x is kept if any pixel in it is inked.
        if (CountDiffering(shot, x, 80, x + 1, 140, kBackground, 60) > 0) {
            right = std::max(right, x);
            left = std::min(left, x);
        }
    }
    const float width = text.preferredWidth();
    EXPECT_GT(width, 150);
    EXPECT_NEAR(left, 20, 3) << "the first glyph starts at the box's left";
    EXPECT_LE(right, 20 + width + 1);
    // With a width of 200, for example, the last inked column must lie from 214 to 221.
    EXPECT_GE(right, 20 + width - 6) << "the last glyph's ink ends near the measured width";
    // A run of the same text at the same size measures the same as it draws: the Chinese part
    // alone ends before the Latin part starts.
    const float cjk = rt.TextMeasurer().Advance(U'完', "", 32) * 4;
    EXPECT_GT(CountDiffering(shot, 20, 80, static_cast<int>(20 + cjk), 140, kBackground, 60), 200);
}

// Checks the perspective by the track's width in three rows, and the placing of its ends by two
// rows that must stay empty.
TEST(RenderScene, LooksDownATexturedTrackOfQuadsWithAPerspectiveCamera) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    auto& cam = OrthoCamera(rt);
    // Only the projection and the pose change; the clear colour set by OrthoCamera is still what
    // widthAt counts against.
    cam.orthographic = false;
    cam.fieldOfView = 60;
    cam.transform().SetLocalPosition({0, 2, -3});
    // The camera stands 2 above the track and 3 behind its start, looking down by about 10 degrees
    // (2 over 11). With 30 degrees to each side of the axis, the horizon falls near row 82, the
    // track's far end near row 92 and its near end near row 210.
    cam.transform().LookAt({0, 0, 8});
    // A checker of 2 x 2 squares, tiled once per quad: 20 quads of 2 x 2 units from z 0 to 40.
    std::vector<uint8_t> px(2 * 2 * 4, 255);
    // Texels 0 and 3 lie on one diagonal and 1 and 2 on the other, which makes the checker.
    for (int i : {0, 3}) px[i * 4 + 0] = 200, px[i * 4 + 1] = 60, px[i * 4 + 2] = 0;
    for (int i : {1, 2}) px[i * 4 + 0] = 240, px[i * 4 + 1] = 220, px[i * 4 + 2] = 180;
    rig.Renderer().Textures().AddPixels("checker", 2, 2, px, engine::GlTexture::Filter::Nearest);
    auto mesh = std::make_shared<engine::Mesh>();
    for (int q = 0; q < 20; ++q) {
        const float z0 = q * 2.0f, z1 = z0 + 2;
        // The index of this quad's first vertex, read before its four are added: 0, 4, 8 and so
        // on.
        const auto b = static_cast<uint32_t>(mesh->vertices.size());
        mesh->vertices.insert(mesh->vertices.end(), {{-1, 0, z0}, {1, 0, z0}, {1, 0, z1}, {-1, 0, z1}});
        // The texture starts again from 0 on each quad, so neighbours cannot share vertices: the
        // same corner needs v = 1 for one quad and v = 0 for the next.
        mesh->uv.insert(mesh->uv.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        // Both triangles share the diagonal from b to b + 2 and wind the same way, so the two
        // halves of a quad face the same side. For the second quad this is 4, 6, 5 and 4, 7, 6.
        mesh->indices.insert(mesh->indices.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
    }
    auto& track = rt.CreateObject("Track").AddComponent<engine::MeshRenderer>();
    track.mesh = mesh;
    auto tex = std::make_shared<engine::Texture>();
    // The name alone ties the material to the pixels added above, so the two strings must stay
    // equal.
    tex->name = "checker";
    track.material.texture = tex;
    const auto shot = rig.Frame("scene_track");
    // Row by row from the bottom up, the track's width on screen shrinks with distance.
    auto widthAt = [&](int row) { return CountDiffering(shot, 0, row, 320, row + 1, kBackground); };
    const int near = widthAt(200), mid = widthAt(150), far = widthAt(100);
    EXPECT_GT(near, mid);
    EXPECT_GT(mid, far);
    EXPECT_GT(far, 0) << "the far end is still on screen";
    EXPECT_EQ(widthAt(20), 0) << "above the horizon there is only the clear colour";
    EXPECT_EQ(widthAt(230), 0) << "the track begins in front of the camera";
    // Both checker colours show on the near part.
    int dark = 0, light = 0;
    for (int x = 0; x < 320; ++x) {
        // Near gives a bool, so each match adds 1. Across the track a quad shows two squares, one
        // of each colour, so a single row is enough to meet both.
        dark += Near(PixelAt(shot, x, 200), {200, 60, 0}, 30);
        light += Near(PixelAt(shot, x, 200), {240, 220, 180}, 30);
    }
    EXPECT_GT(dark, 10);
    EXPECT_GT(light, 10);
}

// Two lines test different things: the bent one its path through three points, the flat one a
// width that changes from start to end.
TEST(RenderScene, DrawsLinesAsCameraFacingStrips) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    auto& o = rt.CreateObject("Line");
    auto& line = o.AddComponent<engine::LineRenderer>();
    line.useWorldSpace = true;
    line.SetPositionCount(3);
    line.SetPosition(0, {-1.2f, -0.8f, 10});
    line.SetPosition(1, {0, 0.8f, 10});
    line.SetPosition(2, {1.2f, -0.8f, 10});
    line.startWidth = line.endWidth = 0.1f;  // 10 pixels
    line.startColor = line.endColor = {1, 1, 0, 1};
    auto& flat = rt.CreateObject("Flat").AddComponent<engine::LineRenderer>();
    flat.useWorldSpace = true;
    flat.SetPositionCount(2);
    // Kept high on the screen, at row 20, so that its thickness can be counted apart from the
    // yellow line.
    flat.SetPosition(0, {-1.5f, 1.0f, 10});
    flat.SetPosition(1, {1.5f, 1.0f, 10});
    flat.startWidth = 0.04f;
    flat.endWidth = 0.2f;  // widens from 4 to 20 pixels
    flat.startColor = {0, 1, 1, 1};
    flat.endColor = {0, 1, 1, 1};
    const auto shot = rig.Frame("scene_lines");
    const Rgb yellow{255, 255, 0}, cyan{0, 255, 255};
    EXPECT_TRUE(Near(PixelAt(shot, 160, 40), yellow)) << "the apex at (0, 0.8)";
    // The left leg runs from (-1.2, -0.8) to (0, 0.8); its midpoint (-0.6, 0) is pixel (100, 120).
    // The right leg mirrors it.
    EXPECT_TRUE(Near(PixelAt(shot, 100, 120), yellow)) << "halfway up the left leg";
    EXPECT_TRUE(Near(PixelAt(shot, 220, 120), yellow)) << "halfway down the right leg";
    EXPECT_TRUE(Near(PixelAt(shot, 160, 120), kBackground)) << "inside the angle";
    EXPECT_TRUE(Near(PixelAt(shot, 160, 20), cyan)) << "the flat line at y 1.0";
    // Counts a single column down to row 35. The probed columns 20 and 300 lie outside the yellow
    // line, whose ends are at 40 and 280, so only the flat line is counted.
    auto thickness = [&](int x) { return CountDiffering(shot, x, 0, x + 1, 35, kBackground); };
    // The line runs from x 10 to 310, so column 20 is 1/30 of the way along: 4 + 16 / 30 is about
    // 4.5 pixels. Column 300 is as far from the other end, about 19.5.
    EXPECT_LE(thickness(20), 6) << "thin at its start";
    EXPECT_GE(thickness(300), 17) << "wide at its end";
}

TEST(RenderScene, DrawsAParticleBurstAdditively) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    auto& o = rt.CreateObject("Burst");
    o.transform().SetLocalPosition({0, 0, 10});
    o.transform().SetLocalEulerAngles({-90, 0, 0});  // the cone opens upwards
    auto& ps = o.AddComponent<engine::ParticleSystem>();
    ps.bursts = {{0, 60}};
    ps.maxParticles = 60;
    ps.startSpeed = 2;
    ps.startLifetime = 2;
    ps.startSize = 0.15f;
    // Size and colour are the same at start and end, so the dots do not shrink or fade with age
    // and the counts do not hang on the exact time of the frame.
    ps.endSize = 0.15f;
    ps.coneAngle = 40;
    ps.startColor = {1, 0.5f, 0.1f, 1};
    ps.endColor = {1, 0.5f, 0.1f, 1};
    ps.Play();
    // The dots need time to leave the emitter: 15 pixels wide, they would reach about 7 pixels
    // below it if drawn at once and break the check on the lower half. At speed 2, a step of 0.1
    // moves a dot up to 20 pixels, and the lifetime of 2 is far from over.
    rig.App().Step(0.1);
    rig.App().Step(0.1);
    const auto shot = rig.Frame("scene_particles", 0.1);
    ASSERT_GT(ps.particleCount(), 50u);
    const int lit = CountDiffering(shot, 0, 0, 320, 240, kBackground, 30);
    EXPECT_GT(lit, 300) << "the burst shows";
    EXPECT_EQ(CountDiffering(shot, 0, 121, 320, 240, kBackground, 30), 0) << "nothing fell below the emitter";
    // Added light: where dots overlap the pixel is brighter than any one dot's colour.
    int brightest = 0;
    // The upper half is enough, since the check above found nothing lit below row 120.
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 320; ++x) brightest = std::max(brightest, PixelAt(shot, x, y).g);
    }
    EXPECT_GT(brightest, 140);
}

TEST(RenderScene, ClipsAScrollViewsContentToItsViewport) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    GameObject& canvas = CanvasRoot(rt);
    // A viewport of 200 x 100 at (60, 70) from the lower left: rows 70..170 from the top.
    GameObject& view = Box(rt, "Scroll View", canvas, {60, 70}, {200, 100});
    // The mask does the clipping, while the ScrollRect beside it places the content; both sit on
    // the viewport's object, and the rows are its descendants.
    view.AddComponent<engine::RectMask2D>();
    auto& scroll = view.AddComponent<engine::ScrollRect>();
    GameObject& content = rt.CreateObject("Content", &view);
    auto& crt = content.AddComponent<RectTransform>();
    // Anchored along the viewport's top edge: the width follows the viewport, as sizeDelta.x is 0,
    // and the height of 400 hangs down from the top.
    crt.anchorMin = {0, 1};
    crt.anchorMax = {1, 1};
    crt.pivot = {0, 1};
    crt.sizeDelta = {0, 400};
    // Content and viewport are handed over as pointers to components of other objects, so those
    // objects have to stay in the scene while the scroll view uses them.
    scroll.content = &crt;
    scroll.viewport = view.GetComponent<RectTransform>();
    // Four rows of 100 in the content: red, green, blue, white from the top.
    const Rgb rows[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) {
        GameObject& row = rt.CreateObject("Row", &content);
        auto& r = row.AddComponent<RectTransform>();
        r.anchorMin = {0, 1};
        r.anchorMax = {1, 1};
        r.pivot = {0, 1};
        // The stretched row is 200 + 60 = 260 wide and starts 30 left of the content, so it spans
        // x 30 to 290. The viewport ends at 60 and 260, which puts the probes at 50 and 265 on the
        // clipped overhang.
        r.anchoredPosition = {-30, -100.0f * i};
        r.sizeDelta = {60, 100};  // wider than the viewport on both sides
        auto& img = row.AddComponent<engine::Image>();
        img.color = {rows[i].r / 255.0f, rows[i].g / 255.0f, rows[i].b / 255.0f, 1};
    }
    // The content is 400 high in a viewport of 100, so positions 1 to 0 cover a travel of 300, or
    // three rows.
    scroll.SetVerticalNormalizedPosition(1);  // the top
    const auto top = rig.Frame("scene_scroll_top");
    EXPECT_TRUE(Near(PixelAt(top, 160, 120), {255, 0, 0})) << "the first row fills the viewport";
    EXPECT_TRUE(Near(PixelAt(top, 160, 175), kBackground)) << "the rows below are clipped";
    EXPECT_TRUE(Near(PixelAt(top, 50, 120), kBackground)) << "the row's overhang left is clipped";
    EXPECT_TRUE(Near(PixelAt(top, 265, 120), kBackground)) << "and right";
    EXPECT_EQ(CountDiffering(top, 0, 0, 320, 240, kBackground), 200 * 100) << "exactly the viewport";

    scroll.SetVerticalNormalizedPosition(0);  // the bottom: the white row
    const auto bottom = rig.Frame("scene_scroll_bottom");
    EXPECT_TRUE(Near(PixelAt(bottom, 160, 120), {255, 255, 255}));
    EXPECT_TRUE(Near(PixelAt(bottom, 160, 60), kBackground)) << "nothing above the viewport";
    // After a travel of 300 the last row fills the viewport exactly; stopping short would leave a
    // blue band above, going too far would show background and lower this count.
    EXPECT_EQ(CountDiffering(bottom, 0, 0, 320, 240, kBackground), 200 * 100);
}

// Guards the batching: a thousand sprites that share a texture must not cost a draw call each.
TEST(RenderScene, DrawsOneTexturesSpritesInAHandfulOfCalls) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    rig.SolidTexture("chip", 8, 8, {255, 255, 255});
    auto sprite = SpriteOf("chip", 8, 8);
    for (int i = 0; i < 1000; ++i) {
        auto& o = rt.CreateObject("Chip");
        // A grid of 40 columns and 25 rows, all within the view: the last sprite is at (1.425,
        // 1.06). Each has its own depth, from 10 to 10.999, so the batch also has to hold across
        // differing distances.
        o.transform().SetLocalPosition(
            {-1.5f + (i % 40) * 0.075f, -1.1f + (i / 40) * 0.09f, 10 + i * 0.001f});
        o.AddComponent<engine::SpriteRenderer>().sprite = sprite;
    }
    rig.Frame("scene_thousand_sprites");
    // Describes the frame just drawn, so it is read after Frame.
    const auto& stats = rig.Renderer().LastFrame();
    EXPECT_EQ(stats.items, 1000u);
    EXPECT_LE(stats.drawCalls, 2u);
    // Four corners per sprite, 1000 x 4.
    EXPECT_EQ(stats.vertices, 4000u);
}

}  // namespace

namespace {

TEST(RenderScene, DrawsPlainImagesAndTextsOfACanvasTogether) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    GameObject& canvas = CanvasRoot(rt);
    for (int i = 0; i < 40; ++i) {
        // Five columns and eight rows; the last button starts at (253, 208) and is 60 x 27, so it
        // ends at (313, 235), still within the canvas.
        GameObject& button = Box(rt, "Button", canvas, {5.0f + (i % 5) * 62, 5.0f + (i / 5) * 29}, {60, 27});
        button.AddComponent<engine::Image>().color = {0.2f, 0.3f, 0.6f, 1};
        GameObject& label = rt.CreateObject("Text", &button);
        label.AddComponent<RectTransform>().StretchToParent();
        auto& t = label.AddComponent<engine::Text>();
        // Chinese and Latin labels alternate, so the limit on draw calls has to hold for glyphs of
        // both kinds.
        t.SetText(i % 2 ? "完美" : "Good");
        t.Settings().fontSize = 16;
        t.Settings().alignment = engine::TextAnchor::MiddleCenter;
    }
    const auto shot = rig.Frame("scene_buttons");
    // Each button's plain image comes before its text in drawing order; both use the atlas page.
    EXPECT_LE(rig.Renderer().LastFrame().drawCalls, 2u);
    // The first button covers x 5 to 65 and rows 208 to 235. This pixel is 3 in from its left and
    // lower edges, clear of the centred text; 0.3 * 255 = 76.5 gives the green of 77.
    EXPECT_TRUE(Near(PixelAt(shot, 8, 232), {51, 77, 153})) << "a button's plain image keeps its colour";
    EXPECT_GT(CountDiffering(shot, 5, 208, 65, 235, {51, 77, 153}, 60), 20) << "its text shows on it";
}

TEST(RenderScene, DrawsAPictureThatCarriesItsPixelsAndLetsItGoWithItsLastHolder) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    GameObject& canvas = CanvasRoot(rt);
    // 2 x 2: red, green over blue, white; drawn over 100 x 100 pixels at the lower left.
    auto texture = std::make_shared<engine::Texture>();
    texture->name = "decoded";
    texture->width = texture->height = 2;
    // The pixels travel with the texture itself, so nothing is registered with the renderer by
    // name here, unlike in the scenes above.
    texture->pixels = std::make_shared<const std::vector<uint8_t>>(
        std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->texture = texture;
    sprite->rect = {0, 0, 2, 2};
    GameObject& box = Box(rt, "Picture", canvas, {0, 0}, {100, 100});
    auto& image = box.AddComponent<engine::Image>();
    image.sprite = sprite;
    // Watches the texture without owning it. Once the two local pointers are reset, the image's
    // sprite is the holder left on the test's side, so the first check after the frame shows that
    // it suffices.
    std::weak_ptr<const engine::Texture> watch = texture;
    texture.reset();
    sprite.reset();
    const auto shot = rig.Frame("scene_decoded_picture");
    // Rows come top first: red and green on the upper half of the box (window rows 140..190),
    // each pixel's colour at the middle of its quarter.
    EXPECT_TRUE(Near(PixelAt(shot, 25, 165), {255, 0, 0}, 24));
    EXPECT_TRUE(Near(PixelAt(shot, 75, 165), {0, 255, 0}, 24));
    EXPECT_TRUE(Near(PixelAt(shot, 25, 215), {0, 0, 255}, 24));
    EXPECT_TRUE(Near(PixelAt(shot, 75, 215), {255, 255, 255}, 24));
    EXPECT_FALSE(watch.expired()) << "the image holds it";
    image.sprite.reset();
    // The renderer gets one more frame after the image lets go; the check asks for the release by
    // then, not at once.
    rig.Frame("scene_decoded_picture_gone");
    EXPECT_TRUE(watch.expired()) << "the renderer keeps no description alive";
}

}  // namespace

namespace {

TEST(RenderScene, BendsAStripAlongASpline) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    auto& cam = OrthoCamera(rt);
    cam.orthographic = false;
    cam.fieldOfView = 30;
    cam.transform().SetLocalPosition({0, 10, 0});
    // The view is straight down, so an up direction along y would be parallel to it; +z is given
    // instead. From a height of 10 with 15 degrees to each side of the axis, one unit is about 45
    // pixels.
    cam.transform().LookAt({0, 0, 0}, {0, 0, 1});  // looking down: x right, z up on screen
    auto& o = rt.CreateObject("Strip");
    auto& spline = o.AddComponent<engine::Spline>();
    // An arch from (-3, -1) over (0, 1.25) to (3, -1) in the ground plane.
    spline.SetNode(0, {{-3, 0, -1}, {-1, 0, 2}});
    spline.SetNode(1, {{3, 0, -1}, {5, 0, -4}});
    auto& strip = o.AddComponent<engine::SplineMeshRenderer>();
    strip.width = 0.6f;
    strip.segments = 48;
    strip.material.color = {1, 0.6f, 0.1f, 1};
    const auto shot = rig.Frame("scene_spline_strip");
    const Rgb orange{255, 153, 26};
    // 1.25 units above the centre are 56 pixels, hence row 64. The ends at x -3 and 3, z -1, come
    // to about (26, 165) and (294, 165), and the probes lie just inside them.
    EXPECT_TRUE(Near(PixelAt(shot, 160, 64), orange)) << "the arch's top";
    EXPECT_TRUE(Near(PixelAt(shot, 160, 120), kBackground)) << "under the arch";
    EXPECT_TRUE(Near(PixelAt(shot, 30, 163), orange)) << "its left end";
    EXPECT_TRUE(Near(PixelAt(shot, 290, 163), orange)) << "its right end";
    EXPECT_TRUE(Near(PixelAt(shot, 160, 200), kBackground)) << "below its ends";
    // Moving a node bends the strip anew.
    spline.SetNodePosition(1, {3, 0, 1.5f});
    const auto moved = rig.Frame("scene_spline_strip_moved");
    EXPECT_FALSE(Near(PixelAt(moved, 290, 163), orange)) << "the right end left its old place";
}

}  // namespace

namespace {

// Pixel arrays list the top row first while a sprite's rect counts y from the bottom, so a missing
// flip would swap the two colours.
TEST(RenderScene, TakesASpritesRectangleCountedFromTheTexturesBottom) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    // A sheet of 20 x 20: the upper half red, the lower half blue.
    std::vector<uint8_t> px(20 * 20 * 4, 255);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            uint8_t* p = &px[(y * 20 + x) * 4];
            // Row 0 is the top of the picture, so rows 0 to 9 are the red half.
            p[0] = y < 10 ? 255 : 0;
            p[1] = 0;
            p[2] = y < 10 ? 0 : 255;
        }
    }
    rig.Renderer().Textures().AddPixels("sheet", 20, 20, px, engine::GlTexture::Filter::Nearest);
    struct Case {
        glm::vec4 rect;
        float x;
        Rgb colour;
        const char* why;
    };
    const Case cases[] = {
        {{0, 0, 20, 10}, -0.8f, {0, 0, 255}, "y 0 is the picture's bottom row: the blue half"},
        {{0, 10, 20, 10}, 0.8f, {255, 0, 0}, "the rows above it: the red half"},
    };
    for (const auto& c : cases) {
        auto& o = rt.CreateObject("Part");
        o.transform().SetLocalPosition({c.x, 0, 10});
        auto s = SpriteOf("sheet", 20, 20);
        // Replaces the full-texture rect from SpriteOf; the texture's height of 20 is still needed
        // to count y from the bottom.
        s->rect = c.rect;
        s->pixelsPerUnit = 20;  // one unit wide, half a unit high
        o.AddComponent<engine::SpriteRenderer>().sprite = s;
    }
    const auto shot = rig.Frame("scene_sprite_sheet");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The sprites' centres: -0.8 becomes column 80 and 0.8 column 240. Each sprite is 100
        // pixels wide, so the two do not touch.
        const Rgb p = PixelAt(shot, static_cast<int>(160 + c.x * 100), 120);
        EXPECT_TRUE(Near(p, c.colour)) << p.r << "," << p.g << "," << p.b;
    }
}

}  // namespace

namespace {

TEST(RenderScene, DrawsSceneTextsCentredOnTheirObject) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    OrthoCamera(rt);
    auto& o = rt.CreateObject("Combo");
    o.transform().SetLocalPosition({0.6f, 0.5f, 10});  // (220, 70) from the top left
    auto& t = o.AddComponent<engine::TextRenderer>();
    t.SetText("连击 88");
    t.Settings().fontSize = 40;  // 100 text units per scene unit: 40 pixels here
    t.Settings().alignment = engine::TextAnchor::MiddleCenter;
    t.color = {0.4f, 1, 0.4f, 1};
    const auto shot = rig.Frame("scene_text");
    // Layout units equal pixels in this view, so the measured width can be used as a pixel range
    // around column 220. It is read after the frame has been drawn.
    const float w = t.Layout().PreferredWidth();
    ASSERT_GT(w, 80);
    const int half = static_cast<int>(w / 2);
    EXPECT_GT(CountDiffering(shot, 220 - half, 50, 220 + half, 90, kBackground, 60), 300)
        << "ink around the object";
    // The ink of the whole window must equal the ink in a slightly larger box round the text, so
    // any stray pixel breaks the equality. With a width of 100 that box is x 168 to 272, rows 45
    // to 95.
    EXPECT_EQ(CountDiffering(shot, 0, 0, 320, 240, kBackground, 60),
              CountDiffering(shot, 220 - half - 2, 45, 220 + half + 2, 95, kBackground, 60))
        << "and nowhere else";
}

}  // namespace
