// The root object of the main scene: the start-up after the start screen, the per-frame and
// fixed-step drivers, the main canvas's match to the screen's shape, and the orderly quit.
#pragma once

#include "engine/GameObject.h"
#include "engine/Task.h"

class AppManager : public engine::Component {
public:
    static AppManager* Instance() { return m_Instance; }

    // Once, after the first scene has loaded: the platform's time-zone hook, then the quit handler.
    static void Initialize();
    // Asks the platform to end the application; the quit handler then runs.
    static void Quit();
    // The quit handler itself (registered by Initialize).
    static bool OnQuit();

    // A screen narrower than 16:9.
    static bool isAspectChanged();

    static float m_FPS;

    void Awake() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    // Set when the start-up task has run to its end (tests, diagnostics).
    bool StartupDone() const { return m_StartupDone; }

private:
    engine::Task StartupTask();
    // The stored files the start-up found damaged, in one dialog.
    static void ShowDamagedStoredFiles();

    static inline AppManager* m_Instance = nullptr;
    float m_FPSTimer = 0;
    bool m_Narrow = false;  // the shape the main canvas was last matched to
    int m_FrameCount = 0;
    bool m_StartupDone = false;
};

// Platform hooks of the desktop build.
class CWin32 {
public:
    static void SetTimeZoneInfo() {}
};
