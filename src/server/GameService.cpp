// Handlers of the game-server messages. Replies use only the statuses "ok" and "err": the client
// treats any other status as a network failure, and for some messages that quits the program.
// Completions of the store run on its writer thread; they touch only the session of their request.
#include "server/GameService.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <future>

#include "core/GradeRule.h"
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

// Text limits are in bytes. Login refuses a device id or mobile number that is too long and
// Settlement an overlong md5, while descriptive texts such as titles, labels and reports are
// clipped to their limit.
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
// Keeps reported points within 32 bits, the range Grade hands to the grade rule. The count limit
// is ten million, and the longest game time is one day in seconds.
constexpr int64_t maxPoints = INT32_MAX;
constexpr int64_t maxCount = 10000000;
constexpr double maxGameSeconds = 86400;

// Names a reply must never carry: the client's local connection events and its server pushes.
const char* const kReservedNames[] = {"Connected", "ConnectFailed", "Disconnect",
                                      "Error",     "Broadcast",     "SongPackageInfoRsp"};

// The nested braces build a JSON object, and the ordered type keeps "func" ahead of "status" and
// of whatever a handler adds later.
ojson Ok(const std::string& func) { return {{"func", func}, {"status", "ok"}}; }

// `code` is the fixed word that tells the errors apart; `message` is the readable text. Both sit
// inside "result", where a successful reply has its data.
ojson Err(const std::string& func, const std::string& code, const std::string& message) {
    return {{"func", func}, {"status", "err"}, {"result", {{"err", code}, {"message", message}}}};
}

ojson TokenInvalid(const std::string& func) {
    return Err(func, "TokenInvalid", "the login token is not valid");
}

ojson Busy(const std::string& func) { return Err(func, "TooManyRequests", "too many requests, try later"); }

std::string Upper(std::string s) {
    // The lambda takes an unsigned char because toupper is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// Applied only to the folder a client sends. The keys of m_SongIdByPath are taken from the
// settings as they stand, so a path there is found only if it is written with forward slashes.
std::string SlashPath(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Decides whether a name sent by the client may be echoed as "func". "GetFoo_2" passes; an empty
// name, "a b", 65 characters or the reserved "Broadcast" do not, and the callers then answer with
// no message at all.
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

// AccountData dumps this object to text, so the client receives the record as JSON within a JSON
// string.
ojson RecordJson(const server::STGradeRecord& r) {
    return {{"SS", r.SS},        {"S", r.S}, {"A", r.A}, {"B", r.B}, {"C", r.C}, {"accurate", r.accurate},
            {"stable", r.stable}};
}

// Rank rows carry texts only: the screens show "the entry's texts".
ojson ScoreRowsJson(const std::vector<server::STScoreRow>& rows) {
    ojson list = ojson::array();
    for (const auto& r : rows) {
        // The score is a number in the row and becomes text here: 985000 goes out as "985000".
        list.push_back({{"title", r.title},
                        {"nickname", r.nickname},
                        {"dtxLabel", r.dtxLabel},
                        {"score", std::to_string(r.score)},
                        {"timeStr", r.timeStr}});
    }
    return list;
}

}  // namespace

GameService::GameService(const ServerSettings& settings, ServerStore& store,
                         std::function<Clock::time_point()> now)
    : m_Settings(settings),
      m_Store(store),
      m_Now(now ? std::move(now) : [] { return Clock::now(); }),
      m_Thresholds(settings.GradeThresholds()),
      m_FeedbackByAddress(feedbackBurstPerAddress, feedbackPerSecondPerAddress) {
    // Builds the two indexes from which a result gets its song id. emplace keeps the first entry,
    // so of two songs with the same title the earlier one in the tree is found by title. A song
    // without "song_id" gets 0, the id that also stands for an unknown song.
    const auto& packages = settings.songPackages.value("folderList", ojson::array());
    for (const auto& pkg : packages) {
        for (const auto& song : pkg.value("songList", ojson::array())) {
            const int id = song.value("song_id", 0);
            m_SongIdByPath.emplace(song.value("songPath", std::string()), id);
            m_SongIdByTitle.emplace(song.value("title", std::string()), id);
        }
    }
}

// Runs one request and answers through `done`. When Dispatch returns a value, the answer is given
// here; when it returns nullopt, the handler has moved `done` into a store completion that answers
// later. An exception becomes a "ServerError" reply instead of reaching the caller.
void GameService::HandleAsync(GameSession& session, const json& request, Done done) {
    std::string func;
    std::optional<Replies> now;
    try {
        const auto name = JsonText(request, "func");
        if (!name) {
            // A request without a "func" text gets an empty list: `done` still runs, so the caller
            // learns that the request is finished although there is nothing to send.
            now = Replies{};
        } else {
            // Set before the dispatch so that the catch blocks know which request failed.
            func = *name;
            now = Dispatch(session, func, request, done);
        }
    } catch (const std::exception& e) {
        engine::Log::Exception(std::string("server: a handler failed: ") + e.what());
        now = IsPlainName(func) ? Replies{Err(func, "ServerError", "the server could not handle the request")}
                                : Replies{};
    } catch (...) {
        engine::Log::Exception("server: a handler failed");
        now = IsPlainName(func) ? Replies{Err(func, "ServerError", "the server could not handle the request")}
                                : Replies{};
    }
    // A handler that handed `done` on has moved it away.
    if (now && done) done(std::move(*now));
}

// Blocking form of HandleAsync. The answer may come from the store's writer thread, so calling
// this on that thread would wait for itself. The promise can be captured by reference because this
// frame stays until the answer is set.
GameService::Replies GameService::Handle(GameSession& session, const json& request) {
    std::promise<Replies> answer;
    auto future = answer.get_future();
    HandleAsync(session, request, [&answer](Replies replies) { answer.set_value(std::move(replies)); });
    return future.get();
}

// Routes by exact name. A returned value is the complete answer, even if empty; nullopt means that
// the handler took `done`. Handlers that only read are not given `done` and answer at once.
std::optional<GameService::Replies> GameService::Dispatch(GameSession& session, const std::string& func,
                                                          const json& req, Done& done) {
    if (func == "Login") return Login(session, req, done);
    if (func == "GetGameConfig") return GetGameConfig(req);
    if (func == "CheckUpdate") return CheckUpdate(req);
    // Needs no answer and no token, and changes nothing in the session.
    if (func == "Heartbeat") return Replies{};
    if (func == "Logout") return Logout(session, req, done);
    if (func == "QuitCurrentAccount") return QuitCurrentAccount(session, req, done);
    if (func == "StartGame") return StartGame(session, req);
    if (func == "Settlement") return Settlement(session, req, done);
    if (func == "GetUserData") return GetUserData(req);
    if (func == "GetSongPackageInfo") return GetSongPackageInfo(req);
    if (func == "GetRankList") return GetRankList(req);
    if (func == "GetSongRankList") return GetSongRankList(req);
    if (func == "FeedbackError") return FeedbackError(session, req);
    if (func == "RequestVerifyCode") return RequestVerifyCode(req);
    if (func == "RequestVerify") return RequestVerify(req, done);
    // The error reply would carry the client's own name back, so a name that may not be echoed is
    // dropped without one.
    if (!IsPlainName(func)) return Replies{};
    return Replies{Err(func, "UnknownFunc", "this server does not handle " + func)};
}

// The gate of the handlers that need a login. The token must be in the store, belong to the user
// id in the request, and be verified unless `allowPending` is set. The hash is returned with the
// uid so that callers can revoke or verify the token without hashing it again.
std::optional<GameService::Checked> GameService::CheckToken(const json& req, bool allowPending) const {
    const auto token = JsonText(req, "token");
    auto uid = JsonInt(req, "userId");
    // Requests spell the key either way; "userId" wins when both hold a number.
    if (!uid) uid = JsonInt(req, "userID");
    // The length is checked before hashing, so an oversized text costs neither a hash nor a store
    // lookup.
    if (!token || token->empty() || token->size() > 2 * server::tokenBytes || !uid) return std::nullopt;
    std::string hash = server::TokenHash(*token);
    const auto stored = m_Store.Token(hash);
    // Comparing the uid keeps a valid token from being used with another account's id.
    if (!stored || stored->uid != *uid || (!stored->verified && !allowPending)) return std::nullopt;
    return Checked{stored->uid, std::move(hash)};
}

// The token is passed in because the account does not hold it: the store is only given its hash,
// and the plain text comes from the login or from the request being answered.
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

// Checks the request on the calling thread, then leaves the account work to the store. The
// completion writes to the session through a reference, so the session has to live, and no other
// request may use it, until `done` has run.
std::optional<GameService::Replies> GameService::Login(GameSession& session, const json& req, Done& done) {
    const auto uuid = JsonText(req, "UUID");
    std::string mobile = JsonText(req, "mobile").value_or("");
    // A long id is refused and not clipped: clipped, two ids that share their first 128 bytes
    // would count as the same device.
    if (!uuid || uuid->empty() || uuid->size() > maxUuid) {
        return Replies{Err("Login", "InvalidArgument", "the login needs a device id")};
    }
    if (mobile.size() > maxMobile) {
        return Replies{Err("Login", "InvalidArgument", "the mobile number is too long")};
    }
    const auto token = server::NewToken();
    if (!token) return Replies{Err("Login", "ServerError", "the server could not log in the account")};
    std::string hash = server::TokenHash(*token);
    const std::string version = server::ClipUtf8(JsonText(req, "version").value_or(""), maxVersion);
    // The closure takes a copy of the hash, not a move: the hash is also an argument of this same
    // call, and the order in which arguments are evaluated is not fixed.
    m_Store.LoginAsync(*uuid, mobile, hash,
                       [this, &session, hash, token = *token, version,
                        done = std::move(done)](std::optional<server::STLogin> login) {
                           if (!login) {
                               done({Err("Login", "ServerError", "the server could not log in the account")});
                               return;
                           }
                           done(LoggedIn(session, *login, token, hash, version));
                       });
    return std::nullopt;
}

// Called from the store's completion in Login. Binds the session to the account and its new token
// and builds two messages, the login reply and then the package tree. A pending login gets a
// session and a real token too, but handlers that call CheckToken without `allowPending` refuse
// that token.
GameService::Replies GameService::LoggedIn(GameSession& session, const server::STLogin& login,
                                           const std::string& token, const std::string& tokenHash,
                                           const std::string& version) {
    // A new login on the same connection replaces the session's earlier token.
    if (!session.tokenHash.empty()) m_Store.RevokeTokenAsync(session.tokenHash, [](auto) {});
    const server::STAccount& account = login.account;
    session.uid = account.uid;
    // Has to follow the revocation above, which still reads the old hash from the session.
    session.tokenHash = tokenHash;
    // The songs remembered by StartGame belong to the earlier login and must not give ids to this
    // one's results.
    session.songIdByMd5.clear();
    ojson reply = Ok("Login");
    if (login.pending) {
        // Nothing of the account is shown before the code is given: a fresh account's data.
        engine::Log::Info("server: login of account " + std::to_string(account.uid) +
                          " waits for a verification code (another device)");
        // Carries only the uid, the mobile number and the experience needed at level 1. The client
        // needs the number to ask for a code, because RequestVerifyCode compares it with the
        // account's.
        server::STAccount blank;
        blank.uid = account.uid;
        blank.mobile = account.mobile;
        blank.upgradExp = server::ExpForLevel(1);
        reply["result"] = AccountData(blank, token);
    } else {
        engine::Log::Info("server: login of account " + std::to_string(account.uid));
        reply["result"] = AccountData(account, token);
    }
    reply["versionToReview"] = m_Settings.versionToReview;
    // A pending login asks for the code whatever the settings say; the setting can make the other
    // logins ask for it as well.
    reply["isVerifyCode"] = login.pending || m_Settings.isVerifyCode;
    // With no version in the settings the client gets its own back, clipped to 32 bytes, as in
    // CheckUpdate.
    reply["maxVer"] = m_Settings.maxVer.empty() ? version : m_Settings.maxVer;
    reply["promptList"] = m_Settings.promptList;
    // The client asks for the package tree only when its language changes: it comes with the login.
    ojson push = Ok("SongPackageInfoRsp");
    // The push name is on the reserved list, so a client that sends it as a request gets no error
    // reply that could pass for this message.
    push["result"] = m_Settings.songPackages;
    return {reply, push};
}

GameService::Replies GameService::GetGameConfig(const json& req) {
    // The rules are no secret: a login that waits for its code still finishes its sequence.
    if (!CheckToken(req, true)) return {TokenInvalid("GetGameConfig")};
    ojson reply = Ok("GetGameConfig");
    reply["result"] = m_Settings.gameConfig;
    // Sits beside "result", not inside it, unlike the rules themselves.
    reply["vsServer"] = {{"address", m_Settings.vsAddress}, {"port", m_Settings.vsPort}};
    return {reply};
}

// Asks for no token, so a client can call it before it logs in.
GameService::Replies GameService::CheckUpdate(const json& req) {
    // Unless the settings name versions, the client's own version is both bounds: no update.
    std::string version = server::ClipUtf8(JsonText(req, "version").value_or(""), maxVersion);
    // A client that names no version is told "0" for each bound the settings leave empty, so the
    // reply has no empty version.
    if (version.empty()) version = "0";
    ojson reply = Ok("CheckUpdate");
    reply["clientConfig"] = {{"minVer", m_Settings.minVer.empty() ? version : m_Settings.minVer},
                             {"maxVer", m_Settings.maxVer.empty() ? version : m_Settings.maxVer},
                             {"updateContent", m_Settings.updateContent},
                             {"updatePackageUrl", m_Settings.updatePackageUrl}};
    return {reply};
}

// Shared end of Logout and QuitCurrentAccount: revokes the token in the store and answers from the
// completion. `reply` false still calls `done`, with an empty list, so that the request counts as
// finished. The session reference must stay valid until then.
void GameService::EndToken(GameSession& session, const std::string& func, const std::string& tokenHash,
                           bool reply, Done& done) {
    m_Store.RevokeTokenAsync(
        tokenHash, [&session, func, tokenHash, reply, done = std::move(done)](std::optional<bool> revoked) {
            // The request may name a token other than the session's own, for example one from an
            // earlier login; ending that one must not log this session out. If the store fails,
            // the session stays as it was.
            if (revoked && tokenHash == session.tokenHash) {
                session.uid = 0;
                session.tokenHash.clear();
            }
            if (!reply) return done({});
            done({revoked ? Ok(func) : Err(func, "ServerError", "the server could not end the login")});
        });
}

// A token that is not valid is passed over without a reply, like the successful case. Pending
// tokens are accepted, so a login that never got its code can be ended too.
std::optional<GameService::Replies> GameService::Logout(GameSession& session, const json& req, Done& done) {
    const auto who = CheckToken(req, true);
    if (!who) return Replies{};
    EndToken(session, "Logout", who->tokenHash, false, done);
    return std::nullopt;
}

std::optional<GameService::Replies> GameService::QuitCurrentAccount(GameSession& session, const json& req,
                                                                    Done& done) {
    const auto who = CheckToken(req, true);
    if (!who) return Replies{TokenInvalid("QuitCurrentAccount")};
    // Checked before EndToken, so a refused deletion leaves the login in force.
    if (JsonInt(req, "delete").value_or(0) != 0) {
        return Replies{Err("QuitCurrentAccount", "Unsupported", "this server does not delete accounts")};
    }
    EndToken(session, "QuitCurrentAccount", who->tokenHash, true, done);
    return std::nullopt;
}

// Besides telling whether the song may be played, this remembers which song id the md5 belongs to.
// Settlement looks that up later through SongIdFor, which is given no folder, only the md5 and the
// title.
GameService::Replies GameService::StartGame(GameSession& session, const json& req) {
    if (!CheckToken(req)) return {TokenInvalid("StartGame")};
    // Settlement also puts its md5 in upper case, so both requests reach the same key whatever
    // case the client uses.
    const std::string md5 = Upper(server::ClipUtf8(JsonText(req, "md5").value_or(""), maxMd5));
    const std::string title = JsonText(req, "title").value_or("");
    if (const auto folder = JsonText(req, "songFolder")) {
        const auto it = m_SongIdByPath.find(SlashPath(*folder));
        // Once maxSongs entries are held, a new md5 is not added, but a known one may still change
        // its id. This bounds the memory a session can take; a song left out can still be found by
        // its title.
        if (it != m_SongIdByPath.end() && !md5.empty() &&
            (session.songIdByMd5.size() < GameSession::maxSongs || session.songIdByMd5.count(md5))) {
            session.songIdByMd5[md5] = it->second;
        }
    }
    // The request's md5 is in upper case by now, so an entry of this list matches only if it is
    // written in upper case too. An empty md5 is not looked up; titles are compared exactly.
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
    // The report's check holds both to 32 bits; the clamp only keeps the rule's products in range.
    const auto in32 = [](int64_t v) {
        // Clamping comes before the cast, so 3000000000 becomes 2147483647 and does not wrap to a
        // negative score.
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return core::GradeOf(in32(score), in32(fullCredit), thresholds);
}

// The grades go down in steps of 10 from 60 for "SS" to 30 for "B"; any other grade earns 20. A
// result marked as a cheat earns nothing, whatever its grade.
int GameService::ExpGain(const std::string& grade, bool isCheat) {
    if (isCheat) return 0;
    if (grade == "SS") return 60;
    if (grade == "S") return 50;
    if (grade == "A") return 40;
    if (grade == "B") return 30;
    return 20;
}

std::string GameService::SettlementLine(const server::STResult& r) {
    return "settlement title=\"" + server::OneLineText(r.title) +
           "\" perfect=" + std::to_string(r.perfectNum) + " good=" + std::to_string(r.goodNum) +
           " miss=" + std::to_string(r.missNum) + " maxcombo=" + std::to_string(r.maxComboNum) +
           " score=" + std::to_string(r.score);
}

// The md5 noted by StartGame comes first because it was matched by folder; a title can be shared
// by several songs and finds only the first. With neither known the result is 0, for which
// GetSongRankList shows no list.
int GameService::SongIdFor(const GameSession& session, const std::string& md5,
                           const std::string& title) const {
    if (const auto it = session.songIdByMd5.find(md5); it != session.songIdByMd5.end()) return it->second;
    if (const auto it = m_SongIdByTitle.find(title); it != m_SongIdByTitle.end()) return it->second;
    return 0;
}

// Checks the whole report, derives the song id, grade and experience here instead of taking them
// from the client, and answers once the store has recorded the result. A pending token is refused,
// so results count only for verified logins.
std::optional<GameService::Replies> GameService::Settlement(GameSession& session, const json& req,
                                                            Done& done) {
    const auto who = CheckToken(req);
    if (!who) return Replies{TokenInvalid("Settlement")};
    server::STResult r;
    std::string bad;
    // Reads one required number between 0 and `hi`. Only the first failing key is kept: a report
    // with a score of -5 and no "missNum" is refused with "score" as the reason. `out` is
    // untouched on failure, which is harmless because the report is then refused as a whole.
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
    // An overlong md5 is refused here, while StartGame clips it. The earlier failure, if there is
    // one, keeps its place in the message.
    if (!md5 || md5->empty() || md5->size() > maxMd5) bad = bad.empty() ? "md5" : bad;
    const auto gameTime = JsonNumber(req, "gameTime");
    if (!gameTime || *gameTime < 0 || *gameTime > maxGameSeconds) bad = bad.empty() ? "gameTime" : bad;
    if (!bad.empty())
        return Replies{
            Err("Settlement", "InvalidArgument", "the results report has no valid \"" + bad + "\"")};

    // Both optionals hold a value here, since a missing one has set `bad` and returned above.
    r.md5 = Upper(*md5);
    r.gameTime = *gameTime;
    r.title = server::ClipUtf8(JsonText(req, "title").value_or(""), maxTitle);
    r.dtxLabel = server::ClipUtf8(JsonText(req, "dtxLabel").value_or(""), maxLabel);
    r.dlevel = server::ClipUtf8(JsonText(req, "dlevel").value_or(""), maxLabel);
    r.deviceName = server::ClipUtf8(JsonText(req, "deviceName").value_or(""), maxDevice);
    // Whole-percent texts; anything outside 0 to 100 is held to it.
    r.accurate = static_cast<int>(std::clamp<int64_t>(JsonInt(req, "accurate").value_or(0), 0, 100));
    r.stable = static_cast<int>(std::clamp<int64_t>(JsonInt(req, "stable").value_or(0), 0, 100));
    // Any number other than 0 counts as yes; a missing field counts as no.
    r.touchMode = JsonInt(req, "touchMode").value_or(0) != 0;
    r.isCheat = JsonInt(req, "isCheat").value_or(0) != 0;
    // These three steps depend on what was filled in before: the id needs the upper-case md5 and
    // the clipped title, and the experience needs the grade.
    r.songId = SongIdFor(session, r.md5, r.title);
    r.grade = Grade(r.score, r.fullCredit, m_Thresholds);
    r.expGain = ExpGain(r.grade, r.isCheat);
    r.timeStr = server::LocalTimeText();

    // The log line and the song id are taken before the result is moved into the store call, after
    // which `r` no longer holds them.
    std::string line = SettlementLine(r);
    const int songId = r.songId;
    // The closure carries copies of what the reply needs and does not touch the session. The line
    // is logged only after the store reports success, so a settlement in the log is one that was
    // recorded.
    m_Store.RecordResultAsync(
        who->uid, std::move(r),
        [this, token = JsonText(req, "token").value_or(""), songId, line = std::move(line),
         done = std::move(done)](std::optional<server::STAccount> account) {
            if (!account) {
                done({Err("Settlement", "ServerError", "the server could not store the result")});
                return;
            }
            engine::Log::Info(line);
            ojson reply = Ok("Settlement");
            reply["result"] = AccountData(*account, token);
            reply["songID"] = songId;
            done({reply});
        });
    return std::nullopt;
}

// Reads the account afresh from the store, so the reply includes the results recorded so far. The
// request's own token is sent back in it, as in the login reply.
GameService::Replies GameService::GetUserData(const json& req) {
    const auto who = CheckToken(req);
    if (!who) return {TokenInvalid("GetUserData")};
    const auto account = m_Store.Account(who->uid);
    if (!account) return {Err("GetUserData", "ServerError", "the account could not be read")};
    ojson reply = Ok("GetUserData");
    reply["result"] = AccountData(*account, JsonText(req, "token").value_or(""));
    return {reply};
}

GameService::Replies GameService::GetSongPackageInfo(const json& req) {
    // A pending login may ask as well: LoggedIn has already sent it the same tree.
    if (!CheckToken(req, true)) return {TokenInvalid("GetSongPackageInfo")};
    ojson reply = Ok("GetSongPackageInfo");
    reply["result"] = m_Settings.songPackages;
    return {reply};
}

// Two kinds of list share one reply shape, and "type" is echoed so that the client can tell which
// one it got. A request without a type is refused like one with an unknown type.
GameService::Replies GameService::GetRankList(const json& req) {
    if (!CheckToken(req)) return {TokenInvalid("GetRankList")};
    const std::string type = JsonText(req, "type").value_or("");
    ojson list = ojson::array();
    if (type == "skill") {
        // The skill rows show the grade counts of a whole account, where the score rows below show
        // single results. Numbers go out as text: an accuracy of 97 becomes "97".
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
    // The range is checked before the value is narrowed to int: 4294967297 would otherwise
    // typically turn into 1 and show another song's list.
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

GameService::Replies GameService::FeedbackError(GameSession& session, const json& req) {
    // Anyone may report, logged in or not: so reports are limited, and stored in batches behind
    // the players' requests.
    const auto now = m_Now();
    // The connection's limit is asked first, and a report it refuses never reaches the address's
    // limit. One flooding connection therefore takes no more of the share of its address than its
    // own limit lets through.
    if (!session.feedback.Take(now, feedbackBurstPerConnection, feedbackPerSecondPerConnection) ||
        !m_FeedbackByAddress.Take(session.address, now)) {
        return {Busy("FeedbackError")};
    }
    // The texts are clipped, not refused, so a long trace still arrives with its beginning. The
    // platform shares the 32-byte limit of the version.
    server::STFeedback report{server::ClipUtf8(JsonText(req, "clientErr").value_or(""), maxFeedbackErr),
                              server::ClipUtf8(JsonText(req, "clientTrace").value_or(""), maxFeedbackTrace),
                              server::ClipUtf8(JsonText(req, "platform").value_or(""), maxVersion),
                              server::ClipUtf8(JsonText(req, "ver").value_or(""), maxVersion),
                              server::LocalTimeText()};
    // A store that does not take the report gives the same answer as a reached limit, so the
    // client is told to try later.
    if (!m_Store.AddFeedback(std::move(report))) return {Busy("FeedbackError")};
    return {Ok("FeedbackError")};
}

// Returns the account only if the request names exactly its stored mobile number. An account
// without a number never matches, not even with an empty text, so it can neither ask for a code
// nor use one. Whether the token is verified is not looked at here.
std::optional<server::STAccount> GameService::VerifiedMobileAccount(const Checked& who, const json& req) {
    auto account = m_Store.Account(who.uid);
    const auto mobile = JsonText(req, "mobile");
    if (!account || account->mobile.empty() || !mobile || *mobile != account->mobile) return std::nullopt;
    return account;
}

GameService::Replies GameService::RequestVerifyCode(const json& req) {
    // Pending tokens have to be let in: they are the ones that wait for a code.
    const auto who = CheckToken(req, true);
    if (!who) return {TokenInvalid("RequestVerifyCode")};
    const auto account = VerifiedMobileAccount(*who, req);
    if (!account)
        return {Err("RequestVerifyCode", "InvalidArgument", "the account has no such mobile number")};
    // Codes are kept by account, not by token or connection, so RequestVerify finds this one under
    // the same uid. No code means that none may be issued now, and the client is told to try
    // later.
    const auto code = m_Codes.Issue(who->uid, m_Now());
    if (!code) return {Busy("RequestVerifyCode")};
    // No SMS gateway here: the code goes to the log, the number only masked.
    char digits[8];
    // Pads with zeros to six digits, so 4217 is written as 004217. The buffer has room for six
    // digits and the terminator.
    std::snprintf(digits, sizeof digits, "%06d", *code);
    engine::Log::Info(std::string("server: verification code ") + digits + " for account " +
                      std::to_string(who->uid) + " (mobile " + server::MaskedMobile(account->mobile) + ")");
    return {Ok("RequestVerifyCode")};
}

// Turns a pending token into a verified one. The mobile number is checked before the code, so a
// request with the wrong number never reaches the code book. An expired code and a wrong one get
// different errors, since only the first asks the client to request a new code.
std::optional<GameService::Replies> GameService::RequestVerify(const json& req, Done& done) {
    const auto who = CheckToken(req, true);
    if (!who) return Replies{TokenInvalid("RequestVerify")};
    if (!VerifiedMobileAccount(*who, req)) {
        return Replies{Err("RequestVerify", "InvalidArgument", "the account has no such mobile number")};
    }
    const auto code = JsonInt(req, "code");
    // A request without a code is checked as -1, so it takes the same path as a wrong one.
    switch (m_Codes.Check(who->uid, code.value_or(-1), m_Now())) {
        case server::VerifyCodeBook::ECheck::Expired:
            return Replies{
                Err("RequestVerify", "VerifyCodeExpired", "the code has expired, ask for a new one")};
        case server::VerifyCodeBook::ECheck::Incorrect:
            return Replies{Err("RequestVerify", "IncorrectVerifyCode", "the code is not the one sent")};
        case server::VerifyCodeBook::ECheck::Ok:
            break;
    }
    // Once the store has marked the token, CheckToken accepts it without `allowPending`. The same
    // token stays in use, and this reply carries the account's real data, where the pending login
    // was given only a blank account.
    m_Store.VerifyTokenAsync(who->tokenHash, [this, token = JsonText(req, "token").value_or(""),
                                              done =
                                                  std::move(done)](std::optional<server::STAccount> account) {
        if (!account) {
            done({Err("RequestVerify", "ServerError", "the server could not store the verification")});
            return;
        }
        engine::Log::Info("server: account " + std::to_string(account->uid) + " verified on a new device");
        ojson reply = Ok("RequestVerify");
        reply["result"] = AccountData(*account, token);
        done({reply});
    });
    return std::nullopt;
}
