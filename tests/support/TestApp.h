// A throw-away engine runtime for tests: fake clock, in-memory preferences, temporary folders,
// the repository's data folder, and a capture of the log.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace testsupport {

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::string& leaf) const { return m_Path / leaf; }

private:
    std::filesystem::path m_Path;
};

struct TestAppOptions {
    std::filesystem::path dataFolder;  // default: the repository's data/
    std::string systemLanguage = "en";
    int screenWidth = 1920;
    int screenHeight = 1080;
};

class TestApp {
public:
    explicit TestApp(TestAppOptions options = {});
    ~TestApp();

    engine::Runtime& Runtime() { return *m_Runtime; }
    engine::FakeClock& Clock() { return *m_Clock; }
    engine::CapturingLogSink& LogCapture() { return *m_Log; }
    const TempDir& Dir() const { return m_Dir; }
    std::filesystem::path PersistentDataPath() const { return m_Dir / "data"; }
    std::filesystem::path StorageRoot() const { return m_Dir / "storage"; }

    void Step(double dt) { m_Runtime->Step(dt); }
    void StepFor(double seconds, double dt = 0.01) { m_Runtime->StepFor(seconds, dt); }

private:
    TempDir m_Dir;
    std::shared_ptr<engine::CapturingLogSink> m_Log;
    std::unique_ptr<engine::ScopedLogSink> m_LogScope;
    engine::FakeClock* m_Clock = nullptr;
    std::unique_ptr<engine::Runtime> m_Runtime;
};

// A copy of the repository's data/ in `dir`, with `files` (relative path -> content) written over
// it and `without` left out; the copy's path.
std::filesystem::path CopyDataFolder(const TempDir& dir, const std::map<std::string, std::string>& files,
                                     const std::vector<std::string>& without = {});

// Writes bytes to a file, creating its folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testsupport
