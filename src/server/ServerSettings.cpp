// Defaults, validation and the file of the server settings.
#include "server/ServerSettings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "engine/io/AtomicFile.h"
#include "engine/io/PathResolver.h"
#include "engine/io/WebAddress.h"
#include "server/PrivateFiles.h"

namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::ordered_json;

// Exclusive bound: CheckGameConfig passes this minus one as the upper limit, so a judge window of
// 499 is valid and 500 is refused.
constexpr int maxJudgeWindowMs = 500;

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// The result has to pass CheckGameConfig, since LoadOrCreate writes it to the file and the next
// start validates it: three TwistList entries, Perfect 40 <= Good 80 <= Miss 150, and the five
// grades in Settlement.
ojson DefaultGameConfig() {
    ojson twist = ojson::array();
    const double table[][2] = {{1.5, 0.0}, {2.0, 0.1}, {2.5, 0.2}};
    for (const auto& t : table) twist.push_back({{"Twist", t[0]}, {"TwistRelax", t[1]}});
    return {
        {"globalPara",
         {{"ReduceSpeed", 3},
          {"ReduceSpeedMiss", 10},
          {"Twist", 2.0},
          {"TwistRelax", 0.1},
          {"TwistList", twist}}},
        {"Judge", {{"Miss", 150}, {"Good", 80}, {"Perfect", 40}}},
        {"Score", {{"Miss", 0}, {"Good", 50}, {"Perfect", 100}, {"FeverGood", 25}, {"FeverPerfect", 50}}},
        {"Settlement", {{"SS", 95}, {"S", 90}, {"A", 80}, {"B", 70}, {"C", 0}}},
    };
}

// Goes by how the number was written: 3 passes, while 3.0 and 1e2 are parsed as floating point and
// fail.
bool IsInt(const json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// An integer member within [lo, hi]; absent is allowed when `required` is false.
bool CheckInt(const json& obj, const char* key, int64_t lo, int64_t hi, bool required, std::string& error,
              const std::string& where) {
    const auto it = obj.find(key);
    if (it == obj.end()) {
        if (!required) return true;
        error = where + "." + key + " is missing";
        return false;
    }
    // IsInt has to come first, because get on a text or an object throws. On success error is left
    // as it was, which CheckPackages counts on.
    if (!IsInt(*it) || it->get<int64_t>() < lo || it->get<int64_t>() > hi) {
        error = where + "." + key + " must be a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi);
        return false;
    }
    return true;
}

bool CheckGameConfig(const json& c, std::string& error) {
    if (!c.is_object()) {
        error = "gameConfig must be an object";
        return false;
    }
    // The groups are checked before anything reads them: operator[] on a const JSON object needs
    // the key to exist, so contains must stand in front of it.
    for (const char* key : {"globalPara", "Judge", "Score", "Settlement"}) {
        if (!c.contains(key) || !c[key].is_object()) {
            error = std::string("gameConfig.") + key + " must be an object";
            return false;
        }
    }
    const json& judge = c["Judge"];
    for (const char* key : {"Perfect", "Good", "Miss"}) {
        if (!CheckInt(judge, key, 0, maxJudgeWindowMs - 1, true, error, "gameConfig.Judge")) return false;
    }
    // The loop above has shown these to be whole numbers in range, so get<int> cannot throw. Equal
    // windows are allowed: 40, 40, 40 passes, but Perfect 90 with Good 80 is refused.
    if (!(judge["Perfect"].get<int>() <= judge["Good"].get<int>() &&
          judge["Good"].get<int>() <= judge["Miss"].get<int>())) {
        error = "gameConfig.Judge needs Perfect <= Good <= Miss";
        return false;
    }
    for (const char* key : {"Miss", "Good", "Perfect", "FeverGood", "FeverPerfect"}) {
        if (!CheckInt(c["Score"], key, 0, 1000000, true, error, "gameConfig.Score")) return false;
    }
    // These are required because GradeThresholds reads the five with at(), which throws on a
    // missing key.
    for (const char* key : {"SS", "S", "A", "B", "C"}) {
        if (!CheckInt(c["Settlement"], key, 0, 100, true, error, "gameConfig.Settlement")) return false;
    }
    const json& global = c["globalPara"];
    for (const char* key : {"ReduceSpeed", "ReduceSpeedMiss"}) {
        if (!CheckInt(global, key, 0, 1000, false, error, "gameConfig.globalPara")) return false;
    }
    const auto list = global.find("TwistList");
    // is_array comes before size, because an object with three members would have size 3 as well.
    // More than three entries are accepted.
    if (list == global.end() || !list->is_array() || list->size() < 3) {
        error = "gameConfig.globalPara.TwistList needs at least three entries, one per difficulty";
        return false;
    }
    for (const auto& item : *list) {
        if (!item.is_object()) {
            error = "gameConfig.globalPara.TwistList entries must be objects";
            return false;
        }
        for (const char* key : {"Twist", "TwistRelax"}) {
            // Both members may be absent from an entry; when present, whole and fractional numbers
            // pass and no range is applied.
            if (item.contains(key) && !item[key].is_number()) {
                error = std::string("gameConfig.globalPara.TwistList.") + key + " must be a number";
                return false;
            }
        }
    }
    return true;
}

// A relative folder path without "..", NUL, a leading separator or a drive letter.
bool IsSafeRelative(const std::string& path) {
    // Backslashes are refused outright because the split below knows '/' as the only separator. An
    // empty path fails here too, which makes a missing folderPath in CheckPackages an error.
    if (path.empty() || path.find('\\') != std::string::npos) return false;
    if (!engine::NormaliseRelativePath(path)) return false;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // Compares whole parts, so "pack/../x" is refused rather than resolved, while dots inside
        // a longer name, as in "a..b", do not stop this loop.
        if (part == ".." || part == ".") return false;
    }
    return true;
}

bool IsWebAddress(const std::string& url) { return engine::IsWebAddress(url); }

// error must be empty on entry, as the song check below uses it to tell whether CheckInt has
// already given a reason. FromJson clears it at its start.
bool CheckPackages(const json& tree, std::string& error) {
    if (!tree.is_object() || !tree.contains("folderList") || !tree["folderList"].is_array()) {
        error = "songPackages must be an object with a \"folderList\" array";
        return false;
    }
    size_t index = 0;
    for (const auto& pkg : tree["folderList"]) {
        // The index counts from 0 and goes up once per package, so a fault in the second one reads
        // "songPackages.folderList[1]" and so on.
        const std::string where = "songPackages.folderList[" + std::to_string(index++) + "]";
        if (!pkg.is_object()) {
            error = where + " must be an object";
            return false;
        }
        if (!CheckInt(pkg, "folderid", INT32_MIN, INT32_MAX, true, error, where)) return false;
        for (const char* key : {"size", "level", "order", "isAppleAudit", "no_intro"}) {
            if (!CheckInt(pkg, key, INT32_MIN, INT32_MAX, false, error, where)) return false;
        }
        for (const char* key : {"folderName", "folderZipPath", "uploadTime", "genre"}) {
            if (pkg.contains(key) && !pkg[key].is_string()) {
                error = where + "." + key + " must be a text";
                return false;
            }
        }
        // value() gives null for an absent folderPath, and null or a wrong type becomes "", which
        // IsSafeRelative refuses. The member is therefore required without a separate test.
        const std::string folder =
            pkg.value("folderPath", json()).is_string() ? pkg["folderPath"].get<std::string>() : "";
        if (!IsSafeRelative(folder) || folder.find('/') != std::string::npos) {
            error = where + ".folderPath must be one plain folder name";
            return false;
        }
        // value() with a text default throws when the member has another type; the loop over the
        // text members has ruled that out.
        const std::string zip = pkg.value("folderZipPath", std::string());
        if (!zip.empty() && !IsWebAddress(zip)) {
            error = where + ".folderZipPath must be an http or https address";
            return false;
        }
        if (const auto file = pkg.find("zipFile"); file != pkg.end()) {
            if (!file->is_string() || !IsSafeRelative(file->get<std::string>())) {
                error = where + ".zipFile must be a file name inside the package folder";
                return false;
            }
        }
        const auto songs = pkg.find("songList");
        if (songs == pkg.end()) continue;
        if (!songs->is_array()) {
            error = where + ".songList must be an array";
            return false;
        }
        for (const auto& song : *songs) {
            // The order matters: value() throws on anything but an object, so is_object leads, and
            // || stops at the first failing test.
            if (!song.is_object() ||
                !CheckInt(song, "song_id", INT32_MIN, INT32_MAX, true, error, where + ".songList") ||
                !song.value("title", json()).is_string() || !song.value("songPath", json()).is_string()) {
                if (error.empty())
                    error = where + ".songList entries need \"song_id\", \"title\" and \"songPath\"";
                return false;
            }
            const std::string path = song["songPath"].get<std::string>();
            // rfind with position 0 tests whether the path starts with the folder and a slash. For
            // "demo-pack", "demo-pack/neon-rush" passes, "demo-pack2/x" lacks the prefix, and
            // "demo-pack/" has length 10 = 9 + 1 and so names no song folder.
            if (!IsSafeRelative(path) || path.rfind(folder + "/", 0) != 0 ||
                path.size() == folder.size() + 1) {
                error = where + ".songList songPath must be \"" + folder + "/<song folder>\"";
                return false;
            }
        }
    }
    return true;
}

// An absent key gives an empty text, not nullopt, so callers whose default is not empty must ask
// contains before storing it. nullopt means error is set. where is put directly before the key and
// has to bring its own dot.
std::optional<std::string> Text(const json& obj, const char* key, std::string& error,
                                const std::string& where) {
    const auto it = obj.find(key);
    if (it == obj.end()) return std::string();
    if (!it->is_string()) {
        error = where + key + " must be a text";
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<std::vector<std::string>> TextList(const json& obj, const char* key, std::string& error) {
    std::vector<std::string> out;
    const auto it = obj.find(key);
    if (it == obj.end()) return out;
    if (!it->is_array()) {
        error = std::string("expiredSongs.") + key + " must be an array of texts";
        return std::nullopt;
    }
    for (const auto& v : *it) {
        if (!v.is_string()) {
            error = std::string("expiredSongs.") + key + " must be an array of texts";
            return std::nullopt;
        }
        out.push_back(v.get<std::string>());
    }
    return out;
}

// Binary mode keeps the bytes as they are on disk. An empty file gives an empty text rather than
// nullopt, so LoadOrCreate reports an empty settings file as invalid JSON, not as unreadable.
std::optional<std::string> ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The demo packages the demo-song generator makes (tools/make_demo_songs.cpp): a plain one, one
// whose names are stored as GBK, and one locked with the package password of the build settings.
ojson DemoPackageTree() {
    // Parsed on each call with exceptions on, so a slip in this text throws out of Defaults and
    // thus out of FromJson. It must also pass CheckPackages, because the first start writes it to
    // the file: each songPath begins with its own folderPath and a slash.
    return ojson::parse(R"({"folderList":[
        {"folderid":901,"folderPath":"demo-pack","folderName":"演示曲包 Demo Pack","zipFile":"demo-pack.zip",
         "uploadTime":"2024-05-01 10:00:00","genre":"首页","level":2,"order":2,"no_intro":1,
         "songList":[{"song_id":9001,"title":"清晨律动 Morning Groove","songPath":"demo-pack/morning-groove"},
                     {"song_id":9002,"title":"霓虹疾驰 Neon Rush","songPath":"demo-pack/neon-rush"}]},
        {"folderid":902,"folderPath":"中文曲包","folderName":"中文曲包 Chinese Pack","zipFile":"中文曲包.zip",
         "uploadTime":"2024-05-02 10:00:00","genre":"首页","level":3,"order":3,"no_intro":1,
         "songList":[{"song_id":9011,"title":"午夜蓝调 Midnight Blues","songPath":"中文曲包/午夜蓝调"}]},
        {"folderid":903,"folderPath":"locked-pack","folderName":"加密曲包 Locked Pack","zipFile":"locked-pack.zip",
         "uploadTime":"2024-05-03 10:00:00","genre":"首页","level":4,"order":4,"no_intro":1,
         "songList":[{"song_id":9021,"title":"变奏之旅 Shifting Road","songPath":"locked-pack/shifting-road"}]}
    ]})");
}

}  // namespace

// Members not set here keep the initial values of the class. The key length is not tested, so
// FromJson and LoadOrCreate do that before they call.
ServerSettings ServerSettings::Defaults(std::string key) {
    ServerSettings s;
    s.serverKey = std::move(key);
    s.gameConfig = DefaultGameConfig();
    s.songPackages = DemoPackageTree();
    return s;
}

// Lays the given keys over Defaults in a local object, so a failure part-way returns nothing
// half-filled. Keys it does not know are ignored, and ToJson does not write them back.
std::optional<ServerSettings> ServerSettings::FromJson(const json& j, std::string& error) {
    error.clear();
    if (!j.is_object()) {
        error = "the settings must be a JSON object";
        return std::nullopt;
    }
    const auto key = j.find("serverKey");
    // size() counts bytes, so a UTF-8 character outside ASCII counts as two or more of the 16.
    if (key == j.end() || !key->is_string() || key->get<std::string>().size() != 16) {
        error = "\"serverKey\" must be a text of 16 characters";
        return std::nullopt;
    }
    ServerSettings s = Defaults(key->get<std::string>());

    if (const auto v = Text(j, "bindAddress", error, ""); !v) {
        return std::nullopt;
    } else if (j.contains("bindAddress")) {
        s.bindAddress = *v;
    }
    for (const auto& [name, field] :
         {std::pair{"gameSrvPort", &s.gameSrvPort}, {"gameSrvWebPort", &s.gameSrvWebPort}}) {
        if (!CheckInt(j, name, 0, 65535, false, error, "settings")) return std::nullopt;
        if (j.contains(name)) *field = j[name].get<int>();
    }
    // These share a lower bound of 1, so 0 cannot be used to mean "no limit".
    const struct {
        const char* name;
        int* field;
        int hi;
    } counts[] = {{"maxClients", &s.maxClients, 1000000},
                  {"maxConnectionsPerAddress", &s.maxConnectionsPerAddress, 1000000},
                  {"ioThreads", &s.ioThreads, 64}};
    for (const auto& c : counts) {
        if (!CheckInt(j, c.name, 1, c.hi, false, error, "settings")) return std::nullopt;
        if (j.contains(c.name)) *c.field = j[c.name].get<int>();
    }
    for (const auto& [name, field] : {std::pair{"loginTimeoutSeconds", &s.loginTimeoutSeconds},
                                      std::pair{"idleTimeoutSeconds", &s.idleTimeoutSeconds}}) {
        const auto it = j.find(name);
        if (it == j.end()) continue;
        // Whole and fractional seconds both pass. The upper bound is one day, 24 * 3600 = 86400; 0
        // is refused and 0.5 is accepted.
        if (!it->is_number() || it->get<double>() <= 0 || it->get<double>() > 86400) {
            error = std::string(name) + " must be a number of seconds above 0 and at most 86400";
            return std::nullopt;
        }
        *field = it->get<double>();
    }
    if (const auto it = j.find("vsServer"); it != j.end()) {
        if (!it->is_object()) {
            error = "vsServer must be an object";
            return std::nullopt;
        }
        // Text gets "vsServer." with the dot and CheckInt "vsServer" without, since CheckInt adds
        // the dot itself.
        const auto address = Text(*it, "address", error, "vsServer.");
        if (!address || !CheckInt(*it, "port", 0, 65535, false, error, "vsServer")) return std::nullopt;
        if (it->contains("address")) s.vsAddress = *address;
        if (it->contains("port")) s.vsPort = (*it)["port"].get<int>();
    }
    for (const auto& [name, field] :
         {std::pair{"versionToReview", &s.versionToReview}, {"isVerifyCode", &s.isVerifyCode}}) {
        if (!j.contains(name)) continue;
        if (!j[name].is_boolean()) {
            error = std::string(name) + " must be true or false";
            return std::nullopt;
        }
        *field = j[name].get<bool>();
    }
    if (const auto it = j.find("promptList"); it != j.end()) {
        if (!it->is_array()) {
            error = "promptList must be an array";
            return std::nullopt;
        }
        for (const auto& p : *it) {
            // A missing member comes back from value() as null and fails its type test, so absent
            // and wrongly typed are treated alike.
            if (!p.is_object() || !p.value("title", json()).is_string() ||
                !p.value("message", json()).is_string() || !IsInt(p.value("msgType", json()))) {
                error = "promptList entries need \"title\", \"message\" (texts) and \"msgType\" (a number)";
                return std::nullopt;
            }
        }
        s.promptList = *it;
    }
    if (const auto it = j.find("clientConfig"); it != j.end()) {
        if (!it->is_object()) {
            error = "clientConfig must be an object";
            return std::nullopt;
        }
        const std::pair<const char*, std::string*> fields[] = {{"minVer", &s.minVer},
                                                               {"maxVer", &s.maxVer},
                                                               {"updateContent", &s.updateContent},
                                                               {"updatePackageUrl", &s.updatePackageUrl}};
        for (const auto& [name, field] : fields) {
            // No contains test is needed here: these four are empty by default, which is what Text
            // gives for an absent key.
            const auto v = Text(*it, name, error, "clientConfig.");
            if (!v) return std::nullopt;
            *field = *v;
        }
        if (!s.updatePackageUrl.empty() && !IsWebAddress(s.updatePackageUrl)) {
            error = "clientConfig.updatePackageUrl must be an http or https address";
            return std::nullopt;
        }
    }
    if (const auto it = j.find("expiredSongs"); it != j.end()) {
        if (!it->is_object()) {
            error = "expiredSongs must be an object";
            return std::nullopt;
        }
        auto md5 = TextList(*it, "md5", error);
        auto titles = TextList(*it, "titles", error);
        if (!md5 || !titles) return std::nullopt;
        // The stored sums are upper case whatever the file holds, so "ab12" becomes "AB12"; titles
        // are left as written.
        for (auto& m : *md5) m = Upper(m);
        s.expiredMd5 = std::move(*md5);
        s.expiredTitles = std::move(*titles);
    }
    if (const auto it = j.find("gameConfig"); it != j.end()) {
        // The block replaces the default as a whole and is not merged: a gameConfig that gives
        // just Judge is refused for the missing groups.
        if (!CheckGameConfig(*it, error)) return std::nullopt;
        s.gameConfig = *it;
    }
    if (const auto it = j.find("songPackages"); it != j.end()) {
        if (!CheckPackages(*it, error)) return std::nullopt;
        s.songPackages = *it;
    }
    for (const auto& [name, field] :
         {std::pair{"packageFolder", &s.packageFolder}, std::pair{"packageBaseUrl", &s.packageBaseUrl}}) {
        const auto v = Text(j, name, error, "");
        if (!v) return std::nullopt;
        if (j.contains(name)) *field = *v;
    }
    if (!s.packageBaseUrl.empty() && !IsWebAddress(s.packageBaseUrl)) {
        error = "packageBaseUrl must be an http or https address";
        return std::nullopt;
    }
    return s;
}

// Must name the same keys as FromJson, or a setting would be lost when the file is read back. A
// braced list whose items are each a pair starting with a text becomes an object, and ordered_json
// keeps the members in this order.
ojson ServerSettings::ToJson() const {
    return {
        {"serverKey", serverKey},
        {"bindAddress", bindAddress},
        {"gameSrvPort", gameSrvPort},
        {"gameSrvWebPort", gameSrvWebPort},
        {"vsServer", {{"address", vsAddress}, {"port", vsPort}}},
        {"maxClients", maxClients},
        {"maxConnectionsPerAddress", maxConnectionsPerAddress},
        {"loginTimeoutSeconds", loginTimeoutSeconds},
        {"idleTimeoutSeconds", idleTimeoutSeconds},
        {"ioThreads", ioThreads},
        {"versionToReview", versionToReview},
        {"isVerifyCode", isVerifyCode},
        {"promptList", promptList},
        {"clientConfig",
         {{"minVer", minVer},
          {"maxVer", maxVer},
          {"updateContent", updateContent},
          {"updatePackageUrl", updatePackageUrl}}},
        {"expiredSongs", {{"md5", expiredMd5}, {"titles", expiredTitles}}},
        {"gameConfig", gameConfig},
        {"songPackages", songPackages},
        {"packageFolder", packageFolder},
        {"packageBaseUrl", packageBaseUrl},
    };
}

std::optional<ServerSettings> ServerSettings::LoadOrCreate(const std::filesystem::path& dir,
                                                           const std::filesystem::path& buildSettings,
                                                           std::string& error) {
    const auto file = dir / fileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        const auto build = ReadFileText(buildSettings);
        // The false argument turns parse exceptions off: bad text yields a discarded value, which
        // is not an object and so ends in the error below.
        const json b = build ? json::parse(*build, nullptr, false) : json();
        const auto key = b.is_object() ? b.find("serverKey") : b.end();
        if (!build || !b.is_object() || key == b.end() || !key->is_string() ||
            key->get<std::string>().size() != 16) {
            error = buildSettings.string() + " holds no valid \"serverKey\" (16 characters)";
            return std::nullopt;
        }
        const ServerSettings defaults = Defaults(key->get<std::string>());
        if (!server::CreatePrivateFolder(dir, error)) return std::nullopt;
        // Mode 0600 lets only the owner read the file, which holds serverKey. The defaults just
        // written are returned as they are, without reading the file back.
        const auto written = engine::WriteFileAtomic(file, defaults.ToJson().dump(2) + "\n", 0600);
        if (!written.ok) {
            error = "cannot write " + file.string() + ": " + written.error;
            return std::nullopt;
        }
        return defaults;
    }
    const auto text = ReadFileText(file);
    if (!text) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    const json j = json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        error = file.string() + " is not valid JSON";
        return std::nullopt;
    }
    auto settings = FromJson(j, error);
    if (!settings) error = file.string() + ": " + error;
    return settings;
}

// Follows the fixed list of grades, not the order in the file. With the defaults it gives SS 95, S
// 90, A 80, B 70, C 0. at() throws when a grade is missing, which CheckGameConfig rules out for
// settings from FromJson.
std::vector<std::pair<std::string, int>> ServerSettings::GradeThresholds() const {
    std::vector<std::pair<std::string, int>> out;
    const auto& table = gameConfig.at("Settlement");
    for (const char* grade : {"SS", "S", "A", "B", "C"}) out.emplace_back(grade, table.at(grade).get<int>());
    return out;
}
