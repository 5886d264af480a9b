// A throw-away runtime in a real window with the GL renderer, for tests that build a small scene,
// run a frame and look at its pixels. Pictures are kept under the build folder's screenshots/.
#pragma once

#include <memory>
#include <string>

#include "engine/gl/PictureDecoder.h"
#include "engine/window/WindowHost.h"
#include "support/GlTestWindow.h"
#include "support/TestApp.h"

namespace testsupport {

class RenderRig {
public:
    explicit RenderRig(int width = 320, int height = 240, TestAppOptions options = {});
    ~RenderRig();

    bool ok() const { return m_Host != nullptr; }
    const std::string& error() const { return m_Error; }
    engine::Runtime& Runtime() { return m_App->Runtime(); }
    TestApp& App() { return *m_App; }
    engine::WindowHost& Host() { return *m_Host; }
    engine::GlRenderer& Renderer() { return m_Host->Renderer(); }

    // A texture drawn by code: every pixel the same colour (0..255 each).
    void SolidTexture(const std::string& name, int w, int h, Rgb color);
    // Runs a frame of dt seconds and keeps it as screenshots/<name>.png.
    engine::Picture Frame(const std::string& name, double dt = 0.02);

private:
    std::unique_ptr<TestApp> m_App;
    std::unique_ptr<engine::WindowHost> m_Host;
    std::string m_Error;
};

}  // namespace testsupport
