// A small real window for drawing tests: under X (Xvfb) when there is a display, else SDL's
// offscreen driver (EGL). Its pictures are kept under the build folder's screenshots/.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/gl/GlDevice.h"
#include "engine/gl/PictureDecoder.h"
#include "engine/window/Window.h"

namespace testsupport {

// With no display and no driver chosen, SDL's offscreen driver draws with EGL instead of X.
void UseOffscreenWithoutDisplay();

class GlTestWindow {
public:
    explicit GlTestWindow(int width = 320, int height = 240);
    ~GlTestWindow();

    bool ok() const { return m_Window != nullptr; }
    const std::string& error() const { return m_Error; }
    engine::Window& window() { return *m_Window; }
    const std::shared_ptr<engine::GlDevice>& device() const { return m_Device; }
    glm::ivec2 size() const { return m_Window->DrawableSize(); }

    // The frame drawn so far, kept as screenshots/<name>.png.
    engine::Picture Shot(const std::string& name);
    static std::filesystem::path ShotPath(const std::string& name);

private:
    std::unique_ptr<engine::Window> m_Window;
    std::shared_ptr<engine::GlDevice> m_Device;
    std::string m_Error;
};

// Pixel facts of a picture (top row first, y down from the top).
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const engine::Picture& p, int x, int y);
bool Near(Rgb a, Rgb b, int tolerance = 8);
// Pixels in the rectangle [x0, x1) × [y0, y1) that differ from `background` by more than the
// tolerance.
int CountDiffering(const engine::Picture& p, int x0, int y0, int x1, int y1, Rgb background,
                   int tolerance = 24);

}  // namespace testsupport
