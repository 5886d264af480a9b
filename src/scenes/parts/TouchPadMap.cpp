// The touch-pad table.
#include "scenes/parts/TouchPadMap.h"

#include <string>

EPad TouchPadMap::PadOf(std::string_view laneName, std::string_view colliderName) {
    std::string code(laneName);
    for (size_t at; (at = code.find("Lane")) != std::string::npos;) code.erase(at, 4);
    const bool fore = colliderName == "Fore";
    if (code == "BD") return EPad::BD;
    if (code == "SD") return EPad::SD;
    if (code == "LC") return EPad::LC;
    if (code == "HT") return EPad::HT;
    if (code == "LT") return EPad::LT;
    if (code == "FT") return EPad::FT;
    if (code == "CY") return fore ? EPad::CY : EPad::RD;
    if (code == "HH") return fore ? EPad::HH : EPad::HHO;
    return EPad::HH;
}
