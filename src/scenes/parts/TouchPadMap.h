// Which pad a touch on a lane hits: the lane object's name ("Lane" + lane code) and the name of
// the collider the touch's ray met there ("Fore" is the lane's main pad).
#pragma once

#include <optional>
#include <string_view>

#include "core/EPad.h"

class TouchPadMap {
public:
    TouchPadMap() = delete;

    // "BD", "SD", "LC", "HT", "LT", "FT" their own pads; "CY" the cymbal on "Fore", else the ride;
    // "HH" the closed hi-hat on "Fore", else the open one; any other name the hi-hat.
    static EPad PadOf(std::string_view laneName, std::string_view colliderName);
    // A flat scene's round button: "BD1"/"BD2", "SD1"/"SD2", "HH1"/"HH2", "HT", "LT", "FT", "LC"
    // their pads, "CY" the ride; any other name the hi-hat.
    static EPad PadOfButton(std::string_view buttonName);
    // A touch pad named by its pad's number, "0" to "10"; nothing for any other name.
    static std::optional<EPad> PadOfNumber(std::string_view name);
};
