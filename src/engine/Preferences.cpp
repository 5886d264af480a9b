// Preference store: in memory, or one JSON file written through the atomic writer.
#include "engine/Preferences.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/StoredFile.h"

namespace engine {

// Keeps typed values in a map behind one mutex, with a dirty flag that tells whether a save has
// anything to write. The file-backed store fills the map once in its constructor and starts clean.
// Setters and deletions then raise the flag, and Save turns a copy of the map into JSON and writes
// it out. Each public call locks for itself and the mutex is not recursive, so a method must not
// call another one while holding it.
bool PreferenceStore::HasKey(const std::string& key) const {
    std::lock_guard lock(m_Mutex);
    return m_Values.count(key) != 0;
}

void PreferenceStore::DeleteKey(const std::string& key) {
    std::lock_guard lock(m_Mutex);
    // Deleting an absent key changes nothing, so it causes no write.
    if (m_Values.erase(key)) m_Dirty = true;
}

void PreferenceStore::DeleteAll() {
    std::lock_guard lock(m_Mutex);
    m_Values.clear();
    // Raised even when the map was already empty.
    m_Dirty = true;
}

int PreferenceStore::GetInt(const std::string& key, int defaultValue) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return defaultValue;
    // Null when the key holds another kind; nothing is converted. With 2.0f stored, GetInt(key, 7)
    // gives 7.
    if (const int* v = std::get_if<int>(&it->second)) return *v;
    return defaultValue;
}

float PreferenceStore::GetFloat(const std::string& key, float defaultValue) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return defaultValue;
    if (const float* v = std::get_if<float>(&it->second)) return *v;
    return defaultValue;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return defaultValue;
    if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
    return defaultValue;
}

void PreferenceStore::SetInt(const std::string& key, int value) { Set(key, value); }
void PreferenceStore::SetFloat(const std::string& key, float value) { Set(key, value); }
void PreferenceStore::SetString(const std::string& key, const std::string& value) { Set(key, value); }

void PreferenceStore::Set(const std::string& key, Value value) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Values.find(key);
    // The kind counts as well as the value: int 1 over float 1.0 is a change. Setting the same
    // value every frame leaves the store clean and costs no file write.
    if (it != m_Values.end() && it->second == value) return;
    m_Values[key] = std::move(value);
    m_Dirty = true;
}

bool PreferenceStore::IsDirty() const {
    std::lock_guard lock(m_Mutex);
    return m_Dirty;
}

std::map<std::string, PreferenceStore::Value> PreferenceStore::Snapshot() const {
    std::lock_guard lock(m_Mutex);
    return m_Values;
}

void PreferenceStore::Replace(std::map<std::string, Value> values) {
    std::lock_guard lock(m_Mutex);
    m_Values = std::move(values);
    // The values just came from storage, so there is nothing to write back.
    m_Dirty = false;
}

void PreferenceStore::ClearDirty() {
    std::lock_guard lock(m_Mutex);
    m_Dirty = false;
}

// File form: {"key": {"i": 1}} / {"f": 0.5} / {"s": "text"}, so a value keeps its kind.
JsonFilePreferenceStore::JsonFilePreferenceStore(std::filesystem::path file) : m_File(std::move(file)) {
    RemoveLeftoverTemporaries(m_File);
    auto read = ReadStoredFile(m_File);
    // No file yet is the normal first start: the store is empty and clean, and no problem is
    // recorded.
    if (read.status == StoredRead::Status::Missing) return;
    std::string problem = read.error;
    if (read.Ok()) {
        try {
            const auto doc = nlohmann::json::parse(read.bytes);
            // Anything but an object (an array, a bare number) is as unreadable as broken text.
            if (!doc.is_object()) throw std::runtime_error("not a JSON object");
            // Filled aside and handed over whole, so an exception on the way leaves the store
            // empty rather than half loaded.
            std::map<std::string, Value> values;
            for (const auto& [key, v] : doc.items()) {
                // An entry of an unknown form is skipped without failing the load; the next
                // written save no longer contains it.
                if (!v.is_object()) continue;
                if (v.contains("i") && v["i"].is_number_integer()) {
                    values[key] = v["i"].get<int>();
                } else if (v.contains("f") && v["f"].is_number()) {
                    // Whole numbers are accepted here too, so {"f": 1} loads as 1.0f, while {"i":
                    // 1.5} fails the integer test above and is skipped.
                    values[key] = v["f"].get<float>();
                } else if (v.contains("s") && v["s"].is_string()) {
                    values[key] = v["s"].get<std::string>();
                }
            }
            Replace(std::move(values));
            return;
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    // Kept aside, so that the first save of the empty store does not replace what was there.
    const auto kept = KeepAsDamaged(m_File);
    m_LoadProblem = "preference file unreadable, starting empty: " + m_File.string() + ": " + problem +
                    (kept ? "; kept as " + kept->string() : std::string("; it could not be kept"));
    Log::Error(m_LoadProblem);
}

void JsonFilePreferenceStore::Save() {
    if (!IsDirty()) return;
    // Cleared before the snapshot is taken: a change made meanwhile on another thread marks the
    // store dirty again instead of being lost.
    ClearDirty();
    // Made an object explicitly: an empty store then writes {} and not null, which the constructor
    // would refuse as not an object.
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, v] : Snapshot()) {
        if (const int* i = std::get_if<int>(&v)) {
            // The double braces make an object with one member, such as {"i": 5}; single ones
            // would make the array ["i", 5].
            doc[key] = {{"i", *i}};
        } else if (const float* f = std::get_if<float>(&v)) {
            doc[key] = {{"f", *f}};
        } else {
            doc[key] = {{"s", std::get<std::string>(v)}};
        }
    }
    std::string text;
    try {
        // Text that is not valid UTF-8 gets replacement characters instead of making dump throw.
        // The false keeps non-ASCII letters unescaped.
        text = doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception& e) {
        Log::Error(std::string("preference store not saved: ") + e.what());
        return;
    }
    const auto result = WriteFileAtomic(m_File, text, 0600);
    if (!result.ok) Log::Error("preference store not saved: " + m_File.string() + ": " + result.error);
}

}  // namespace engine
