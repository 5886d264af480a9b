// The screens' headless test application.
#include "support/ScreenTestApp.h"

#include <filesystem>

namespace testsupport {

ScreenTestApp::ScreenTestApp(ScreenTestOptions options) {
    TestAppOptions app;
    app.screenWidth = options.screenWidth;
    app.screenHeight = options.screenHeight;
    if (!options.dataFiles.empty() || !options.withoutDataFiles.empty()) {
        m_Data = std::make_unique<TempDir>();
        std::filesystem::copy(CHIPFALL_DATA_DIR, m_Data->Path(), std::filesystem::copy_options::recursive);
        for (const auto& leaf : options.withoutDataFiles) std::filesystem::remove(*m_Data / leaf);
        for (const auto& [path, content] : options.dataFiles) WriteFile(*m_Data / path, content);
        app.dataFolder = m_Data->Path();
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
