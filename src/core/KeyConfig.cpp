// The pad mapping: presets from "Pad.ini" applied to the 16 slots of each drum pad, and its file.
#include "core/KeyConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/Common.h"
#include "core/ConfigFields.h"
#include "engine/Log.h"
#include "engine/text/TextUtil.h"

namespace {

using Json = nlohmann::ordered_json;
using Pads = STPadValue<std::vector<CKeyAssign>>;

// Empty parts are kept: "a,,b" gives three parts, and an empty text gives one empty part. The
// parts are views into the text passed in, which has to outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// The drum pad a "Pad.ini" field names, or -1: unknown names and Capture (which has no slots).
int DrumPadOf(std::string_view name) {
    const int pad = Pads::IndexOf(name);
    return pad >= 0 && pad < kDrumPadCount ? pad : -1;
}

// Accepts an integer that fills the whole trimmed text: "12" passes, while "12x" fails because
// parsing stops before the end. On failure `out` may already hold the leading digits' value, so it
// is meaningful only after true.
bool ParseNumber(std::string_view text, int& out) {
    text = engine::TrimAscii(text);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// One slot object; null is an empty slot. An error text for any other value of the wrong kind.
std::optional<std::string> ReadAssign(const Json& v, CKeyAssign& out, bool& wasNull) {
    out = CKeyAssign{};
    wasNull = v.is_null();
    if (wasNull) return std::nullopt;
    if (!v.is_object()) return std::string("an assignment needs an object");
    for (const auto& [key, value] : v.items()) {
        int n = 0;
        if (key == "DeviceType" || key == "ID" || key == "Code") {
            if (!core::ReadInt32(value, n)) return "\"" + key + "\" needs a 32-bit integer";
        }
        // Other keys match none of these tests and are ignored; a key the object lacks leaves that
        // member at its CKeyAssign default.
        if (key == "DeviceType") out.DeviceType = static_cast<EInputDevice>(n);
        if (key == "ID") out.ID = n;
        if (key == "Code") out.Code = n;
    }
    return std::nullopt;
}

// Reads the file's pads over what the mapping holds. A pad whose value is of the wrong kind is left
// for the caller (in `badPads`); an entry of the wrong kind is an empty slot. Both are reported.
void ReadPads(const Json& obj, core::ApplyReport& report, std::vector<int>& badPads) {
    for (const auto& [name, value] : obj.items()) {
        // Unlike DrumPadOf, this also admits the pads outside the drum range, so their lists are
        // read too.
        const int pad = Pads::IndexOf(name);
        if (pad < 0) continue;
        // ToJson writes an empty list as null, so null empties the pad here; a drum pad gets blank
        // slots again at the end of FromJson.
        if (value.is_null()) {
            KeyConfig::keyAssign[pad].clear();
            continue;
        }
        if (!value.is_array()) {
            report.badFields.push_back("\"" + name + "\" needs an array or null");
            badPads.push_back(pad);
            continue;
        }
        std::vector<CKeyAssign> slots;
        int nulls = 0;
        for (const auto& item : value) {
            CKeyAssign a;
            bool wasNull = false;
            if (auto error = ReadAssign(item, a, wasNull)) {
                // The entry is not pushed yet, so the size is its index: the third entry is
                // reported as slot 2.
                report.badFields.push_back(name + " slot " + std::to_string(slots.size()) + ": " + *error);
                // An error at a later key leaves the earlier ones already stored, so the half-read
                // slot is reset.
                a = CKeyAssign{};
            }
            nulls += wasNull ? 1 : 0;
            // Bad and null entries are pushed too, because the position tells the device: dropping
            // one would move the later notes to other slots.
            slots.push_back(a);
        }
        if (nulls > 0) {
            engine::Log::Warning("KeyConfig.json: pad " + name + " holds " + std::to_string(nulls) +
                                 " empty entries; they are left unassigned");
        }
        KeyConfig::keyAssign[pad] = std::move(slots);
    }
}

}  // namespace

// The slots are blanked first because the preset writes only the ones it names; with an unknown
// preset name the drum pads stay blank.
void KeyConfig::Init(const std::string& key) {
    for (int pad = 0; pad < kDrumPadCount; ++pad) {
        keyAssign[pad] = std::vector<CKeyAssign>(Common::maxAssign);
    }
    SetDefaultKeyAssign(key);
}

void KeyConfig::SetDefaultKeyAssign(const std::string& deviceName) {
    const auto it = Common::m_PadKeyConfig.find(deviceName);
    if (it == Common::m_PadKeyConfig.end()) return;
    const auto fields = Split(it->second, ';');
    if (fields.size() < 2) {
        engine::Log::Error("默认按键设置初始格式错误");
        return;
    }
    for (const auto field : fields) {
        const auto parts = Split(field, '=');
        if (parts.size() != 2) {
            engine::Log::Error("默认按键设置初始格式错误: " + std::string(field));
            // Pads named by earlier fields keep their new slots, as they are written straight into
            // keyAssign.
            return;
        }
        const auto padName = engine::TrimAscii(parts[0]);
        const int pad = DrumPadOf(padName);
        if (pad < 0) continue;
        auto& slots = keyAssign[pad];
        // Resizing keeps existing assignments, so a slot the preset does not name retains its old
        // value unless Init has blanked it.
        slots.resize(Common::maxAssign);
        const auto entries = Split(parts[1], ',');
        int notes = 0;
        bool ignoredNotes = false;
        // The limit of five counts positions, so empty and unreadable entries use it up too.
        for (size_t i = 0; i < entries.size() && i < 5; ++i) {
            const auto entry = engine::TrimAscii(entries[i]);
            int number = 0;
            // The empty test has to come first, since substr(1) on an empty view throws.
            if (entry.empty() || !ParseNumber(entry.substr(1), number)) continue;
            if (entry[0] == 'K') {
                slots[0] = {EInputDevice::Keyboard, 0, number};
            } else if (entry[0] == 'M') {
                // Each device has three note slots; a fourth note would spill into the next device.
                if (notes == 3) {
                    ignoredNotes = true;
                    continue;
                }
                ++notes;
                for (int d = 1; d <= Common::midiDeviceNum; ++d) {
                    // Note n of device d sits in slot n + 3 * (d - 1), so every device gets the
                    // same notes. With five devices, "K32,M38,M40" puts key 32 in slot 0, note 38
                    // in slots 1, 4, 7, 10 and 13, and note 40 in slots 2, 5, 8, 11 and 14.
                    slots[static_cast<size_t>(notes + 3 * (d - 1))] = {EInputDevice::MidiIn, d, number};
                }
            }
        }
        if (ignoredNotes) {
            engine::Log::Warning("Pad.ini: preset " + deviceName + ", pad " + std::string(padName) +
                                 ": only the first three M entries are used");
        }
    }
}

std::string KeyConfig::ToJson() {
    Json pads = Json::object();
    for (int pad = 0; pad < Pads::Count; ++pad) {
        const auto& slots = keyAssign[pad];
        Json value = nullptr;
        if (!slots.empty()) {
            value = Json::array();
            for (const auto& a : slots) {
                value.push_back(
                    {{"DeviceType", static_cast<int>(a.DeviceType)}, {"ID", a.ID}, {"Code", a.Code}});
            }
        }
        pads[std::string(Pads::Names[static_cast<size_t>(pad)])] = std::move(value);
    }
    Json root = Json::object();
    root["keyAssign"] = std::move(pads);
    return core::DumpCompact(root);
}

core::ApplyReport KeyConfig::FromJson(std::string_view text, const std::string& preset) {
    core::ApplyReport report;
    Json root;
    try {
        root = Json::parse(text);
    } catch (const std::exception& e) {
        // Nothing has been written to keyAssign yet, so a text that fails here leaves the mapping
        // as it was.
        report.unreadable = std::string(e.what());
        return report;
    }
    if (!root.is_object()) {
        report.unreadable = "the text is not a JSON object";
        return report;
    }
    const auto before = keyAssign;
    std::vector<int> badPads;
    const auto pads = root.find("keyAssign");
    if (pads == root.end() || !pads->is_object()) {
        report.badFields.push_back("\"keyAssign\" needs an object");
        for (int pad = 0; pad < Pads::Count; ++pad) badPads.push_back(pad);
    } else {
        ReadPads(*pads, report, badPads);
        const auto sd = keyAssign[EPad::SD].size();
        // The search keeps an SD pad that is already listed as bad from being reported twice.
        if (sd < static_cast<size_t>(Common::maxAssign) &&
            std::find(badPads.begin(), badPads.end(), static_cast<int>(EPad::SD)) == badPads.end()) {
            report.badFields.push_back("the SD pad holds " + std::to_string(sd) + " assignments");
            badPads.push_back(static_cast<int>(EPad::SD));
        }
    }
    // A pad that could not be read takes the preset's slots; every other pad keeps what was read.
    if (!badPads.empty()) {
        const auto read = keyAssign;
        // Init writes into the live mapping, so what was read is set aside and put back
        // afterwards. A bad pad outside the drum range is not touched by Init and so ends with
        // what it held before the load.
        keyAssign = before;
        Init(preset);
        const auto presetSlots = keyAssign;
        keyAssign = read;
        for (const int pad : badPads) keyAssign[pad] = presetSlots[pad];
    }
    // The input manager reads 16 slots of every drum pad.
    for (int pad = 0; pad < kDrumPadCount; ++pad) {
        auto& slots = keyAssign[pad];
        // Longer lists are cut as well: of 18 entries the last two are dropped.
        if (slots.size() == static_cast<size_t>(Common::maxAssign)) continue;
        engine::Log::Warning("KeyConfig.json: pad " + std::string(Pads::Names[static_cast<size_t>(pad)]) +
                             " holds " + std::to_string(slots.size()) + " assignments instead of " +
                             std::to_string(Common::maxAssign) + "; brought to " +
                             std::to_string(Common::maxAssign));
        slots.resize(Common::maxAssign);
    }
    return report;
}
