// The test robot: on the home screen it walks to a downloaded package, opens it, picks a song,
// chooses its last level and starts it; the play logic plays every chip perfectly; three seconds
// after the results it goes back to the package grid and starts again. It drives the home screen
// through the same moves the keys use. Switched on and off with Ctrl+Insert. Main thread.
#pragma once

#include <functional>
#include <random>

#include "engine/GameObject.h"
#include "engine/Task.h"

class AutoRobot : public engine::Component {
public:
    static AutoRobot* Instance() { return m_Instance; }

    void Awake() override;
    void OnDestroy() override;

    static void StartAutoRobot();
    // The home screen has built the song list of an opened package.
    static void SelectSong();
    // The play logic has settled a run.
    static void Settlement();
    // One step on the home screen: 0 up, 1 down, 2 left, 3 right.
    static void Move(int dir);

    static inline bool m_IsAutoPlay = false;
    // The results screen's way back to the home screen, installed by whoever shows the results.
    static inline std::function<void()> backToHome;

private:
    engine::Task SelectSongPkg();
    engine::Task SelectSongInSubFolder();
    engine::Task BackToHome();
    // Seeded with the whole seconds since start-up.
    std::mt19937 MakeRandom() const;

    static inline AutoRobot* m_Instance = nullptr;
};
