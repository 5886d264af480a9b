// Three switches of special editions ("Custom.json"), supplied from outside and only read; the
// navigation bar of the home screen obeys them.
#pragma once

#include <array>

#include "core/ConfigFields.h"

class CustomConfig {
public:
    static inline bool isHideHomePage = false;  // hide the first tab, open on the second
    static inline bool isHideVS = false;        // hide the versus button
    static inline bool isHideRank = false;      // hide the rank-list button

    static std::array<core::ConfigField, 3> Fields() {
        return {{{"isHideHomePage", &isHideHomePage, false},
                 {"isHideVS", &isHideVS, false},
                 {"isHideRank", &isHideRank, false}}};
    }
    static void RestoreDefaults() { core::RestoreDefaults(Fields()); }
};
