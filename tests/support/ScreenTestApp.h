// A headless application for screen tests: a test runtime on the fake clock and the null renderer,
// with the screens' world (language, main-thread queue, main canvas, input listeners, sound
// recorder). Layouts, texts and packaged files come from the repository's data/; a test that needs
// files of its own gets a copy of it with them added.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/ScreenWorld.h"
#include "support/TestApp.h"

namespace testsupport {

struct ScreenTestOptions {
    // Relative path in the data folder -> content; replaces or adds to a copy of data/.
    std::map<std::string, std::string> dataFiles;
    // Files of data/ left out of the copy ("Chan.ini").
    std::vector<std::string> withoutDataFiles;
    int screenWidth = 1920;
    int screenHeight = 1080;
};

class ScreenTestApp {
public:
    explicit ScreenTestApp(ScreenTestOptions options = {});
    ~ScreenTestApp();

    engine::Runtime& Runtime() { return m_App->Runtime(); }
    TestApp& App() { return *m_App; }
    ScreenWorld& World() { return *m_World; }
    engine::FakeClock& Clock() { return m_App->Clock(); }
    engine::CapturingLogSink& Log() { return m_App->LogCapture(); }

    void Step(double dt = 0.01) { m_App->Step(dt); }
    void StepFor(double seconds, double dt = 0.01) { m_App->StepFor(seconds, dt); }

private:
    std::unique_ptr<TempDir> m_Data;
    std::unique_ptr<TestApp> m_App;
    std::unique_ptr<ScreenWorld> m_World;
};

}  // namespace testsupport
