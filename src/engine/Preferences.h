// The persistent key-value store for small values (integers, floats, texts).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace engine {

class PreferenceStore {
public:
    using Value = std::variant<int, float, std::string>;

    virtual ~PreferenceStore() = default;

    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // A key of another kind reads as the default.
    int GetInt(const std::string& key, int defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = {}) const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);

    // Writes pending changes to storage (nothing for the in-memory store). The frame loop calls it
    // once per frame, and the owner at quit.
    virtual void Save() {}
    bool IsDirty() const;
    // What went wrong reading the stored values (empty when nothing did); the runtime writes it to
    // its log file, which does not exist yet when the store is made.
    virtual std::string LoadProblem() const { return {}; }

protected:
    std::map<std::string, Value> Snapshot() const;
    void Replace(std::map<std::string, Value> values);
    void ClearDirty();

private:
    void Set(const std::string& key, Value value);

    mutable std::mutex m_Mutex;
    std::map<std::string, Value> m_Values;
    bool m_Dirty = false;
};

class MemoryPreferenceStore : public PreferenceStore {};

// A JSON object in one file; a file that does not parse (or is far too large) starts the store
// empty and is kept beside as "*.bad".
class JsonFilePreferenceStore : public PreferenceStore {
public:
    explicit JsonFilePreferenceStore(std::filesystem::path file);
    void Save() override;
    const std::filesystem::path& File() const { return m_File; }
    std::string LoadProblem() const override { return m_LoadProblem; }

private:
    std::filesystem::path m_File;
    std::string m_LoadProblem;
};

}  // namespace engine
