// The application clock in milliseconds: the unscaled reading of the current frame, and the
// scaled play clock whose rate the play run sets (0 while paused, the game speed while playing).
#pragma once

#include <atomic>

class AppTime {
public:
    // Once per frame, by the application root, before the play run updates.
    static void _Update();

    // The unscaled reading of the current frame; any thread may read it.
    static double UnscaleTime_ms() { return s_UnscaleTime_ms.load(std::memory_order_relaxed); }
    // The unscaled clock read now rather than at the frame: when an input arrives. Any thread.
    static double Now_ms() { return EngineNow_ms(); }
    static double ScaleTime_ms();
    static void SetTimeScale(double v);
    static double TimeScale() { return s_TimeScale; }

    // Back to the values of first use, taken from the engine clock now (start-up and tests).
    static void Reset();

private:
    static double EngineNow_ms();

    static inline double s_TimeScale = 1.0;
    static inline double s_LastedTime_ms = 0;
    static inline double s_LastTimeScale_ms = 0;
    static inline bool s_Initialised = false;
    static inline std::atomic<double> s_UnscaleTime_ms{0};
};
