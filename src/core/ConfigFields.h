// The field tables of the settings records: each row names a static (or member) field, where it
// lives and its default. One table gives a record its defaults, its strict JSON reading and its
// JSON text, so the three can never disagree.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <nlohmann/ordered_map.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core {

// In the order written: the tone sets are offered in the order the settings list them.
using StringMap = nlohmann::ordered_map<std::string, std::string>;
using StringList = std::vector<std::string>;

struct ConfigField {
    using Target = std::variant<std::string*, int*, double*, bool*, std::optional<StringMap>*,
                                std::optional<StringList>*>;
    // monostate for a map or a list: they reset to null.
    using Default = std::variant<std::monostate, std::string, int, double, bool>;

    const char* name;
    Target target;
    Default value;
};

// Every field back to its default; throws std::logic_error when a row's default does not fit its
// field (a mistake in a table).
void RestoreDefaults(std::span<const ConfigField> fields);

// An object with one key per row, in table order.
nlohmann::ordered_json FieldsToJson(std::span<const ConfigField> fields);

// What reading a record's file found: nothing usable at all, or values that did not fit their fields.
struct ApplyReport {
    std::optional<std::string> unreadable;  // not JSON, or not an object: no field was touched
    std::vector<std::string> badFields;     // one text per value of the wrong kind

    bool Clean() const { return !unreadable && badFields.empty(); }
};

// Sets the fields from the keys of `obj` in the object's order; keys without a field are skipped,
// fields without a key keep their value. A value of the wrong kind (text or null for a number, a
// fraction or a value beyond 32 bits for an integer, anything but true or false for a switch, a
// map or list with one item that is no text) costs its own field only: that field keeps its value,
// the report names it, and the keys after it are still read.
ApplyReport ApplyJson(const nlohmann::ordered_json& obj, std::span<const ConfigField> fields);

// Parses text and applies it as above; a parse error or a value that is not an object makes the
// file unreadable.
ApplyReport ApplyJsonText(std::string_view text, std::span<const ConfigField> fields);

// An integer that fits 32 bits.
bool ReadInt32(const nlohmann::ordered_json& value, int& out);

// Compact JSON text (no white space outside strings), UTF-8 kept; invalid UTF-8 is replaced
// rather than failing the save.
std::string DumpCompact(const nlohmann::ordered_json& j);

}  // namespace core
