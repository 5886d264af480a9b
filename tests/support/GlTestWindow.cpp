// The drawing tests' window.
#include "support/GlTestWindow.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

#include "engine/gl/Screenshot.h"

// The drawing tests read the shared list of library leaks at exit (tests/lsan.supp).
extern "C" const char* __lsan_default_options() {
    return "suppressions=" CHIPFALL_SOURCE_DIR "/tests/lsan.supp";
}

namespace testsupport {

// Call it before SDL starts its video part, which reads the variable then. Any SDL_VIDEODRIVER
// already in the environment is kept, even an empty one.
void UseOffscreenWithoutDisplay() {
    if (!engine::Window::DisplayProblem().empty() && !std::getenv("SDL_VIDEODRIVER")) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
}

GlTestWindow::GlTestWindow(int width, int height) {
    UseOffscreenWithoutDisplay();
    engine::WindowOptions o;
    o.title = "chipfall test";
    o.width = width;
    o.height = height;
    o.resizable = false;
    m_Window = engine::Window::Open(o, m_Error);
    // From here on ok() is false and there is no device; window(), size() and Shot() need a window
    // and must not be used.
    if (!m_Window) return;
    m_Window->SetVSyncCount(0);
    m_Device = engine::GlDevice::Create(m_Window->MaxTextureSize());
    glViewport(0, 0, width, height);
}

GlTestWindow::~GlTestWindow() {
    // Collect runs while the window still exists, so this order must stay. The device pointer
    // itself is released after the window.
    if (m_Device) m_Device->Collect();
    m_Window.reset();
}

std::filesystem::path GlTestWindow::ShotPath(const std::string& name) {
    return std::filesystem::path(CHIPFALL_SCREENSHOT_DIR) / (name + ".png");
}

engine::Picture GlTestWindow::Shot(const std::string& name) {
    engine::Picture p = engine::Screenshot::Capture(size());
    engine::Screenshot::SavePng(p, ShotPath(name));
    return p;
}

Rgb PixelAt(const engine::Picture& p, int x, int y) {
    // A point outside reads the nearest edge pixel: in a 320-wide picture x = 400 becomes 319. The
    // picture needs at least one pixel.
    x = std::clamp(x, 0, p.width - 1);
    y = std::clamp(y, 0, p.height - 1);
    // Four bytes per pixel, row after row: (10, 2) in a 320-wide picture starts at byte (2 * 320 +
    // 10) * 4 = 2600.
    const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
    return {px[0], px[1], px[2]};
}

bool Near(Rgb a, Rgb b, int tolerance) {
    // Each channel is held to the tolerance by itself: at 8, a difference of (8, 8, 8) is near and
    // (9, 0, 0) is not.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

int CountDiffering(const engine::Picture& p, int x0, int y0, int x1, int y1, Rgb background, int tolerance) {
    int n = 0;
    // Clipped here because PixelAt would otherwise count edge pixels again for points outside. An
    // empty or reversed rectangle gives 0.
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
            if (!Near(PixelAt(p, x, y), background, tolerance)) ++n;
        }
    }
    return n;
}

}  // namespace testsupport
