// The drawing tests' runtime in a window.
#include "support/RenderRig.h"

#include "engine/Runtime.h"

namespace testsupport {

// Runs a test application in a fixed-size window and hands back pictures of its frames. The
// constructor builds the application first, because the window is opened on its runtime. If that
// fails, ok() is false and SolidTexture and Frame must not be called, as both go through m_Host.
RenderRig::RenderRig(int width, int height, TestAppOptions options) {
    UseOffscreenWithoutDisplay();
    options.screenWidth = width;
    options.screenHeight = height;
    m_App = std::make_unique<TestApp>(options);
    engine::WindowHost::Options o;
    o.window.title = "chipfall test";
    o.window.width = width;
    o.window.height = height;
    o.window.resizable = false;
    m_Host = engine::WindowHost::Open(m_App->Runtime(), o, m_Error);
    if (m_Host) m_App->Runtime().Loop().SetVSyncCount(0);
}

RenderRig::~RenderRig() {
    // The window was opened on the application's runtime, so it has to go first.
    m_Host.reset();
    m_App.reset();
}

void RenderRig::SolidTexture(const std::string& name, int w, int h, Rgb c) {
    // Four bytes per pixel; the cast makes the product size_t from the start. A 2 x 2 texture
    // takes 16 bytes.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>(c.r);
        px[i + 1] = static_cast<uint8_t>(c.g);
        px[i + 2] = static_cast<uint8_t>(c.b);
        px[i + 3] = 255;
    }
    Renderer().Textures().AddPixels(name, w, h, px);
}

engine::Picture RenderRig::Frame(const std::string& name, double dt) {
    engine::Picture out;
    // The callback writes to a local, so it has to run within the Step below; if it does not, the
    // picture returned is empty.
    m_Host->RequestScreenshot(GlTestWindow::ShotPath(name), [&](bool, const engine::Picture& p) { out = p; });
    m_App->Step(dt);
    return out;
}

}  // namespace testsupport
