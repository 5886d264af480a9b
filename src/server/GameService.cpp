// Handlers of the game-server messages. Replies use only the statuses "ok" and "err": the client
// treats any other status as a network failure, and for some messages that quits the program.
#include "server/GameService.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

#include "engine/Log.h"
#include "server/ServerJson.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"
#include "server/SessionToken.h"

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using server::JsonInt;
using server::JsonNumber;
using server::JsonText;

namespace {

constexpr size_t maxUuid = 128;
constexpr size_t maxMobile = 32;
constexpr size_t maxVersion = 32;
constexpr size_t maxMd5 = 64;
constexpr size_t maxTitle = 256;
constexpr size_t maxLabel = 64;
constexpr size_t maxDevice = 128;
constexpr size_t maxFuncName = 64;
constexpr size_t maxFeedbackErr = 8192;
constexpr size_t maxFeedbackTrace = 16384;
constexpr int64_t maxPoints = INT32_MAX;
constexpr int64_t maxCount = 10000000;
constexpr double maxGameSeconds = 86400;

// Names a reply must never carry: the client's local connection events and its server pushes.
const char* const kReservedNames[] = {"Connected", "ConnectFailed", "Disconnect",
                                      "Error",     "Broadcast",     "SongPackageInfoRsp"};

ojson Ok(const std::string& func) { return {{"func", func}, {"status", "ok"}}; }

ojson Err(const std::string& func, const std::string& code, const std::string& message) {
    return {{"func", func}, {"status", "err"}, {"result", {{"err", code}, {"message", message}}}};
}

ojson TokenInvalid(const std::string& func) {
    return Err(func, "TokenInvalid", "the login token is not valid");
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string SlashPath(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool IsPlainName(const std::string& name) {
    if (name.empty() || name.size() > maxFuncName) return false;
    for (const unsigned char c : name) {
        if (!std::isalnum(c) && c != '_') return false;
    }
    for (const char* reserved : kReservedNames) {
        if (name == reserved) return false;
    }
    return true;
}

ojson RecordJson(const server::STGradeRecord& r) {
    return {{"SS", r.SS},        {"S", r.S}, {"A", r.A}, {"B", r.B}, {"C", r.C}, {"accurate", r.accurate},
            {"stable", r.stable}};
}

// Rank rows carry texts only: the screens show "the entry's texts".
ojson ScoreRowsJson(const std::vector<server::STScoreRow>& rows) {
    ojson list = ojson::array();
    for (const auto& r : rows) {
        list.push_back({{"title", r.title},
                        {"nickname", r.nickname},
                        {"dtxLabel", r.dtxLabel},
                        {"score", std::to_string(r.score)},
                        {"timeStr", r.timeStr}});
    }
    return list;
}

}  // namespace

GameService::GameService(const ServerSettings& settings, ServerStore& store)
    : m_Settings(settings), m_Store(store), m_Thresholds(settings.GradeThresholds()) {
    const auto& packages = settings.songPackages.value("folderList", ojson::array());
    for (const auto& pkg : packages) {
        for (const auto& song : pkg.value("songList", ojson::array())) {
            const int id = song.value("song_id", 0);
            m_SongIdByPath.emplace(song.value("songPath", std::string()), id);
            m_SongIdByTitle.emplace(song.value("title", std::string()), id);
        }
    }
}

std::vector<ojson> GameService::Handle(GameSession& session, const json& request) {
    std::string func;
    try {
        const auto name = JsonText(request, "func");
        if (!name) return {};
        func = *name;
        if (func == "Login") return Login(session, request);
        if (func == "GetGameConfig") return GetGameConfig(request);
        if (func == "CheckUpdate") return CheckUpdate(request);
        if (func == "Heartbeat") return {};
        if (func == "Logout") return Logout(session, request);
        if (func == "StartGame") return StartGame(session, request);
        if (func == "Settlement") return Settlement(session, request);
        if (func == "GetUserData") return GetUserData(request);
        if (func == "GetSongPackageInfo") return GetSongPackageInfo(request);
        if (func == "GetRankList") return GetRankList(request);
        if (func == "GetSongRankList") return GetSongRankList(request);
        if (func == "FeedbackError") return FeedbackError(request);
        if (!IsPlainName(func)) return {};
        return {Err(func, "UnknownFunc", "this server does not handle " + func)};
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("server: a handler failed: ") + e.what());
    } catch (...) {
        engine::Log::Exception("server: a handler failed");
    }
    if (!IsPlainName(func)) return {};
    return {Err(func, "ServerError", "the server could not handle the request")};
}

std::optional<int64_t> GameService::CheckToken(const json& req) const {
    const auto token = JsonText(req, "token");
    auto uid = JsonInt(req, "userId");
    if (!uid) uid = JsonInt(req, "userID");
    if (!token || token->empty() || token->size() > 2 * server::tokenBytes || !uid) return std::nullopt;
    const auto owner = m_Store.TokenOwner(server::TokenHash(*token));
    if (!owner || *owner != *uid) return std::nullopt;
    return owner;
}

ojson GameService::AccountData(const server::STAccount& a, const std::string& token) const {
    return {{"uid", a.uid},
            {"token", token},
            {"mobile", a.mobile},
            {"nickname", a.nickname},
            {"exp", a.exp},
            {"level", a.level},
            {"upgradExp", a.upgradExp},
            {"record", RecordJson(a.record).dump()}};
}

GameService::Replies GameService::Login(GameSession& session, const json& req) {
    const auto uuid = JsonText(req, "UUID");
    const std::string mobile = JsonText(req, "mobile").value_or("");
    if (!uuid || uuid->empty() || uuid->size() > maxUuid) {
        return {Err("Login", "InvalidArgument", "the login needs a device id")};
    }
    if (mobile.size() > maxMobile) return {Err("Login", "InvalidArgument", "the mobile number is too long")};
    const auto account = m_Store.FindOrCreateAccount(*uuid, mobile);
    const auto token = server::NewToken();
    if (!account || !token) return {Err("Login", "ServerError", "the server could not log in the account")};
    const std::string hash = server::TokenHash(*token);
    if (!m_Store.IssueToken(account->uid, hash)) {
        return {Err("Login", "ServerError", "the server could not log in the account")};
    }
    // A new login on the same connection replaces the session's earlier token.
    if (!session.tokenHash.empty()) m_Store.RevokeToken(session.tokenHash);
    session.uid = account->uid;
    session.tokenHash = hash;
    session.songIdByMd5.clear();
    engine::Log::Info("server: login of account " + std::to_string(account->uid));

    const std::string version = server::ClipUtf8(JsonText(req, "version").value_or(""), maxVersion);
    ojson reply = Ok("Login");
    reply["result"] = AccountData(*account, *token);
    reply["versionToReview"] = m_Settings.versionToReview;
    reply["isVerifyCode"] = m_Settings.isVerifyCode;
    reply["maxVer"] = m_Settings.maxVer.empty() ? version : m_Settings.maxVer;
    reply["promptList"] = m_Settings.promptList;
    // The client asks for the package tree only when its language changes: it comes with the login.
    ojson push = Ok("SongPackageInfoRsp");
    push["result"] = m_Settings.songPackages;
    return {reply, push};
}

GameService::Replies GameService::GetGameConfig(const json& req) {
    if (!CheckToken(req)) return {TokenInvalid("GetGameConfig")};
    ojson reply = Ok("GetGameConfig");
    reply["result"] = m_Settings.gameConfig;
    reply["vsServer"] = {{"address", m_Settings.vsAddress}, {"port", m_Settings.vsPort}};
    return {reply};
}

GameService::Replies GameService::CheckUpdate(const json& req) {
    // Unless the settings name versions, the client's own version is both bounds: no update.
    std::string version = server::ClipUtf8(JsonText(req, "version").value_or(""), maxVersion);
    if (version.empty()) version = "0";
    ojson reply = Ok("CheckUpdate");
    reply["clientConfig"] = {{"minVer", m_Settings.minVer.empty() ? version : m_Settings.minVer},
                             {"maxVer", m_Settings.maxVer.empty() ? version : m_Settings.maxVer},
                             {"updateContent", m_Settings.updateContent},
                             {"updatePackageUrl", m_Settings.updatePackageUrl}};
    return {reply};
}

GameService::Replies GameService::Logout(GameSession& session, const json& req) {
    if (!CheckToken(req)) return {};
    const std::string hash = server::TokenHash(JsonText(req, "token").value_or(""));
    m_Store.RevokeToken(hash);
    if (hash == session.tokenHash) {
        session.uid = 0;
        session.tokenHash.clear();
    }
    return {};
}

GameService::Replies GameService::StartGame(GameSession& session, const json& req) {
    if (!CheckToken(req)) return {TokenInvalid("StartGame")};
    const std::string md5 = Upper(server::ClipUtf8(JsonText(req, "md5").value_or(""), maxMd5));
    const std::string title = JsonText(req, "title").value_or("");
    if (const auto folder = JsonText(req, "songFolder")) {
        const auto it = m_SongIdByPath.find(SlashPath(*folder));
        if (it != m_SongIdByPath.end() && !md5.empty() &&
            (session.songIdByMd5.size() < GameSession::maxSongs || session.songIdByMd5.count(md5))) {
            session.songIdByMd5[md5] = it->second;
        }
    }
    const auto& md5s = m_Settings.expiredMd5;
    const auto& titles = m_Settings.expiredTitles;
    if ((!md5.empty() && std::find(md5s.begin(), md5s.end(), md5) != md5s.end()) ||
        std::find(titles.begin(), titles.end(), title) != titles.end()) {
        return {Err("StartGame", "SongHasExpired", "this song has expired")};
    }
    return {Ok("StartGame")};
}

std::string GameService::Grade(int64_t score, int64_t fullCredit,
                               const std::vector<std::pair<std::string, int>>& thresholds) {
    if (fullCredit < 1) return "C";
    const double share = std::nearbyint(static_cast<double>(score) / static_cast<double>(fullCredit) * 100.0);
    for (const auto& [grade, threshold] : thresholds) {
        if (share >= threshold) return grade;
    }
    return "C";
}

int GameService::ExpGain(const std::string& grade, bool isCheat) {
    if (isCheat) return 0;
    if (grade == "SS") return 60;
    if (grade == "S") return 50;
    if (grade == "A") return 40;
    if (grade == "B") return 30;
    return 20;
}

int GameService::SongIdFor(const GameSession& session, const std::string& md5,
                           const std::string& title) const {
    if (const auto it = session.songIdByMd5.find(md5); it != session.songIdByMd5.end()) return it->second;
    if (const auto it = m_SongIdByTitle.find(title); it != m_SongIdByTitle.end()) return it->second;
    return 0;
}

GameService::Replies GameService::Settlement(GameSession& session, const json& req) {
    const auto uid = CheckToken(req);
    if (!uid) return {TokenInvalid("Settlement")};
    server::STResult r;
    std::string bad;
    auto count = [&](const char* key, int64_t hi, int64_t& out) {
        const auto v = JsonInt(req, key);
        if (!v || *v < 0 || *v > hi) {
            if (bad.empty()) bad = key;
            return;
        }
        out = *v;
    };
    count("fullCredit", maxPoints, r.fullCredit);
    count("score", maxPoints, r.score);
    count("feverScore", maxPoints, r.feverScore);
    count("maxComboNum", maxCount, r.maxComboNum);
    count("perfectNum", maxCount, r.perfectNum);
    count("goodNum", maxCount, r.goodNum);
    count("missNum", maxCount, r.missNum);
    const auto md5 = JsonText(req, "md5");
    if (!md5 || md5->empty() || md5->size() > maxMd5) bad = bad.empty() ? "md5" : bad;
    const auto gameTime = JsonNumber(req, "gameTime");
    if (!gameTime || *gameTime < 0 || *gameTime > maxGameSeconds) bad = bad.empty() ? "gameTime" : bad;
    if (!bad.empty())
        return {Err("Settlement", "InvalidArgument", "the results report has no valid \"" + bad + "\"")};

    r.md5 = Upper(*md5);
    r.gameTime = *gameTime;
    r.title = server::ClipUtf8(JsonText(req, "title").value_or(""), maxTitle);
    r.dtxLabel = server::ClipUtf8(JsonText(req, "dtxLabel").value_or(""), maxLabel);
    r.dlevel = server::ClipUtf8(JsonText(req, "dlevel").value_or(""), maxLabel);
    r.deviceName = server::ClipUtf8(JsonText(req, "deviceName").value_or(""), maxDevice);
    // Whole-percent texts; anything outside 0 to 100 is held to it.
    r.accurate = static_cast<int>(std::clamp<int64_t>(JsonInt(req, "accurate").value_or(0), 0, 100));
    r.stable = static_cast<int>(std::clamp<int64_t>(JsonInt(req, "stable").value_or(0), 0, 100));
    r.touchMode = JsonInt(req, "touchMode").value_or(0) != 0;
    r.isCheat = JsonInt(req, "isCheat").value_or(0) != 0;
    r.songId = SongIdFor(session, r.md5, r.title);
    r.grade = Grade(r.score, r.fullCredit, m_Thresholds);
    r.expGain = ExpGain(r.grade, r.isCheat);
    r.timeStr = server::LocalTimeText();

    const auto account = m_Store.RecordResult(*uid, r);
    if (!account) return {Err("Settlement", "ServerError", "the server could not store the result")};
    ojson reply = Ok("Settlement");
    reply["result"] = AccountData(*account, JsonText(req, "token").value_or(""));
    reply["songID"] = r.songId;
    return {reply};
}

GameService::Replies GameService::GetUserData(const json& req) {
    const auto uid = CheckToken(req);
    if (!uid) return {TokenInvalid("GetUserData")};
    const auto account = m_Store.Account(*uid);
    if (!account) return {Err("GetUserData", "ServerError", "the account could not be read")};
    ojson reply = Ok("GetUserData");
    reply["result"] = AccountData(*account, JsonText(req, "token").value_or(""));
    return {reply};
}

GameService::Replies GameService::GetSongPackageInfo(const json& req) {
    if (!CheckToken(req)) return {TokenInvalid("GetSongPackageInfo")};
    ojson reply = Ok("GetSongPackageInfo");
    reply["result"] = m_Settings.songPackages;
    return {reply};
}

GameService::Replies GameService::GetRankList(const json& req) {
    if (!CheckToken(req)) return {TokenInvalid("GetRankList")};
    const std::string type = JsonText(req, "type").value_or("");
    ojson list = ojson::array();
    if (type == "skill") {
        for (const auto& row : m_Store.SkillRows(rankRows)) {
            const auto& r = row.record;
            list.push_back({{"nickname", row.nickname},
                            {"accurate", std::to_string(r.accurate)},
                            {"stable", std::to_string(r.stable)},
                            {"SS", std::to_string(r.SS)},
                            {"S", std::to_string(r.S)},
                            {"A", std::to_string(r.A)},
                            {"B", std::to_string(r.B)},
                            {"C", std::to_string(r.C)}});
        }
    } else if (type == "score") {
        list = ScoreRowsJson(m_Store.ScoreRows(rankRows));
    } else {
        return {Err("GetRankList", "InvalidArgument", "the rank list type must be \"skill\" or \"score\"")};
    }
    ojson reply = Ok("GetRankList");
    reply["type"] = type;
    reply["RankList"] = list;
    return {reply};
}

GameService::Replies GameService::GetSongRankList(const json& req) {
    if (!CheckToken(req)) return {TokenInvalid("GetSongRankList")};
    const auto songId = JsonInt(req, "songID");
    if (!songId || *songId < INT32_MIN || *songId > INT32_MAX) {
        return {Err("GetSongRankList", "InvalidArgument", "the request names no song")};
    }
    const int id = static_cast<int>(*songId);
    ojson reply = Ok("GetSongRankList");
    reply["song_id"] = id;
    // Songs the server does not know all share id 0: they have no list.
    reply["RankList"] = id == 0 ? ojson::array() : ScoreRowsJson(m_Store.SongScoreRows(id, rankRows));
    return {reply};
}

GameService::Replies GameService::FeedbackError(const json& req) {
    const bool stored = m_Store.AddFeedback(
        server::ClipUtf8(JsonText(req, "clientErr").value_or(""), maxFeedbackErr),
        server::ClipUtf8(JsonText(req, "clientTrace").value_or(""), maxFeedbackTrace),
        server::ClipUtf8(JsonText(req, "platform").value_or(""), maxVersion),
        server::ClipUtf8(JsonText(req, "ver").value_or(""), maxVersion), server::LocalTimeText());
    if (!stored) return {Err("FeedbackError", "ServerError", "the report could not be stored")};
    return {Ok("FeedbackError")};
}
