// The instrument a chart is played on, decided when the chart is read: it picks the play run's scene
// and the input event the run listens to.
#pragma once

#include <cstdint>

enum class InstrumentType : int32_t {
    Unknown = 0,  // nothing loaded
    Drum = 1,
    Piano = 2,
};
