// The versus hit message: one pad hit of the local player in a versus run, as the versus server
// relays it to the opponent's track.
#pragma once

#include <nlohmann/json.hpp>

#include "core/EPad.h"
#include "game/Judge.h"

struct PKHitContent {
    bool hit = false;  // the hit matched a chip
    int idx = -1;      // the matched chip's index in the song's chip list
    EPad pad = EPad::Unknown;
    Judge dec = Judge::None;
    int combo = 0;  // the player's totals after the hit
    int score = 0;
    double time_ms = 0;  // the hit's input time stamp

    // The message's content object, keys in the order the opponent's client reads them.
    nlohmann::ordered_json ToJson() const;
};
