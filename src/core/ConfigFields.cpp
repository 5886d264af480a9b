// Defaults, strict reading and writing of the settings records' field tables.
#include "core/ConfigFields.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>

namespace core {
namespace {

using Json = nlohmann::ordered_json;

// Merges several lambdas into one callable for std::visit, which picks the lambda by pointer type.
// None of the uses has a catch-all, so a new kind in ConfigField::Target does not compile until
// each visit handles it.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the compiler work out the lambda types from the braces, since they cannot be written by
// hand.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The default must hold exactly the field's type, as get_if does not convert. A double field with
// the default 1 throws because the row holds an int; it has to be 1.0.
template <class T>
void SetDefault(T* target, const ConfigField::Default& value, const char* name) {
    const T* v = std::get_if<T>(&value);
    if (!v) throw std::logic_error(std::string("default of the wrong kind for ") + name);
    *target = *v;
}

// Maps and lists have no default value in the table, so anything but monostate is a mistake in the
// row.
template <class T>
void SetNull(std::optional<T>* target, const ConfigField::Default& value, const char* name) {
    if (!std::holds_alternative<std::monostate>(value)) {
        throw std::logic_error(std::string("a map or list defaults to null: ") + name);
    }
    target->reset();
}

std::string WrongKind(const std::string& key, const char* expected) {
    return "\"" + key + "\" needs " + expected;
}

// Applies one value to one field; an error text when the value does not fit.
std::optional<std::string> ApplyValue(const std::string& key, const Json& v,
                                      const ConfigField::Target& target) {
    // Each branch changes the field only once the value has proved to fit, so a returned error
    // means the field still has its old value.
    return std::visit(Overloaded{
                          [&](std::string* s) -> std::optional<std::string> {
                              // Null is accepted for a text and empties it; for numbers and
                              // switches it is an error.
                              if (v.is_null()) {
                                  s->clear();
                              } else if (v.is_string()) {
                                  *s = v.get<std::string>();
                              } else {
                                  return WrongKind(key, "a text");
                              }
                              return std::nullopt;
                          },
                          [&](int* i) -> std::optional<std::string> {
                              // ReadInt32 leaves its output alone when it refuses, so the field
                              // can be passed directly.
                              if (!ReadInt32(v, *i)) return WrongKind(key, "a 32-bit integer");
                              return std::nullopt;
                          },
                          [&](double* d) -> std::optional<std::string> {
                              // Whole numbers count as numbers too, so 1 is accepted here as well
                              // as 1.5.
                              if (!v.is_number()) return WrongKind(key, "a number");
                              *d = v.get<double>();
                              return std::nullopt;
                          },
                          [&](bool* b) -> std::optional<std::string> {
                              if (!v.is_boolean()) return WrongKind(key, "true or false");
                              *b = v.get<bool>();
                              return std::nullopt;
                          },
                          [&](std::optional<StringMap>* m) -> std::optional<std::string> {
                              if (v.is_null()) {
                                  // Null and an empty object stay different: null leaves no map at
                                  // all, while {} gives a map without entries. FieldsToJson writes
                                  // the two apart in the same way.
                                  m->reset();
                                  return std::nullopt;
                              }
                              if (!v.is_object()) return WrongKind(key, "an object of texts");
                              // Collected in a local map and moved into the field at the end.
                              // Writing straight into the field would leave it half filled when a
                              // later item is not a text.
                              StringMap read;
                              for (const auto& [k, item] : v.items()) {
                                  if (!item.is_string()) return WrongKind(key, "an object of texts");
                                  read[k] = item.get<std::string>();
                              }
                              *m = std::move(read);
                              return std::nullopt;
                          },
                          [&](std::optional<StringList>* l) -> std::optional<std::string> {
                              if (v.is_null()) {
                                  l->reset();
                                  return std::nullopt;
                              }
                              if (!v.is_array()) return WrongKind(key, "a list of texts");
                              // Built aside for the same reason as the map: one bad item must not
                              // cost the field its old list.
                              StringList read;
                              for (const auto& item : v) {
                                  if (!item.is_string()) return WrongKind(key, "a list of texts");
                                  read.push_back(item.get<std::string>());
                              }
                              *l = std::move(read);
                              return std::nullopt;
                          },
                      },
                      target);
}

}  // namespace

// Works through the rows in order, so when a faulty row throws, the rows before it have already
// been reset.
void RestoreDefaults(std::span<const ConfigField> fields) {
    for (const auto& f : fields) {
        std::visit(Overloaded{
                       [&](std::string* p) { SetDefault(p, f.value, f.name); },
                       [&](int* p) { SetDefault(p, f.value, f.name); },
                       [&](double* p) { SetDefault(p, f.value, f.name); },
                       [&](bool* p) { SetDefault(p, f.value, f.name); },
                       [&](std::optional<StringMap>* p) { SetNull(p, f.value, f.name); },
                       [&](std::optional<StringList>* p) { SetNull(p, f.value, f.name); },
                   },
                   f.target);
    }
}

Json FieldsToJson(std::span<const ConfigField> fields) {
    Json obj = Json::object();
    for (const auto& f : fields) {
        // std::visit needs one common return type, so every branch returns Json, including those
        // for plain values.
        obj[f.name] = std::visit(Overloaded{
                                     [](const std::string* p) { return Json(*p); },
                                     [](const int* p) { return Json(*p); },
                                     [](const double* p) { return Json(*p); },
                                     [](const bool* p) { return Json(*p); },
                                     [](const std::optional<StringMap>* p) {
                                         // An absent map is written as null, which ApplyValue
                                         // turns back into an absent map.
                                         if (!*p) return Json(nullptr);
                                         Json m = Json::object();
                                         for (const auto& [k, v] : **p) m[k] = v;
                                         return m;
                                     },
                                     [](const std::optional<StringList>* p) {
                                         if (!*p) return Json(nullptr);
                                         Json l = Json::array();
                                         for (const auto& v : **p) l.push_back(v);
                                         return l;
                                     },
                                 },
                                 f.target);
    }
    return obj;
}

ApplyReport ApplyJson(const Json& obj, std::span<const ConfigField> fields) {
    ApplyReport report;
    if (!obj.is_object()) {
        report.unreadable = "the text is not a JSON object";
        return report;
    }
    for (const auto& [key, value] : obj.items()) {
        // The first row with the key's name takes the value. A key that matches no row runs
        // through the loop without effect, so files with additional keys still load.
        for (const auto& f : fields) {
            if (key != f.name) continue;
            if (auto error = ApplyValue(key, value, f.target)) report.badFields.push_back(std::move(*error));
            break;
        }
    }
    return report;
}

// The parse is complete before any field is touched, so broken text cannot leave a record half
// applied. The parser's message becomes the reason in the report.
ApplyReport ApplyJsonText(std::string_view text, std::span<const ConfigField> fields) {
    Json obj;
    try {
        obj = Json::parse(text);
    } catch (const std::exception& e) {
        ApplyReport report;
        report.unreadable = std::string(e.what());
        return report;
    }
    return ApplyJson(obj, fields);
}

bool ReadInt32(const Json& value, int& out) {
    // Unsigned values need their own branch first, because is_number_integer is true for them too.
    // Read as a signed 64-bit number, 18446744073709551615 would turn into -1 and pass the range
    // check below.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(u);
        return true;
    }
    if (value.is_number_integer()) {
        const auto i = value.get<std::int64_t>();
        // Both limits are allowed: -2147483648 is accepted and -2147483649 is not. Numbers stored
        // as fractions, even 3.0, reach the final return false.
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(i);
        return true;
    }
    return false;
}

std::string DumpCompact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace core
