// Which key or MIDI note drives which pad ("KeyConfig.json"). The eleven drum pads hold 16 slots
// each: slot 0 the keyboard key, then three notes for each of the five MIDI devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CKeyAssign.h"
#include "core/ConfigFields.h"
#include "core/STPadValue.h"

class KeyConfig {
public:
    static inline STPadValue<std::vector<CKeyAssign>> keyAssign;

    // Every drum pad gets 16 empty slots, then the "Pad.ini" preset of that name fills them. The
    // other pads keep what they hold.
    static void Init(const std::string& key);
    // Fills the drum pads from the preset of that name; nothing when there is none.
    static void SetDefaultKeyAssign(const std::string& deviceName);

    // Compact JSON text: {"keyAssign": {pad: [slots] or null, ...}}.
    static std::string ToJson();
    // Applies a file's text; unreadable when it does not parse or is no object. A pad of the wrong
    // kind, and an SD pad with fewer than 16 slots, takes the slots of the preset of that name; an
    // entry of the wrong kind is an empty slot; the other pads keep what the file holds. Every drum
    // pad ends with 16 slots (a short one is padded with a warning) so that no reader runs past
    // its end and no pad loses the mapping it holds.
    static core::ApplyReport FromJson(std::string_view text, const std::string& preset = "Default");

    // Every pad empty (a fresh application, tests).
    static void RestoreDefaults() { keyAssign = {}; }
};
