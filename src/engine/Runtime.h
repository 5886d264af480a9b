// The engine services of one running application: clock, frame loop, objects and scenes,
// preferences, the data folder and the storage folders. One exists at a time; the program builds
// it in main, a test builds its own and throws it away.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/input/KeyInput.h"
#include "engine/io/Resources.h"
#include "engine/scene/SceneRegistry.h"

namespace engine {

class ComponentFactory;
class EventSystem;
class IRenderer;
class ITextMeasurer;
class LayoutLibrary;
class NullRenderer;
class PointerInput;
class TweenManager;
struct DrawList;

struct RuntimeOptions {
    std::unique_ptr<IClock> clock;                 // default: the steady clock
    std::unique_ptr<PreferenceStore> preferences;  // default: in memory
    std::filesystem::path dataFolder;              // files shipped with the program (data/)
    std::filesystem::path persistentDataPath;      // the program's private data folder
    std::filesystem::path storageRoot;             // song roots and skins
    std::filesystem::path logFile;                 // empty: no log file
    int screenWidth = 1920;
    int screenHeight = 1080;
    bool multiTouch = false;
    bool headless = true;
    std::string systemLanguage = "en";  // BCP 47-like: "zh-CN", "en-US"
    std::string version = CHIPFALL_VERSION;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime& Current();
    static Runtime* TryCurrent();

    const IClock& Clock() const { return *m_Clock; }
    // A fake clock, when the runtime was built with one (tests); else null.
    FakeClock* TestClock() const { return dynamic_cast<FakeClock*>(m_Clock.get()); }
    double RealtimeSinceStartup() const { return m_Clock->RealtimeSinceStartup(); }
    FrameLoop& Loop() { return m_Loop; }
    // Key events of this frame, handed out after the objects' updates.
    KeyInput& Keys() { return m_Keys; }
    PreferenceStore& Prefs() { return *m_Prefs; }
    const Resources& Data() const { return m_Data; }
    // Files of the data folder found missing or broken (a layout, a table): each named once, in
    // the order found, for the notice that the installation is damaged. Any thread.
    void ReportDamagedDataFile(const std::string& relativePath);
    std::vector<std::string> DamagedDataFiles() const;
    size_t DamagedDataFileCount() const;
    // Cameras, colliders, renderers and canvases of the live objects.
    SceneRegistry& Scene() { return m_Scene; }
    const SceneRegistry& Scene() const { return m_Scene; }
    TweenManager& Tweens() { return *m_Tweens; }
    // Mouse, touch and typed text of this frame, taken up after the key events.
    PointerInput& Pointer() { return *m_Pointer; }
    EventSystem& Events() { return *m_Events; }
    // Component kinds by name, for layouts; the engine's own are there from the start.
    ComponentFactory& Components() { return *m_Components; }
    // Layout resources ("Prefab/...") under the data folder.
    LayoutLibrary& Layouts() { return *m_Layouts; }
    const ITextMeasurer& TextMeasurer() const { return *m_TextMeasurer; }
    // The renderer's font replaces the fixed-width measurer.
    void SetTextMeasurer(std::unique_ptr<ITextMeasurer> measurer);
    // Draws each frame's list at the end of the frame; the null renderer until one is set.
    void SetRenderer(IRenderer* renderer);
    NullRenderer& HeadlessRenderer() { return *m_NullRenderer; }
    const DrawList& LastDrawList() const { return *m_DrawList; }

    const std::filesystem::path& DataFolder() const { return m_Options.dataFolder; }
    const std::filesystem::path& PersistentDataPath() const { return m_Options.persistentDataPath; }
    const std::filesystem::path& StorageRoot() const { return m_Options.storageRoot; }
    const std::filesystem::path& LogFilePath() const { return m_Options.logFile; }
    const std::string& Version() const { return m_Options.version; }
    const std::string& SystemLanguage() const { return m_Options.systemLanguage; }
    int ScreenWidth() const { return m_Options.screenWidth; }
    int ScreenHeight() const { return m_Options.screenHeight; }
    // The window layer reports a resize here; tests change the shape of the screen.
    void SetScreenSize(int width, int height) {
        m_Options.screenWidth = width;
        m_Options.screenHeight = height;
    }
    bool MultiTouchEnabled() const { return m_Options.multiTouch; }
    bool Headless() const { return m_Options.headless; }

    // Objects of the current scene, in creation order; a new object goes under `parent` (last
    // child) or stands at the root.
    GameObject& CreateObject(const std::string& name, GameObject* parent = nullptr);
    // Any object of that name, at the root or below.
    GameObject* Find(const std::string& name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    // Objects without a parent, in creation order.
    void RootObjects(std::vector<GameObject*>& out) const;
    // A copy of the subtree under `parent` (at the root when null), with the original's local
    // transform, active flags and every component that can copy itself; references inside the
    // subtree point into the copy. The copies wake once the whole copy exists.
    GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);
    // Destroyed with its whole subtree at the end of the frame (at once outside a frame).
    void Destroy(GameObject& object);
    size_t ObjectCount() const { return m_Objects.size(); }

    // Scenes are set-up functions by name; loading one happens at the end of the frame: objects
    // not kept across loads are destroyed, then the scene's function runs.
    void RegisterScene(const std::string& name, std::function<void(Runtime&)> setUp);
    void LoadScene(const std::string& name);
    const std::string& ActiveScene() const { return m_ActiveScene; }

    void Quit() { m_Loop.RequestQuit(); }
    // True while the runtime tears its objects down; nothing new should be created then.
    bool IsShuttingDown() const { return m_ShuttingDown; }

    // Steps the fake clock by dt seconds and runs one frame (tests).
    void Step(double dt);
    // Runs frames of dt seconds until `seconds` have passed (tests).
    void StepFor(double seconds, double dt = 0.01);

private:
    friend class GameObject;
    void OnObjectGone(GameObject& object);
    void Render();
    void UpdateObjects(bool fixed);
    void EndOfFrame();
    void SweepDestroyed();
    void DestroyAll();

    RuntimeOptions m_Options;
    std::unique_ptr<IClock> m_Clock;
    std::unique_ptr<PreferenceStore> m_Prefs;
    Resources m_Data;
    SceneRegistry m_Scene;
    std::unique_ptr<TweenManager> m_Tweens;
    std::unique_ptr<PointerInput> m_Pointer;
    std::unique_ptr<EventSystem> m_Events;
    std::unique_ptr<ComponentFactory> m_Components;
    std::unique_ptr<LayoutLibrary> m_Layouts;
    std::unique_ptr<ITextMeasurer> m_TextMeasurer;
    std::unique_ptr<NullRenderer> m_NullRenderer;
    std::unique_ptr<DrawList> m_DrawList;
    IRenderer* m_Renderer = nullptr;
    FrameLoop m_Loop;
    KeyInput m_Keys;
    std::shared_ptr<FileLogSink> m_FileSink;
    mutable std::mutex m_DamagedLock;
    std::vector<std::string> m_DamagedDataFiles;
    std::vector<std::unique_ptr<GameObject>> m_Objects;
    std::map<std::string, std::function<void(Runtime&)>> m_Scenes;
    std::string m_ActiveScene;
    std::string m_PendingScene;
    uint64_t m_DestroyMarks = 0;
    bool m_InFrame = false;
    bool m_Sweeping = false;
    bool m_ShuttingDown = false;
};

}  // namespace engine
