// The frame's layers in their order: the background picture (a texture a producer fills), the
// scene's cameras, the canvases, and the console layer over everything; and the vertical-sync
// setting of the frame loop reaching the window while it runs.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <thread>

#include "engine/Runtime.h"
#include "engine/canvas/Canvas.h"
#include "engine/canvas/Image.h"
#include "engine/gl/StreamTexture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"
#include "support/RenderRig.h"

namespace {

using testsupport::Near;
using testsupport::PixelAt;
using testsupport::RenderRig;
using testsupport::Rgb;

TEST(FrameOrder, DrawsBackgroundThenCamerasThenCanvasesThenTheConsole) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    auto& rt = rig.Runtime();
    // The background: a producer on another thread hands over a green frame.
    auto video = std::make_shared<engine::StreamTexture>(rig.Renderer().Textures().Device(), "video");
    std::thread producer([&] { video->Submit(4, 4, std::vector<uint8_t>(4 * 4 * 4, 0)); });
    producer.join();
    std::thread green([&] {
        std::vector<uint8_t> px(4 * 4 * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = 200, px[i + 3] = 255;
        video->Submit(4, 4, std::move(px));
    });
    green.join();
    rig.Renderer().SetBackgroundStream(video);

    // A camera that keeps what is below it and draws a red sprite in the middle.
    auto& cam = rt.CreateObject("Camera").AddComponent<engine::Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 1.2f;
    cam.clearFlags = engine::Camera::ClearFlags::Depth;
    rig.SolidTexture("red", 100, 100, {255, 0, 0});
    auto sprite = std::make_shared<engine::Sprite>();
    auto tex = std::make_shared<engine::Texture>();
    tex->name = "red";
    sprite->texture = tex;
    sprite->rect = {0, 0, 100, 100};
    auto& o = rt.CreateObject("Sprite");
    o.transform().SetLocalPosition({0, 0, 10});
    o.AddComponent<engine::SpriteRenderer>().sprite = sprite;  // x 110..210, rows 70..170

    // A canvas image over the sprite's right half.
    auto& root = rt.CreateObject("Canvas");
    root.AddComponent<engine::RectTransform>();
    root.AddComponent<engine::Canvas>().referenceResolution = {320, 240};
    auto& box = rt.CreateObject("Box", &root);
    auto& r = box.AddComponent<engine::RectTransform>();
    r.anchorMin = r.anchorMax = r.pivot = {0, 0};
    r.anchoredPosition = {160, 70};
    r.sizeDelta = {100, 100};  // x 160..260, rows 70..170
    box.AddComponent<engine::Image>().color = {0, 0, 1, 1};

    // The console layer: a white square over the canvas's right half.
    rig.Host().Console()->SetHook({[] { return true; },
                                   [] {
                                       ImGui::GetForegroundDrawList()->AddRectFilled(
                                           {210, 70}, {260, 170}, IM_COL32(255, 255, 255, 255));
                                   }});
    const auto shot = rig.Frame("frame_order");
    EXPECT_TRUE(Near(PixelAt(shot, 20, 20), {0, 200, 0})) << "the background where nothing covers it";
    EXPECT_TRUE(Near(PixelAt(shot, 130, 120), {255, 0, 0})) << "the camera's sprite over the background";
    EXPECT_TRUE(Near(PixelAt(shot, 180, 120), {0, 0, 255})) << "the canvas over the scene";
    EXPECT_TRUE(Near(PixelAt(shot, 235, 120), {255, 255, 255})) << "the console over the canvas";
    EXPECT_GE(video->FramesShown(), 1u);
}

TEST(FrameOrder, AppliesTheLoopsVerticalSyncWhileRunning) {
    RenderRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    for (int setting : {1, 0, 2, 0}) {
        SCOPED_TRACE(setting);
        rig.Runtime().Loop().SetVSyncCount(setting);
        rig.App().Step(0.01);
        EXPECT_EQ(rig.Host().GetWindow().VSyncCount(), setting > 0 ? 1 : 0);
        // EGL reports the interval back; Mesa's software GLX on Xvfb takes it and reports 0.
        if (rig.Host().GetWindow().VideoDriver() == "offscreen") {
            EXPECT_EQ(SDL_GL_GetSwapInterval(), setting > 0 ? 1 : 0);
        }
    }
}

}  // namespace
