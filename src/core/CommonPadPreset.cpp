// The drum-kit presets of "Pad.ini" and the choice of the preset in use.
#include <cctype>

#include "core/Common.h"
#include "core/KeyConfig.h"
#include "core/LocalConfig.h"
#include "engine/text/TextUtil.h"

namespace {

// The preset name of a line whose first field is "Name=<name>"; empty for any other line.
std::string_view PresetName(std::string_view line) {
    // Without a semicolon the whole line is the first field. "Name=Rock;36" gives "Rock", while
    // "Name=A=B" is refused by the second search for an equals sign.
    const auto first = line.substr(0, line.find(';'));
    const auto eq = first.find('=');
    if (eq == std::string_view::npos || engine::TrimAscii(first.substr(0, eq)) != "Name") return {};
    const auto name = first.substr(eq + 1);
    if (name.find('=') != std::string_view::npos) return {};
    return engine::TrimAscii(name);
}

}  // namespace

// Stores each named line whole under its preset name. The index counts named lines only, so blank
// and other lines leave no gaps. A repeated name keeps its last line.
void Common::SetPadKeyConfig(std::string_view str) {
    int index = 0;
    while (!str.empty()) {
        const auto end = str.find('\n');
        const auto line = engine::TrimAscii(str.substr(0, end));
        // The last line may lack a line break; the rest of the text is then consumed, which ends
        // the loop.
        str.remove_prefix(end == std::string_view::npos ? str.size() : end + 1);
        const auto name = PresetName(line);
        if (name.empty()) continue;
        const std::string key(name);
        m_PadKeyConfig[key] = std::string(line);
        m_PadKeyIndex[key] = index++;
    }
}

void Common::SetCurrentDevice(const std::string& deviceName) {
    // Choosing the device already in use changes nothing, so KeyConfig::Init runs only on a real
    // change.
    if (deviceName == LocalConfig::curDevice) return;
    KeyConfig::Init(deviceName);
    LocalConfig::curDevice = deviceName;
}

// The match is case-sensitive, and a text with none of these names leaves the device as it is.
void Common::AutoSetDevice(std::string_view caps) {
    if (caps.find("PocketDrum") != std::string_view::npos ||
        caps.find("AeroBand") != std::string_view::npos) {
        SetCurrentDevice("AeroBand");
    } else if (caps.find("NUX") != std::string_view::npos) {
        SetCurrentDevice("NUX DM-200");
    }
}
