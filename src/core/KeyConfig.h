// Which key or MIDI note drives which pad ("KeyConfig.json"). The eleven drum pads hold 16 slots
// each: slot 0 the keyboard key, then three notes for each of the five MIDI devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CKeyAssign.h"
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
    // Applies a file's text. Fails on a parse error, a value of the wrong kind, or an SD pad with
    // fewer than 16 slots; any other drum pad is brought to 16 slots (with a warning) so that no
    // reader runs past its end and no pad loses the mapping it holds.
    static std::optional<std::string> FromJson(std::string_view text);

    // Every pad empty (a fresh application, tests).
    static void RestoreDefaults() { keyAssign = {}; }
};
