// The level last chosen for one song, kept in "SongConfig.json" beside its chart file.
#pragma once

#include <array>
#include <string>

#include "core/ConfigFields.h"

class SongConfig {
public:
    std::string ver;
    int selectedLevel = 0;

    std::array<core::ConfigField, 2> Fields() {
        return {{{"ver", &ver, std::string()}, {"selectedLevel", &selectedLevel, 0}}};
    }
};
