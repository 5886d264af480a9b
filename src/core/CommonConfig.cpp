// Loading and saving of the settings records and thresholds, the per-song level file, and the
// re-indenting printer of the settings files.
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/AppConst.h"
#include "core/AppServices.h"
#include "core/Common.h"
#include "core/CustomConfig.h"
#include "core/KeyConfig.h"
#include "core/LocalConfig.h"
#include "core/Loom.h"
#include "core/SongConfig.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/StoredFile.h"

namespace fs = std::filesystem;

std::unique_ptr<CustomConfig> Common::m_CustomConfig = std::make_unique<CustomConfig>();
// A null pointer here and in m_KeyConfig means "not loaded yet": LoadConfig reads a record only
// while its pointer is null. The values themselves are reached through static members of the
// class.
std::unique_ptr<LocalConfig> Common::m_LocalConfig;
std::unique_ptr<KeyConfig> Common::m_KeyConfig;

namespace {

// Indexed by pad number. LoadPlayerPrefs falls back to these for a pad with no stored value, and
// ResetSettingsState restores them.
constexpr int kDefaultSensitivity[kDrumPadCount] = {10, 10, 10, 25, 25, 25, 10, 25, 20, 10, 25};

std::mutex g_DamagedLock;
std::vector<std::string> g_Damaged;

std::string SensKey(int pad) { return "sens_" + std::to_string(pad); }

fs::path ConfigFile(const std::string& file) { return fs::path(AppConst::CustomConfigPath()) / file; }

// The whole file as text (a UTF-8 byte-order mark dropped); Missing or a refusal otherwise.
engine::StoredRead ReadText(const fs::path& path) {
    auto read = engine::ReadStoredFile(path);
    if (read.Ok() && read.bytes.starts_with("\xEF\xBB\xBF")) read.bytes.erase(0, 3);
    return read;
}

// A settings file that cannot be read at all moves aside as "*.bad" before the fresh one is written,
// and the player hears of it once the main screen is up.
void SetAsideDamaged(const fs::path& path, const std::string& why) {
    const auto kept = engine::KeepAsDamaged(path);
    engine::Log::Error(path.filename().string() + " is damaged (" + why + "); " +
                       (kept ? "kept as " + kept->filename().string() : std::string("it could not be kept")) +
                       ", defaults are used");
    Common::ReportDamagedFile(path.filename().string());
}

void WarnBadFields(const std::string& file, const core::ApplyReport& report) {
    for (const auto& bad : report.badFields) {
        engine::Log::Warning(file + ": " + bad + "; the rest of the file is used");
    }
}

// Turns a failed write into an exception, so the caller decides what a failure means: SaveConfig
// lets it travel on, while SaveAsync and SaveSongJson log it and carry on.
void WriteOrThrow(const fs::path& path, std::string_view text) {
    const auto result = engine::WriteFileAtomic(path, text);
    if (!result.ok) throw std::runtime_error(path.filename().string() + ": " + result.error);
}

// A settings file that older versions kept in the data folder moves into "Configs"; when both
// exist, the one in "Configs" is the newer.
void MoveLegacyFile(const std::string& file) {
    const fs::path old = fs::path(AppConst::DataPath()) / file;
    const fs::path now = ConfigFile(file);
    std::error_code ec;
    if (fs::exists(old, ec) && fs::exists(now, ec)) fs::remove(old, ec);
    if (!fs::exists(old, ec)) return;
    fs::rename(old, now, ec);
    if (ec) {
        // A rename cannot cross file systems, but a copy can. The old file is removed only after
        // the copy succeeded, so a failure leaves at least one complete file behind.
        fs::copy_file(old, now, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::remove(old, ec);
    }
    if (ec) engine::Log::Warning("could not move " + file + " into Configs: " + ec.message());
}

// The latest snapshot waiting to be written for one file. Each worker job writes whatever is
// latest at the time it gets the file, so an older snapshot never lands after a newer one.
struct PendingSave {
    // Held for the whole disk write, so jobs for the same file run one after another.
    std::mutex writing;
    // Held only while the text is stored or taken, so a caller that saves does not wait for the
    // disk.
    std::mutex slot;
    // Empty once a job has taken the latest snapshot.
    std::optional<std::string> text;
};

// Entries are never erased and each lives on the heap, so the returned reference stays valid while
// the table grows. SaveAsync relies on this when its job captures the reference.
PendingSave& PendingFor(const fs::path& path) {
    static std::mutex tableLock;
    static std::map<std::string, std::unique_ptr<PendingSave>> table;
    std::lock_guard lock(tableLock);
    auto& entry = table[path.string()];
    if (!entry) entry = std::make_unique<PendingSave>();
    return *entry;
}

// Stores the newest snapshot under the file's slot and leaves the writing to a worker job. The
// text is completed on the calling thread, so later changes to the settings do not reach it.
// Failures are logged in the job and never reach the caller.
void SaveAsync(const std::string& file, const std::string& json) {
    const fs::path path = ConfigFile(file);
    PendingSave& pending = PendingFor(path);
    {
        std::lock_guard lock(pending.slot);
        pending.text = Common::JsonTree(json);
    }
    Loom::RunAsync([&pending, path] {
        // This lock must come before the text is taken. Otherwise job A could take snapshot 1, job
        // B take and write snapshot 2, and A then put snapshot 1 on top of it.
        std::lock_guard writing(pending.writing);
        std::optional<std::string> text;
        {
            std::lock_guard lock(pending.slot);
            text.swap(pending.text);
        }
        if (!text) return;  // a later job already wrote a newer snapshot
        try {
            WriteOrThrow(path, *text);
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("could not save settings, the previous file stays: ") +
                                 e.what());
        }
    });
}

}  // namespace

// Fills the sensitivities from the preferences under the keys "sens_0", "sens_1" and so on. A pad
// without a key gets its default, which is also stored, so the key exists from then on.
void Common::LoadPlayerPrefs() {
    auto& prefs = engine::Runtime::Current().Prefs();
    for (int pad = 0; pad < kDrumPadCount; ++pad) {
        const auto key = SensKey(pad);
        if (prefs.HasKey(key)) {
            sensitivity[pad] = prefs.GetInt(key, kDefaultSensitivity[pad]);
        } else {
            sensitivity[pad] = kDefaultSensitivity[pad];
            prefs.SetInt(key, kDefaultSensitivity[pad]);
        }
    }
}

void Common::SavePlayerPrefs() {
    auto& prefs = engine::Runtime::Current().Prefs();
    for (int pad = 0; pad < kDrumPadCount; ++pad) prefs.SetInt(SensKey(pad), sensitivity[pad]);
}

void Common::SaveLocalConfig() {
    SavePlayerPrefs();
    SaveAsync("LocalConfig.json", LocalConfig::ToJson());
}

void Common::SaveKeyConfig() { SaveAsync("KeyConfig.json", KeyConfig::ToJson()); }

// Writes on the calling thread and throws std::runtime_error when the write fails, unlike
// SaveLocalConfig and SaveKeyConfig, which go through SaveAsync.
void Common::SaveConfig(const std::string& file, std::string_view json) {
    WriteOrThrow(ConfigFile(file), JsonTree(json));
}

// Init has to run before the save, because SaveLocalConfig takes its snapshot at once: whatever
// the record holds at that moment is what reaches the file.
void Common::ResetLocalConfig() {
    m_LocalConfig = std::make_unique<LocalConfig>();
    LocalConfig::Init();
    SaveLocalConfig();
    engine::Log::Info("新建本地配置");
}

void Common::ResetKeyConfig() {
    m_KeyConfig = std::make_unique<KeyConfig>();
    KeyConfig::Init("Default");
    SaveKeyConfig();
    engine::Log::Info("新建按键配置");
}

// Loads the sensitivities and the three settings files. The local and key records are read once
// and skipped while their pointers are set; "Custom.json" is read again on every call. The folder
// is created first because the moves and the fresh files need it.
void Common::LoadConfig() {
    LoadPlayerPrefs();
    std::error_code ec;
    fs::create_directories(AppConst::CustomConfigPath(), ec);

    if (!m_LocalConfig) {
        MoveLegacyFile("LocalConfig.json");
        const fs::path file = ConfigFile("LocalConfig.json");
        engine::RemoveLeftoverTemporaries(file);
        auto read = ReadText(file);
        core::ApplyReport report;
        if (read.Ok()) {
            report = LocalConfig::FromJson(read.bytes);
            if (report.unreadable) SetAsideDamaged(file, *report.unreadable);
        } else if (read.Damaged()) {
            SetAsideDamaged(file, read.error);
        }
        // Values of the wrong kind do not lead to a reset: they are logged and the record counts
        // as loaded. A file that is absent, or that was just set aside as damaged, takes the other
        // branch, which writes a fresh one.
        if (read.Ok() && !report.unreadable) {
            WarnBadFields("LocalConfig.json", report);
            m_LocalConfig = std::make_unique<LocalConfig>();
            engine::Log::Info("载入本地配置");
        } else {
            ResetLocalConfig();
        }
    }

    if (!m_KeyConfig) {
        MoveLegacyFile("KeyConfig.json");
        const fs::path file = ConfigFile("KeyConfig.json");
        engine::RemoveLeftoverTemporaries(file);
        auto read = ReadText(file);
        core::ApplyReport report;
        if (read.Ok()) {
            report = KeyConfig::FromJson(read.bytes);
            if (report.unreadable) SetAsideDamaged(file, *report.unreadable);
        } else if (read.Damaged()) {
            SetAsideDamaged(file, read.error);
        }
        if (read.Ok() && !report.unreadable) {
            WarnBadFields("KeyConfig.json", report);
            m_KeyConfig = std::make_unique<KeyConfig>();
            engine::Log::Info("载入按键配置");
        } else {
            ResetKeyConfig();
        }
    }

    // Supplied from outside and never written: a damaged one stays where it is.
    MoveLegacyFile("Custom.json");
    if (const auto read = ReadText(ConfigFile("Custom.json")); read.Ok()) {
        // Switches that the file does not name keep their present value, since only keys found in
        // the text are applied.
        const auto report = core::ApplyJsonText(read.bytes, CustomConfig::Fields());
        if (!report.unreadable) {
            WarnBadFields("Custom.json", report);
            engine::Log::Info("载入第三方配置");
        }
    }
}

void Common::ReportDamagedFile(const std::string& name) {
    std::lock_guard lock(g_DamagedLock);
    // A name is listed once, however often the same file is reported before the list is taken.
    if (std::find(g_Damaged.begin(), g_Damaged.end(), name) == g_Damaged.end()) g_Damaged.push_back(name);
}

std::vector<std::string> Common::TakeDamagedFiles() {
    std::lock_guard lock(g_DamagedLock);
    // Hands the list over and leaves an empty one, so each report is delivered to one caller only.
    return std::exchange(g_Damaged, {});
}

// Stores the selected level beside the song file, in the same folder. An exception ends in a
// warning, so a folder that cannot be written does not disturb the caller.
void Common::SaveSongJson(const std::string& dtxFilePath) {
    try {
        SongConfig config;
        config.selectedLevel = AppServices::Screens().CurSongLevelIndex();
        const auto path = fs::path(dtxFilePath).parent_path() / "SongConfig.json";
        WriteOrThrow(path, JsonTree(core::DumpCompact(core::FieldsToJson(config.Fields()))));
    } catch (const std::exception& e) {
        engine::Log::Warning(e.what());
    }
}

SongConfig Common::LoadSongJson(const std::string& dtxFilePath) {
    const auto read = ReadText(fs::path(dtxFilePath).parent_path() / "SongConfig.json");
    if (!read.Ok()) return SongConfig{};
    SongConfig config;
    // All or nothing, unlike the settings files: a single value of the wrong kind discards the
    // whole record. The default record is returned, not the partly filled one.
    if (!core::ApplyJsonText(read.bytes, config.Fields()).Clean()) return SongConfig{};
    return config;
}

std::string Common::TreeLevel(int level) {
    // Text with more closing than opening brackets drives the level below zero. Without the clamp,
    // -1 would become an enormous length in the cast to size_t.
    return std::string(static_cast<size_t>(std::max(level, 0)), '\t');
}

// Expects compact JSON, since white space outside strings is copied through and would add to the
// line breaks made here. For example {"a":1} becomes an opening brace, a line with one tab and
// "a": 1, then a closing brace without indentation. The text is not validated.
std::string Common::JsonTree(std::string_view json) {
    std::string out;
    out.reserve(json.size() * 2);
    int level = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        // Indentation is added when the next character arrives, not with the line break, because
        // only then is the line known to have content. It must run before the string check, as a
        // key's opening quote starts a line too.
        if (level > 0 && !out.empty() && out.back() == '\n') out += TreeLevel(level);
        if (inString) {
            out += c;
            // The character after a backslash is copied without being interpreted, so an escaped
            // quote does not end the string. In a pair of backslashes the second clears the flag,
            // and a quote after the pair does end it.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                out += c;
                break;
            case ',':
                out += ",\n";
                break;
            case ':':
                out += ": ";
                break;
            case '[':
            case '{':
                out += c;
                out += '\n';
                ++level;
                break;
            case ']':
            case '}':
                out += '\n';
                // The level drops before the tabs are written, so the bracket lines up with the
                // line that opened it.
                --level;
                out += TreeLevel(level);
                out += c;
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// Returns the settings held in memory to their starting state, and LoadConfig will then read the
// files again. Stored preferences and files are not touched, so saved sensitivities come back with
// the next load.
void Common::ResetSettingsState() {
    m_LocalConfig.reset();
    m_KeyConfig.reset();
    m_CustomConfig = std::make_unique<CustomConfig>();
    LocalConfig::RestoreDefaults();
    KeyConfig::RestoreDefaults();
    CustomConfig::RestoreDefaults();
    for (int pad = 0; pad < kDrumPadCount; ++pad) sensitivity[pad] = kDefaultSensitivity[pad];
    m_PadKeyConfig.clear();
    m_PadKeyIndex.clear();
    // The returned names are dropped on purpose: reports from before the reset must not appear
    // after it.
    TakeDamagedFiles();
}
