// A real window: its GL context draws a batched quad where it belongs and reads it back, the
// vertical-sync setting changes while it runs, and pictures load off the main thread into
// textures within the GL limit.
#include <SDL.h>
#include <SDL_image.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Log.h"
#include "engine/gl/GlBatch.h"
#include "engine/gl/TextureStore.h"
#include "support/GlTestWindow.h"
#include "support/TestApp.h"

namespace {

using testsupport::GlTestWindow;
using testsupport::PixelAt;
using testsupport::Rgb;

// Puts the window, batch and texture code to work on a live GL context and checks what comes out:
// pixels read back from a drawn frame, the swap interval in force, and the state and size of
// textures. Each test makes its own GlTestWindow first and stops if it is not ok, because the
// steps after it need that window. The texture test writes a picture from PngBytes to a temporary
// folder, loads it through a TextureStore, and finds the expected failures in a captured log with
// ErrorMentions.
TEST(Window, OpensAGl33CoreContextAndDrawsABatchedQuadWhereItsRectIs) {
    GlTestWindow w(320, 240);
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_GE(epoxy_gl_version(), 33);
    EXPECT_GE(w.window().MaxTextureSize(), 2048);
    engine::TextureStore store(w.device(), {});
    engine::GlBatch batch;
    ASSERT_TRUE(batch.Init());

    // As bytes this is 25.5, 51 and 153, which the checks below give as 26, 51, 153. They compare
    // through Near and not exactly, because a half may round either way.
    glClearColor(0.1f, 0.2f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Pixels from the lower-left corner: a quad from (40, 30) to (120, 90).
    batch.Begin(glm::ortho(0.0f, 320.0f, 0.0f, 240.0f), {320, 240});
    const uint32_t orange = engine::PackColor(1, 0.5f, 0, 1);
    const engine::GlVertex q[4] = {{{40, 30, 0}, {0, 0}, orange},
                                   {{120, 30, 0}, {1, 0}, orange},
                                   {{120, 90, 0}, {1, 1}, orange},
                                   {{40, 90, 0}, {0, 1}, orange}};
    batch.AddQuad({store.White()->GlName()}, q);
    batch.Flush();
    const auto shot = w.Shot("window_quad");
    EXPECT_EQ(batch.DrawCalls(), 1u);
    // Rows of the picture run top down: y 30..90 from below is 150..210 from the top.
    EXPECT_TRUE(testsupport::Near(PixelAt(shot, 80, 180), Rgb{255, 128, 0})) << "inside the quad";
    EXPECT_TRUE(testsupport::Near(PixelAt(shot, 80, 100), Rgb{26, 51, 153})) << "above it: the clear colour";
    EXPECT_TRUE(testsupport::Near(PixelAt(shot, 30, 180), Rgb{26, 51, 153})) << "left of it";
    // This point and the next stand on either side of the lower edge at y 30: row 208 is 239 - 208
    // = 31 from below, just inside, and row 212 is 27, just outside.
    EXPECT_TRUE(testsupport::Near(PixelAt(shot, 41, 208), Rgb{255, 128, 0})) << "its lower-left corner";
    EXPECT_TRUE(testsupport::Near(PixelAt(shot, 41, 212), Rgb{26, 51, 153})) << "just below it";
}

TEST(Window, ChangesVerticalSyncWhileRunning) {
    GlTestWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    struct Case {
        int setting, interval;
        const char* why;
    };
    // Off stands between the two "on" cases, so that 2 has to switch the sync on again and cannot
    // pass on a setting left over from 1.
    const Case cases[] = {
        {1, 1, "on"}, {0, 0, "off"}, {2, 1, "every count above 1 is on"}, {0, 0, "off again"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        w.window().SetVSyncCount(c.setting);
        EXPECT_EQ(w.window().VSyncCount(), c.interval);
        // EGL reports the interval back; Mesa's software GLX on Xvfb takes it and reports 0.
        if (w.window().VideoDriver() == "offscreen") {
            EXPECT_EQ(SDL_GL_GetSwapInterval(), c.interval);
        }
        w.window().Swap();
    }
}

// Encodes a plain green picture as PNG in memory. The memory stream cannot grow, so the buffer
// starts larger than needed: 64 x 32 gives 64 * 32 * 4 + 4096 = 12288 bytes.
std::vector<uint8_t> PngBytes(int width, int height) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 200, 0, 255));
    std::vector<uint8_t> buf(static_cast<size_t>(width) * height * 4 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    IMG_SavePNG_RW(s, rw, 0);
    // The stream's position after saving is the encoded length. It has to be read before the
    // stream is closed, and saving leaves it open because of the 0 passed above.
    buf.resize(static_cast<size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return buf;
}

bool ErrorMentions(const engine::CapturingLogSink& log, const std::string& what) {
    for (const auto& l : log.Lines()) {
        if (l.type == engine::LogType::Error && l.text.find(what) != std::string::npos) return true;
    }
    return false;
}

TEST(TextureStore, DecodesOffTheMainThreadAndUploadsWithinTheLimits) {
    GlTestWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    auto capture = std::make_shared<engine::CapturingLogSink>();
    engine::ScopedLogSink scope(capture);
    testsupport::TempDir dir;
    const auto png = PngBytes(64, 32);
    testsupport::WriteFile(dir / "wide.png",
                           std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    // A correct PNG signature with no chunks behind it: the file exists and looks like a picture,
    // but decoding must fail.
    testsupport::WriteFile(dir / "broken.png", "\x89PNG\r\n\x1a\nnot really");
    engine::PictureLimits limits;
    limits.maxSide = 16;  // as if GL allowed no more
    engine::TextureStore store(w.device(), limits);

    auto wide = store.Load(dir / "wide.png");
    auto again = store.Load(dir / "wide.png");
    auto broken = store.Load(dir / "broken.png");
    auto missing = store.Load(dir / "missing.png");
    EXPECT_EQ(wide, again) << "one texture for one file";
    EXPECT_EQ(wide->GetState(), engine::GlTexture::State::Loading)
        << "nothing is uploaded before the main thread asks";
    store.Finish();
    EXPECT_TRUE(store.Idle());
    ASSERT_TRUE(wide->Ready());
    // 64 x 32 is brought down to a longest side of 16, a quarter, so the height becomes 32 / 4 = 8
    // and the shape is kept.
    EXPECT_EQ(wide->Width(), 16);
    EXPECT_EQ(wide->Height(), 8);
    EXPECT_NE(wide->GlName(), 0u);
    EXPECT_EQ(broken->GetState(), engine::GlTexture::State::Failed);
    EXPECT_EQ(missing->GetState(), engine::GlTexture::State::Failed);
    EXPECT_TRUE(ErrorMentions(*capture, "broken.png"));
    EXPECT_TRUE(ErrorMentions(*capture, "missing.png"));

    // A texture made by code larger than GL allows is refused, not handed to GL.
    auto big = store.AddPixels("big", 32, 4, std::vector<uint8_t>(32 * 4 * 4, 255));
    EXPECT_EQ(big->GetState(), engine::GlTexture::State::Failed);
    // 4 x 4 pixels of four bytes need 64 bytes and only 10 are given, so the size fits the limit
    // but the data does not fit the size.
    auto shortData = store.AddPixels("short", 4, 4, std::vector<uint8_t>(10, 255));
    EXPECT_EQ(shortData->GetState(), engine::GlTexture::State::Failed);
}

}  // namespace
