// Test runtime and folders.
#include "support/TestApp.h"

#include <fstream>
#include <random>
#include <sstream>

#include "core/AppConst.h"
#include "core/AppTime.h"

namespace testsupport {

// Builds a disposable engine runtime whose files live in a uniquely named temporary folder, with
// helpers to read, write and copy files. TestApp captures the log first, then fills the runtime
// options with a fake clock and folders under its TempDir, and starts the runtime last. Teardown
// runs the other way round, and the folder goes at the very end because it is the first member
// declared.
TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto p = base / ("chipfall-test-" + std::to_string(rd()) + std::to_string(rd()));
        // Returns false when the name already exists, so a collision draws two new numbers and
        // tries again.
        if (std::filesystem::create_directory(p)) {
            m_Path = p;
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_Path, ec);
}

TestApp::TestApp(TestAppOptions options) : m_Log(std::make_shared<engine::CapturingLogSink>()) {
    m_LogScope = std::make_unique<engine::ScopedLogSink>(m_Log);
    auto clock = std::make_unique<engine::FakeClock>(0.0);
    // Taken before ownership moves into the options, because the unique_ptr is empty afterwards.
    m_Clock = clock.get();
    engine::RuntimeOptions o;
    o.clock = std::move(clock);
    o.dataFolder = options.dataFolder.empty() ? std::filesystem::path(CHIPFALL_DATA_DIR) : options.dataFolder;
    o.persistentDataPath = PersistentDataPath();
    o.storageRoot = StorageRoot();
    o.systemLanguage = options.systemLanguage;
    o.screenWidth = options.screenWidth;
    o.screenHeight = options.screenHeight;
    std::filesystem::create_directories(o.persistentDataPath);
    std::filesystem::create_directories(o.storageRoot);
    m_Runtime = std::make_unique<engine::Runtime>(std::move(o));
    AppConst::Reset();
    AppTime::Reset();
}

TestApp::~TestApp() {
    // Destroyed while the log scope is still in place, so what it logs on shutdown is still
    // captured.
    m_Runtime.reset();
    AppConst::Reset();
    m_LogScope.reset();
}

std::filesystem::path CopyDataFolder(const TempDir& dir, const std::map<std::string, std::string>& files,
                                     const std::vector<std::string>& without) {
    std::filesystem::copy(CHIPFALL_DATA_DIR, dir.Path(), std::filesystem::copy_options::recursive);
    // A leaf that is missing is ignored, but a folder that still has contents makes this throw.
    for (const auto& leaf : without) std::filesystem::remove(dir / leaf);
    // Written after the removals, so a path named in both lists ends up with the content given
    // here.
    for (const auto& [path, content] : files) WriteFile(dir / path, content);
    return dir.Path();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace testsupport
