// Folders and server choice.
#include "core/AppConst.h"

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace {

// Builds each folder path from the current runtime on first request and keeps it in a static
// string, where empty means not built yet. LoadBuildSettings has to run before Initialize, because
// Initialize copies the chosen host into GameSrvHost and later changes to the host settings would
// not reach it. Reset empties the cached folders, so the next request asks whichever runtime is
// current then.
engine::Runtime& Rt() { return engine::Runtime::Current(); }

}  // namespace

// Adds a slash only where one is missing; an empty root gives the bare leaf, a relative path.
std::string AppConst::Join(const std::filesystem::path& root, std::string_view leaf) {
    std::string s = root.string();
    if (!s.empty() && s.back() != '/') s += '/';
    s += leaf;
    return s;
}

int AppConst::LoadBuildSettings() {
    const auto text = Rt().Data().ReadFile("BuildSettings.json");
    if (!text) return 0;
    try {
        const auto j = nlohmann::json::parse(*text);
        // A key that is absent or of the wrong type leaves the default in place, so a partial file
        // is enough.
        auto str = [&](const char* key, std::string& out) {
            if (j.contains(key) && j[key].is_string()) out = j[key].get<std::string>();
        };
        auto num = [&](const char* key, int& out) {
            if (j.contains(key) && j[key].is_number_integer()) out = j[key].get<int>();
        };
        str("defaultUpdateWeb", defaultUpdateWeb);
        str("productionHost", ProductionHost);
        str("outerTestHost", OuterTestHost);
        str("innerTestHost", InnerTestHost);
        str("unzipPassword", UnzipPassword);
        str("downloadReferer", DownloadReferer);
        num("gameSrvPort", GameSrvPort);
        num("gameSrvWebPort", GameSrvWebPort);
        int choice = 0;
        num("serverChoice", choice);
        return choice;
    } catch (const std::exception& e) {
        // Malformed JSON ends like a missing file: the defaults stand and the choice is 0, the
        // local debugging server.
        engine::Log::Error(std::string("BuildSettings.json unreadable: ") + e.what());
        return 0;
    }
}

void AppConst::Initialize(ServerAndress host) {
    DataPath();
    SkinPath();
    CustomConfigPath();
    DtxFilePath();
    NetDtxFilePath();
    std::filesystem::create_directories(CustomConfigPath());  // throws: start-up stops here
    switch (host) {
        case ServerAndress::本机调试:
            GameSrvHost = LocalHost;
            break;
        case ServerAndress::生产服:
            GameSrvHost = ProductionHost;
            break;
        case ServerAndress::测试服:
            GameSrvHost = OuterTestHost;
            engine::Log::Info("当前服务器：公网测试");
            break;
        case ServerAndress::内网测试:
            GameSrvHost = InnerTestHost;
            engine::Log::Info("当前服务器：内网测试");
            break;
        // An unknown choice leaves GameSrvHost as it was, which is empty on a first start.
        default:
            break;
    }
}

const std::string& AppConst::DataPath() {
    if (_dataPath.empty()) {
        _dataPath = Rt().PersistentDataPath().string();
        // The closing slash matters: CustomConfigPath, NetDtxFilePath and defaultSoundPath append
        // their folder name directly. Reset clears the string behind the returned reference, so a
        // caller that needs the path beyond a Reset must copy it.
        if (!_dataPath.empty() && _dataPath.back() != '/') _dataPath += '/';
    }
    return _dataPath;
}

const std::string& AppConst::SkinPath() {
    if (_skinPath.empty()) _skinPath = Join(Rt().StorageRoot(), "Skin");
    return _skinPath;
}

const std::string& AppConst::CustomConfigPath() {
    if (_customConfigPath.empty()) _customConfigPath = DataPath() + "Configs";
    return _customConfigPath;
}

const std::string& AppConst::DtxFilePath() {
    if (_dtxFilePath.empty()) _dtxFilePath = Join(Rt().StorageRoot(), "DTXFiles");
    return _dtxFilePath;
}

const std::string& AppConst::NetDtxFilePath() {
    if (_netDtxFilePath.empty()) _netDtxFilePath = DataPath() + "NetDTXFiles";
    return _netDtxFilePath;
}

const std::string& AppConst::defaultSoundPath() {
    if (_defaultSoundPath.empty()) _defaultSoundPath = DataPath() + "DefaultSound";
    return _defaultSoundPath;
}

const std::string& AppConst::streamingAssetsPath() {
    if (_streamingAssetsPath.empty()) _streamingAssetsPath = Rt().DataFolder().string();
    return _streamingAssetsPath;
}

std::string AppConst::ReplaceSeparatorChar(std::string_view path) {
    std::string s(path);
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    return s;
}

std::string AppConst::GetDeviceInformation() {
    auto& rt = Rt();
    // Labels and values are paired by index, so both arrays and the loop bound of 12 must change
    // together. Only the graphics name depends on the runtime, and the last entry gets no newline.
    const char* labels[] = {"设备模型：",   "设备名称：", "设备类型：",   "标识符：",
                            "显卡名称：",   "显卡类型：", "显卡供应商：", "显卡供应商ID：",
                            "显卡版本号：", "显存大小：", "内存大小：",   "操作系统："};
    const std::string values[] = {"PC", "desktop", "Desktop", "", rt.Headless() ? "none" : "OpenGL",
                                  "",   "",        "0",       "", "0",
                                  "0",  "Linux"};
    std::string out;
    for (int i = 0; i < 12; ++i) {
        out += labels[i];
        out += values[i];
        if (i < 11) out += '\n';
    }
    return out;
}

// Hosts and ports read by LoadBuildSettings stay as loaded; only the folders and the chosen host
// go.
void AppConst::Reset() {
    _dataPath.clear();
    _skinPath.clear();
    _customConfigPath.clear();
    _dtxFilePath.clear();
    _netDtxFilePath.clear();
    _defaultSoundPath.clear();
    _streamingAssetsPath.clear();
    GameSrvHost.clear();
}
