// The texture cache: skin pictures decoded once and one a frame, previews read off the main thread
// and released as a group, the bilinear copy, the pixel budget, and textures that stay valid for
// whoever still holds them.
#include <gtest/gtest.h>

#include <thread>

#include "core/Loom.h"
#include "engine/gl/Screenshot.h"
#include "support/ScreenTestApp.h"
#include "ui/framework/TextureMgr.h"

namespace {

// A picture file of w x h pixels, every pixel the same grey.
std::string MakePng(const testsupport::TempDir& dir, const std::string& name, int w, int h,
                    uint8_t grey = 128) {
    engine::Picture p;
    p.width = w;
    p.height = h;
    // Four bytes a pixel, alpha included, so grey 90 writes 90 into all four. Casting w first has
    // the whole product worked out in size_t.
    p.rgba.assign(static_cast<size_t>(w) * h * 4, grey);
    const auto file = dir / name;
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(engine::Screenshot::SavePng(p, file));
    return file.string();
}

struct Cache {
    Cache() { mgr = &app.Runtime().CreateObject("AppManager").AddComponent<TextureMgr>(); }
    // The limits are static and would carry over into the next test, so the defaults are put back
    // here.
    ~Cache() { TextureMgr::m_Limits = engine::PictureLimits{}; }
    // Runs the task to its end; the frames it took.
    int FramesOf(engine::Task task) {
        // The task runs up to its first wait inside this call. One that finds nothing to do is
        // over before the loop begins and counts 0 frames.
        const engine::TaskId id = mgr->StartCoroutine(std::move(task));
        int frames = 0;
        // The cap of 100 keeps a task that never finishes from hanging the test.
        while (app.Runtime().Loop().Tasks().IsRunning(id) && frames < 100) {
            app.Step();
            ++frames;
        }
        return frames;
    }
    // Steps until the worker's result has come back to the main thread, or a second has passed.
    template <typename Pred>
    void StepUntil(Pred done) {
        // The sleep gives the worker time and the step lets its result reach the main thread.
        // Running out of turns is not reported, so callers must check the outcome themselves.
        for (int i = 0; i < 200 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            app.Step();
        }
    }
    testsupport::ScreenTestApp app;
    testsupport::TempDir dir;
    TextureMgr* mgr = nullptr;
};

TEST(TextureMgr, ASkinPictureIsDecodedOnce) {
    Cache c;
    EXPECT_EQ(TextureMgr::Instance(), c.mgr);
    const std::string path = MakePng(c.dir, "hit.png", 8, 4);
    // The counter keeps running across tests, so only the difference from here means anything.
    const uint64_t before = TextureMgr::DecodeCount();
    EXPECT_EQ(c.FramesOf(c.mgr->LoadTexture(path)), 1);
    ASSERT_EQ(TextureMgr::m_Textures.count(path), 1u);
    const auto first = TextureMgr::m_Textures[path];
    EXPECT_EQ(first->width, 8);
    EXPECT_EQ(first->height, 4);
    EXPECT_EQ(c.FramesOf(c.mgr->LoadTexture(path)), 0) << "cached: the second task ends at once";
    EXPECT_EQ(TextureMgr::DecodeCount(), before + 1);
    // Compares pointers: the cache must hand out the very same texture, not an equal one decoded
    // again.
    EXPECT_EQ(TextureMgr::m_Textures[path], first);
    // A path without a file ends before any wait, hence 0 frames, where a file that exists but
    // does not decode costs 1.
    EXPECT_EQ(c.FramesOf(c.mgr->LoadTexture((c.dir / "missing.png").string())), 0);
    EXPECT_EQ(TextureMgr::m_Textures.size(), 1u) << "a missing picture leaves no entry";
}

TEST(TextureMgr, AListDecodesOnePictureAFrameAndSkipsWhatItHas) {
    Cache c;
    const std::string cached1 = MakePng(c.dir, "a.png", 2, 2), cached2 = MakePng(c.dir, "b.png", 2, 2);
    c.FramesOf(c.mgr->LoadTextureList({cached1, cached2}));
    const std::vector<std::string> list = {
        MakePng(c.dir, "c.png", 2, 2), cached1, MakePng(c.dir, "d.png", 2, 2),
        (c.dir / "gone.png").string(), cached2, MakePng(c.dir, "e.png", 2, 2)};
    const uint64_t before = TextureMgr::DecodeCount();
    const engine::TaskId id = c.mgr->StartCoroutine(c.mgr->LoadTextureList(list));
    std::vector<uint64_t> decodedByFrame;
    while (c.app.Runtime().Loop().Tasks().IsRunning(id) && decodedByFrame.size() < 20) {
        // Noted before each step, and the first picture is decoded as the task starts, so the list
        // begins with 1. The next step passes over a.png and decodes d.png for 2, and the one
        // after passes over gone.png and b.png and decodes e.png for 3. With the two cached
        // before, that makes five entries.
        decodedByFrame.push_back(TextureMgr::DecodeCount() - before);
        c.app.Step();
    }
    EXPECT_EQ(decodedByFrame, (std::vector<uint64_t>{1, 2, 3})) << "three new pictures, three frames";
    EXPECT_EQ(TextureMgr::m_Textures.size(), 5u);
}

TEST(TextureMgr, PreviewsComeBackOnTheMainThreadAndOnlyFullSizeOnesAreReleasedAsAGroup) {
    Cache c;
    const std::string path = MakePng(c.dir, "pre.png", 600, 400, 90);
    std::shared_ptr<const engine::Sprite> full, tile;
    std::thread::id calledOn;
    TextureMgr::LoadPreviewTexture(
        path,
        [&](std::shared_ptr<const engine::Sprite> s, bool ok) {
            EXPECT_TRUE(ok);
            full = std::move(s);
            calledOn = std::this_thread::get_id();
        },
        false);
    TextureMgr::LoadPreviewTexture(
        path, [&](std::shared_ptr<const engine::Sprite> s, bool) { tile = std::move(s); }, true);
    // Both callbacks write to locals of this test, so it waits for the two of them before it goes
    // on.
    c.StepUntil([&] { return full && tile; });
    ASSERT_TRUE(full && tile);
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_EQ(full->texture->width, 600);
    EXPECT_EQ(full->pivot, glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(tile->texture->width, TextureMgr::kPreviewSize);
    EXPECT_EQ(tile->texture->height, TextureMgr::kPreviewSize);
    // Only the full-size sprite is in the group. The tile was asked for with true, comes as a
    // square of kPreviewSize and is not kept by the cache.
    EXPECT_EQ(TextureMgr::m_PreviewSprites, std::vector<std::shared_ptr<const engine::Sprite>>{full});
    EXPECT_EQ(TextureMgr::m_PreviewTextrues.size(), 1u);

    // The right panel still shows the full picture; a list entry kept only a weak reference.
    std::weak_ptr<const engine::Sprite> remembered = full;
    // Clearing gives up the cache's own references only. The local full still shares ownership, so
    // the weak reference stays alive until full is reset below.
    TextureMgr::ClearPreviewSprite();
    EXPECT_TRUE(TextureMgr::m_PreviewSprites.empty());
    EXPECT_TRUE(TextureMgr::m_PreviewTextrues.empty());
    ASSERT_FALSE(remembered.expired()) << "what a screen shows is never freed under it";
    EXPECT_EQ(full->texture->pixels->size(), 600u * 400u * 4u);
    full.reset();
    EXPECT_TRUE(remembered.expired()) << "once the screen lets go, the entry reads empty and reloads";
    EXPECT_EQ(tile->texture->pixels->size(), 340u * 340u * 4u) << "the tile's copy is its holder's alone";
}

TEST(TextureMgr, APictureThatCannotBeReadOrDecodedGivesNoCallback) {
    Cache c;
    testsupport::WriteFile(c.dir / "broken.jpg", "not a picture at all");
    int calls = 0;
    for (const auto& path : {(c.dir / "missing.png").string(), (c.dir / "broken.jpg").string()}) {
        TextureMgr::LoadPreviewTexture(
            path, [&](std::shared_ptr<const engine::Sprite>, bool) { ++calls; }, false);
    }
    // No callback will come to wait for, so the end of the worker jobs is the signal. The steps
    // after it give a late result the chance to arrive and be counted.
    c.StepUntil([] { return Loom::RunningJobs() == 0; });
    c.app.StepFor(0.1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(TextureMgr::m_PreviewSprites.empty());
    // Unlike the missing file, this one is there to be read, so the attempt takes its frame even
    // though nothing is stored.
    EXPECT_EQ(c.FramesOf(c.mgr->LoadTexture((c.dir / "broken.jpg").string())), 1);
    EXPECT_TRUE(TextureMgr::m_Textures.empty()) << "skipped, and the cache holds nothing for it";
}

TEST(TextureMgr, PicturesStayWithinThePixelBudget) {
    Cache c;
    TextureMgr::m_Limits.maxPixels = 100 * 100;
    const std::string path = MakePng(c.dir, "big.png", 400, 200);
    c.FramesOf(c.mgr->LoadTexture(path));
    const auto& texture = TextureMgr::m_Textures.at(path);
    // The file has 400 x 200 = 80,000 pixels and the budget is 10,000, so each side must shrink by
    // about 2.83. A size such as 141 x 70 gives 9,870 pixels and a ratio of 2.014, and the
    // tolerance below leaves room for such rounding.
    EXPECT_LE(static_cast<int64_t>(texture->width) * texture->height, 100 * 100);
    EXPECT_NEAR(static_cast<double>(texture->width) / texture->height, 2.0, 0.05) << "its shape is kept";
    // A separate limit on the size of the file's own picture: 1000 x 1000 is over 90,000, so it is
    // refused and not scaled down as the first one was.
    TextureMgr::m_Limits.maxDecodePixels = 300 * 300;
    const std::string huge = MakePng(c.dir, "huge.png", 1000, 1000);
    c.FramesOf(c.mgr->LoadTexture(huge));
    EXPECT_EQ(TextureMgr::m_Textures.count(huge), 0u) << "refused before it is decoded";
}

TEST(TextureMgr, TheCopyIsBilinearBetweenTheSourcesEdges) {
    // 2 x 2, top row first: 0 100 / 200 255 in red.
    engine::Texture source;
    source.name = "src";
    source.width = source.height = 2;
    std::vector<uint8_t> px(16, 255);
    const uint8_t reds[4] = {0, 100, 200, 255};
    // Red is the first of each pixel's four bytes, so the values go to bytes 0, 4, 8 and 12 while
    // the rest stay at 255.
    for (int i = 0; i < 4; ++i) px[i * 4] = reds[i];
    source.pixels = std::make_shared<const std::vector<uint8_t>>(px);
    // Each output row falls on source columns 0, 0, halfway and 1, so the top row reads 0, 0, 50,
    // 100. Counted from the bottom, rows 0 and 1 take the lower source row, row 2 lies halfway and
    // row 3 takes the upper. The halfway row therefore starts at (0 + 200) / 2 = 100 and ends at
    // (100 + 255) / 2 = 177.5, rounded to 178.
    const auto scaled = TextureMgr::ScaleTexture(source, 4, 4);
    ASSERT_NE(scaled, nullptr);
    std::vector<int> red;
    for (size_t i = 0; i < 16; ++i) red.push_back((*scaled->pixels)[i * 4]);
    // Sampled at x / 4 and y / 4 from the lower-left edge, held at the edges.
    EXPECT_EQ(red,
              (std::vector<int>{0, 0, 50, 100, 100, 100, 139, 178, 200, 200, 228, 255, 200, 200, 228, 255}));
    // A size of zero gives null and not an empty texture, so callers have to test the result.
    EXPECT_EQ(TextureMgr::ScaleTexture(source, 0, 4), nullptr);
}

TEST(TextureMgr, ClearingAllKeepsWhatHoldersStillUse) {
    Cache c;
    const std::string path = MakePng(c.dir, "skin.png", 4, 4);
    c.FramesOf(c.mgr->LoadTexture(path));
    // A second owner is taken before the cache is cleared. It alone keeps the 4 x 4 x 4 = 64 bytes
    // readable afterwards.
    std::shared_ptr<const engine::Texture> inUse = TextureMgr::m_Textures.at(path);
    TextureMgr::ClearAllTexture();
    EXPECT_TRUE(TextureMgr::m_Textures.empty());
    EXPECT_EQ(inUse->pixels->size(), 64u);
    TextureMgr::ClearAllTexture();  // nothing left to clear
    EXPECT_TRUE(TextureMgr::m_Textures.empty());
}

}  // namespace
