// The application clock.
#include "core/AppTime.h"

#include <cmath>
#include <cstdint>

#include "engine/Runtime.h"

// Turns the engine's real time into a per-frame reading and a scaled clock, both in milliseconds.
// Scaled time is the sum banked at earlier rate changes plus the time since the last one,
// multiplied by the current rate. Without a runtime the engine reading is 0.
double AppTime::EngineNow_ms() {
    auto* rt = engine::Runtime::TryCurrent();
    return rt ? rt->RealtimeSinceStartup() * 1000.0 : 0.0;
}

void AppTime::Reset() {
    s_TimeScale = 1.0;
    s_LastedTime_ms = 0;
    s_LastTimeScale_ms = EngineNow_ms();
    s_UnscaleTime_ms.store(0, std::memory_order_relaxed);
    s_Initialised = true;
}

void AppTime::_Update() {
    if (!s_Initialised) Reset();
    s_UnscaleTime_ms.store(EngineNow_ms(), std::memory_order_relaxed);
}

double AppTime::ScaleTime_ms() {
    if (!s_Initialised) Reset();
    return s_LastedTime_ms + (UnscaleTime_ms() - s_LastTimeScale_ms) * s_TimeScale;
}

void AppTime::SetTimeScale(double v) {
    if (!s_Initialised) Reset();
    // The time gathered so far is cut to whole milliseconds at every rate change.
    const double elapsed = (UnscaleTime_ms() - s_LastTimeScale_ms) * s_TimeScale;
    // Banked at the old rate, before the new one is set: 1000.5 ms at rate 1.5 is 1500.75 and adds
    // 1500.
    s_LastedTime_ms += static_cast<double>(static_cast<int64_t>(std::trunc(elapsed)));
    s_LastTimeScale_ms = UnscaleTime_ms();
    s_TimeScale = v;
}
