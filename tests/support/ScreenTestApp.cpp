// The screens' headless test application.
#include "support/ScreenTestApp.h"

namespace testsupport {

ScreenTestApp::ScreenTestApp(ScreenTestOptions options) {
    TestAppOptions app;
    app.screenWidth = options.screenWidth;
    app.screenHeight = options.screenHeight;
    if (!options.dataFiles.empty() || !options.withoutDataFiles.empty()) {
        m_Data = std::make_unique<TempDir>();
        app.dataFolder = CopyDataFolder(*m_Data, options.dataFiles, options.withoutDataFiles);
    }
    m_App = std::make_unique<TestApp>(app);
    // The loop's first frame has no length; screens start from the second.
    m_App->Step(0.01);
    m_World = std::make_unique<ScreenWorld>(m_App->Runtime());
}

ScreenTestApp::~ScreenTestApp() {
    m_World.reset();
    m_App.reset();
}

}  // namespace testsupport
