// The touch-pad table.
#include "scenes/parts/TouchPadMap.h"

#include <string>

// Turns a name into a pad by exact, case-sensitive string comparison, in three lookups that share
// no state. The two lookups by lane and by button end in HH when nothing matches, so their callers
// get a pad for any text. The lookup by number returns nothing instead.
EPad TouchPadMap::PadOf(std::string_view laneName, std::string_view colliderName) {
    std::string code(laneName);
    // Every "Lane" is cut out, wherever it stands, so "LaneCY" becomes "CY". The search restarts
    // from the front because the text shifts after each cut.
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

EPad TouchPadMap::PadOfButton(std::string_view name) {
    if (name == "BD1" || name == "BD2") return EPad::BD;
    if (name == "SD1" || name == "SD2") return EPad::SD;
    if (name == "HH1" || name == "HH2") return EPad::HH;
    if (name == "HT") return EPad::HT;
    if (name == "LT") return EPad::LT;
    if (name == "FT") return EPad::FT;
    if (name == "CY") return EPad::RD;
    if (name == "LC") return EPad::LC;
    return EPad::HH;
}

std::optional<EPad> TouchPadMap::PadOfNumber(std::string_view name) {
    // Plain decimal digits only: no sign, no spaces, no leading zeros beyond "0" itself.
    if (name.empty() || name.size() > 2 || (name.size() == 2 && name[0] == '0')) return std::nullopt;
    int n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // At most two digits reach this point, so n cannot overflow. "10" gives 1 * 10 + 0 = 10.
    if (n > static_cast<int>(EPad::HP)) return std::nullopt;
    return static_cast<EPad>(n);
}
