// The game-server client: login sequence, update check, heartbeat, reconnection, and the requests
// and replies of the main road (song start, results report, account data, package tree, error
// reports). The token and the phone number are never logged; the token is never stored.
#include "net/Network.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <random>

#include "core/AppConst.h"
#include "core/AppManager.h"
#include "core/AppServices.h"
#include "core/AppTime.h"
#include "core/Common.h"
#include "core/Edition.h"
#include "core/Language.h"
#include "core/PlatformInterface.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "net/PackageTree.h"
#include "net/ReplyFields.h"
#include "net/UserData.h"

namespace {

// The server tells platforms apart by this name; it is the only one it knows.
constexpr const char* kPlatform = "ANDROID";

// Every method of the base class does nothing, so Hooks() has a valid target before anything is
// installed and after it is taken out.
INetworkHooks g_DefaultHooks;
// Atomic, so the pointer can be swapped while another thread reads it. That protects the pointer
// only, not the lifetime of the object behind it.
std::atomic<INetworkHooks*> g_Hooks{&g_DefaultHooks};

// The clock of the heartbeat. Without a runtime it stands at 0, so no time ever seems to pass.
double RealNow() {
    auto* rt = engine::Runtime::TryCurrent();
    return rt ? rt->RealtimeSinceStartup() : 0.0;
}

// The clock of the periodic update check, converted from milliseconds. It is separate from
// RealNow, so the readings of the two must not be compared.
double UnscaledNowSeconds() { return AppTime::UnscaleTime_ms() / 1000.0; }

// The generator is seeded once, on the first call, and each call then draws a new interval between
// the two limits.
double RandomCheckUpdateRound() {
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_real_distribution<double> round(Network::minCheckUpdateRound, Network::maxCheckUpdateRound);
    return round(rng);
}

// English is the one case tested for. Any other language, or no Language object at all, is sent as
// "cn".
std::string LanguageCode() {
    const Language* language = Language::Instance();
    return language && language->currentLanguage == LANGUAGE::English ? "en" : "cn";
}

// A one-button dialog of the default size; texts are already in the interface language.
void ShowDialog(const std::string& title, const std::string& des, std::function<void()> confirm = {}) {
    AppServices::Screens().MessageBoxShow(title, des, MessageBoxType::Done, std::move(confirm), nullptr, 30);
}

// The program ends only when the user confirms the dialog, not when it is shown.
void ShowNetworkErrorThenQuit() {
    ShowDialog(Language::Get("NetworkErrorsTitle"), Language::Get("NetworkErrorsDesc"),
               [] { AppManager::Quit(); });
}

// Returns the status as the server wrote it. Callers fold the case to test for "ok" but compare
// "err" exactly. A missing status is logged here, so they can simply return.
std::optional<std::string> Status(const nlohmann::json& reply, std::string_view func) {
    auto status = net::TextOf(net::Member(reply, "status"));
    if (!status) net::LogUnreadable(func, "status");
    return status;
}

// The pointer leads into reply and is valid only as long as reply is. Null when either level is
// missing.
const nlohmann::json* Nested(const nlohmann::json& reply, std::string_view outer, std::string_view inner) {
    const nlohmann::json* o = net::Member(reply, outer);
    return o ? net::Member(*o, inner) : nullptr;
}

// Falls back to a static null value, so the returned reference is valid even when the reply has no
// "result". Otherwise it points into reply, which must outlive it.
const nlohmann::json& ResultOf(const nlohmann::json& reply) {
    static const nlohmann::json none;
    const nlohmann::json* result = net::Member(reply, "result");
    return result ? *result : none;
}

// "result"."message" logged as an error; false when the reply has none.
bool LogResultMessage(const nlohmann::json& reply, std::string_view func) {
    const auto message = net::TextOf(Nested(reply, "result", "message"));
    if (!message) {
        net::LogUnreadable(func, "result.message");
        return false;
    }
    engine::Log::Error(*message);
    return true;
}

// The folder above a song's folder: its package.
std::string ParentFolder(std::string_view folder) {
    // Accepts both kinds of slash: "pack/song" gives "pack", and a name without a slash gives an
    // empty string.
    const size_t slash = folder.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(folder.substr(0, slash));
}

// The shortest decimal that reads back as the same float, so 12.3f goes out as 12.3.
double FloatAsDecimal(float value) {
    // JSON has no form for infinity or NaN, so these go out as 0.
    if (!std::isfinite(value)) return 0;
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // Starts as the plain widening, which for 12.3f is about 12.30000019, and is overwritten by
    // reading the short text back as a double. Should to_chars fail, the widened value stands.
    double out = value;
    if (ec == std::errc()) std::from_chars(buf, end, out);
    return out;
}

// A percentage as a whole number, halves away from zero ("97.5" -> "98").
std::string WholeNumberText(float value) {
    // llround has no defined result for NaN or infinity, so they are caught first.
    if (!std::isfinite(value)) return "0";
    return std::to_string(std::llround(static_cast<double>(value)));
}

// With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
// would throw.
std::string DumpText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Dereferenced without a test, which holds because Install never stores null.
INetworkHooks& Network::Hooks() { return *g_Hooks.load(); }

// Null puts the do-nothing hooks back. The object is not owned here, so its owner must install
// null or another one before destroying it.
void Network::Install(INetworkHooks* hooks) { g_Hooks = hooks ? hooks : &g_DefaultHooks; }

// Awake runs this first so that nothing carries over from an earlier run. A leftover m_ForceExit,
// for one, would turn the next CheckUpdate into the dialog that quits. The product name and appID
// set here are defaults that LoadBuildSettings may replace afterwards.
void Network::ResetState() {
    m_HeartBeatTimer = 0;
    autoReconnect = false;
    flagReconnect = false;
    m_CheckUpdateRound = 0;
    m_CheckUpdateTimer = 0;
    m_ForceExit = false;
    m_LoginWorkflowIsDone = false;
    m_CurrentSong.reset();
    productName = "Chipfall";
    appID = "org.chipfall.game";
}

void Network::LoadBuildSettings() {
    auto* rt = engine::Runtime::TryCurrent();
    const auto text = rt ? rt->Data().ReadFile("BuildSettings.json") : std::nullopt;
    if (!text) return;
    // Parsing without exceptions: malformed JSON yields a discarded value instead of a throw. Each
    // name is replaced only by a non-empty text, so a partial file keeps the other default.
    const auto settings = nlohmann::json::parse(*text, nullptr, false);
    if (auto v = net::TextOf(net::Member(settings, "productName")); v && !v->empty()) productName = *v;
    if (auto v = net::TextOf(net::Member(settings, "appID")); v && !v->empty()) appID = *v;
}

void Network::Awake() {
    ResetState();
    m_Instance = this;
    LoadBuildSettings();
    // The socket is made here, but ConnectServer is not called until Connect, after the handlers
    // below are in place.
    tcpSocket = std::make_unique<SocketClient4>(AppConst::GameSrvHost, AppConst::GameSrvPort);
    auto& s = *tcpSocket;
    s.RegMessageCallback("Connected", &Network::RespConnected);
    s.RegMessageCallback("ConnectFailed", &Network::RespConnectFailed);
    s.RegMessageCallback("Disconnect", &Network::RespDisconnect);
    s.RegMessageCallback("Error", &Network::RespError);
    s.RegMessageCallback("CheckUpdate", &Network::RespCheckUpdate);
    s.RegMessageCallback("GetUserData", &Network::RespGetUserData);
    s.RegMessageCallback("GetGameConfig", &Network::ResGetGameConfig);
    s.RegMessageCallback("Login", &Network::RespLogin);
    s.RegMessageCallback("StartGame", &Network::RespStartGame);
    s.RegMessageCallback("FeedbackError", &Network::ResFeedbackError);
    s.RegMessageCallback("QuitCurrentAccount", &Network::ResQuitCurrentAccount);
    s.RegMessageCallback("RequestVerifyCode", &Network::ResRequestVerifyCode);
    s.RegMessageCallback("RequestVerify", &Network::ResRequestVerify);
    // Both names lead to one handler. The request goes out as "GetSongPackageInfo", so a reply
    // under either name is understood.
    s.RegMessageCallback("SongPackageInfoRsp", &Network::ResSongPackageInfo);
    s.RegMessageCallback("GetSongPackageInfo", &Network::ResSongPackageInfo);
    m_HeartBeatTimer = RealNow();
}

void Network::OnDestroy() {
    // An object that is no longer the current one must leave the socket alone, because a later
    // Awake has replaced it with its own.
    if (m_Instance != this) return;
    tcpSocket.reset();
    m_Instance = nullptr;
}

void Network::Connect() {
    if (tcpSocket) tcpSocket->ConnectServer();
}

// Any message counts as a sign of life, so the heartbeat timer restarts here, even when there is
// no socket and false is returned. ordered_json writes the fields in the order they were added.
// Invalid UTF-8, say in a song title, is replaced instead of throwing.
bool Network::Send(const nlohmann::ordered_json& message) {
    m_HeartBeatTimer = RealNow();
    if (!tcpSocket) return false;
    return tcpSocket->SendMessage(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Network::_FixedUpdate() {
    if (!tcpSocket || !tcpSocket->IsConnected()) return;
    // A heartbeat is due only after heartbeatSeconds without another message. Sending it restarts
    // the timer through Send, so the next one is a full interval away.
    if (RealNow() - m_HeartBeatTimer < heartbeatSeconds) return;
    nlohmann::ordered_json message;
    message["func"] = "Heartbeat";
    Send(message);
}

// "1.2.3" becomes "123", trimmed of white space. Without a runtime the text is empty, which
// VersionNumber then reports as no number.
std::string Network::VersionText() {
    auto* rt = engine::Runtime::TryCurrent();
    std::string version = rt ? rt->Version() : std::string();
    std::erase(version, '.');
    const auto first = version.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = version.find_last_not_of(" \t\r\n");
    return version.substr(first, last - first + 1);
}

// Reads a dotted version as one whole number, "1.2.3" as 123. The dots may already be gone, as in
// the result of VersionText.
std::optional<long long> Network::VersionNumber(std::string_view version) {
    std::string digits(version);
    std::erase(digits, '.');
    const auto first = digits.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const auto last = digits.find_last_not_of(" \t\r\n");
    const char* begin = digits.data() + first;
    const char* end = digits.data() + last + 1;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The entire text must be digits: "1.2b" stops before the end, a number too large for long
    // long sets ec, and a minus sign, which from_chars would accept, is refused separately.
    if (ec != std::errc() || ptr != end || *begin == '-') return std::nullopt;
    return value;
}

// --- Login sequence -------------------------------------------------------------------------

void Network::RespConnected(const std::string& /*text*/) {
    // Cleared on success, so that the next loss of the connection schedules a reconnection again.
    // The empty ID makes Login use the stored number.
    autoReconnect = false;
    Login("");
}

// Confirming the dialog starts another attempt, and a further failure brings the dialog back. The
// socket is tested inside the callback because OnDestroy may have released it while the dialog was
// open.
void Network::RespConnectFailed(const std::string& text) {
    ShowDialog(Language::Get("NetworkErrorsTitle"), text, [] {
        if (tcpSocket) tcpSocket->ConnectServer();
    });
}

void Network::RespDisconnect(const std::string& /*text*/) {
    // Further disconnect events before the next successful connection find the flag set, so only
    // one delayed attempt is pending.
    if (autoReconnect) return;
    autoReconnect = true;
    if (m_Instance) {
        m_Instance->Invoke(reconnectDelaySeconds, [] {
            // Looked up again when the delay is over, since the object may have been destroyed in
            // the meantime.
            if (m_Instance) m_Instance->Reconnect();
        });
    }
}

void Network::Reconnect() {
    // Tells RespLogin that this login resumes a session, so it skips the steps of a first login.
    flagReconnect = true;
    if (tcpSocket) tcpSocket->ConnectServer();
}

void Network::RespError(const std::string& /*text*/) {
    ShowDialog(Language::Get("NetworkErrorsTitle"), Language::Get("TurnOffFirewall"));
}

// The old identity is wiped before the request goes out, so later messages cannot carry a token
// from the previous login. RespLogin fills it in again, and ResGetGameConfig marks the sequence as
// done.
void Network::Login(const std::string& SocialLocalUserID) {
    UserData::userID = 0;
    UserData::token.clear();
    m_LoginWorkflowIsDone = false;
    const std::string uuid = PlatformInterface::GetMacFromHardware();
    std::string mobile = SocialLocalUserID;
    if (auto* rt = engine::Runtime::TryCurrent()) {
        auto& prefs = rt->Prefs();
        prefs.SetString("UUID", uuid);
        // An ID passed by the caller wins over the stored number. With neither, the field is sent
        // empty.
        if (mobile.empty() && prefs.HasKey("mobile")) mobile = prefs.GetString("mobile");
    }
    nlohmann::ordered_json message;
    message["func"] = "Login";
    message["product"] = productName;
    message["version"] = VersionText();
    message["platform"] = kPlatform;
    message["UUID"] = uuid;
    message["mobile"] = mobile;
    message["channel"] = UserData::channel;
    message["appID"] = appID;
    message["language"] = LanguageCode();
    Send(message);
}

// Applies the reply step by step. A field that cannot be read is logged and ends the handler
// there: what was stored before it stays, and the configuration is not requested.
void Network::RespLogin(const std::string& text) {
    const auto reply = net::ParseReply(text, "Login");
    if (!reply) return;
    const auto status = Status(*reply, "Login");
    if (!status) return;
    if (net::Lower(*status) != "ok") {
        // The retry dialog appears only when the server sent a message; a refusal without one is
        // just logged.
        if (!LogResultMessage(*reply, "Login")) return;
        ShowDialog(Language::Get("LoginFailed"), Language::Get("ClickOKRetry"), [] { Login(""); });
        return;
    }
    // Comes first because the log line, the stored userId and the hooks below all read the values
    // it sets.
    if (!UserData::SetUserData(ResultOf(*reply))) return;
    const auto review = net::BoolOf(net::Member(*reply, "versionToReview"));
    if (!review) return net::LogUnreadable("Login", "versionToReview");
    UserData::versionToReview = *review;
    const auto verify = net::BoolOf(net::Member(*reply, "isVerifyCode"));
    if (!verify) return net::LogUnreadable("Login", "isVerifyCode");
    UserData::isVerifyCode = *verify;
    auto maxVer = net::TextOf(net::Member(*reply, "maxVer"));
    if (!maxVer) return net::LogUnreadable("Login", "maxVer");
    UserData::maxVer = std::move(*maxVer);
    if (UserData::versionToReview) Hooks().HomeSetCurrentSelectGenre("教材");
    engine::Log::Info("(" + std::to_string(UserData::userID) + ")");
    if (auto* rt = engine::Runtime::TryCurrent()) {
        auto& prefs = rt->Prefs();
        prefs.SetInt("userId", UserData::userID);
        // The token lives for the session only; a token stored by an older build is removed.
        if (prefs.HasKey("token")) prefs.DeleteKey("token");
        // Kept so that a later Login("") can find the number, in this run or the next.
        prefs.SetString("mobile", UserData::mobile);
    }
    Hooks().TopNavRefreshInfo();
    Hooks().PlayerInfoUIRefreshInfo();
    // Emptied even for an edition that keeps no notices, so a second login neither repeats the old
    // ones nor leaves them behind.
    UserData::promptList.clear();
    if (Edition::Of(UserData::channel).KeepsLoginNotices()) {
        const nlohmann::json* notices = net::Member(*reply, "promptList");
        if (!notices || !notices->is_array()) return net::LogUnreadable("Login", "promptList");
        for (const auto& notice : *notices) UserData::promptList.push_back(notice);
    }
    // After a reconnection the account data is fresh, but the verification screen, the server
    // notice and the configuration request are not repeated. The flag serves for one login only.
    if (flagReconnect) {
        flagReconnect = false;
        return;
    }
    if (UserData::isVerifyCode) Hooks().VerifyCodeUIShow();
    if (m_Instance) m_Instance->StartCoroutine(Common::CheckServerNotify());
    GetGameConfig();
}

// The second step of the login sequence. It needs the userID and token that RespLogin has just
// stored.
void Network::GetGameConfig() {
    nlohmann::ordered_json message;
    message["func"] = "GetGameConfig";
    message["userId"] = UserData::userID;
    message["token"] = UserData::token;
    Send(message);
}

void Network::ResGetGameConfig(const std::string& text) {
    const auto reply = net::ParseReply(text, "GetGameConfig");
    if (!reply) return;
    const auto status = Status(*reply, "GetGameConfig");
    if (!status) return;
    if (net::Lower(*status) != "ok") {
        // An exact "err" is only logged. Any other status that is not "ok" shows the network error
        // and quits once confirmed.
        if (*status == "err") {
            LogResultMessage(*reply, "GetGameConfig");
        } else {
            ShowNetworkErrorThenQuit();
        }
        return;
    }
    const nlohmann::json* result = net::Member(*reply, "result");
    if (!result) return net::LogUnreadable("GetGameConfig", "result");
    // A refused configuration leaves the login unfinished: no song may start without the rules.
    if (!Hooks().GameRulesSetGameRules(*result)) return;
    // Only this choice takes the versus address from the reply. If the host or port is then
    // missing, the handler stops before the update check and the login stays unfinished.
    if (Hooks().SplashVsServer() == static_cast<int>(ServerAndress::生产服)) {
        const auto host = net::TextOf(Nested(*reply, "vsServer", "address"));
        if (!host) return net::LogUnreadable("GetGameConfig", "vsServer.address");
        const auto port = net::IntOf(Nested(*reply, "vsServer", "port"));
        if (!port) return net::LogUnreadable("GetGameConfig", "vsServer.port");
        Hooks().VSSetServer(*host, *port);
    }
    CheckUpdate();
    // Set once the update check has been started; its answer is not waited for.
    m_LoginWorkflowIsDone = true;
}

// --- Update check ---------------------------------------------------------------------------

void Network::CheckUpdate() {
    // The flag is set while a request is unanswered, so a second call arriving before the reply
    // ends up here.
    if (m_ForceExit) {
        // The earlier check was never answered: this build may no longer be served.
        ShowDialog(Language::Get("UpdateTitle"), Language::Get("UpdateDesc"), [] {
            PlatformInterface::OpenBrowser(AppConst::defaultUpdateWeb);
            AppManager::Quit();
        });
        return;
    }
    // Once a configuration has arrived, later checks compare against the stored copy and send
    // nothing.
    if (!UserData::clientConfig.is_null()) {
        CheckClientConfig();
        return;
    }
    nlohmann::ordered_json message;
    message["func"] = "CheckUpdate";
    message["platform"] = kPlatform;
    message["version"] = VersionText();
    message["appID"] = appID;
    // Only a request that went out can be waited for; a dropped one must not end the program later.
    if (Send(message)) m_ForceExit = true;
}

void Network::RespCheckUpdate(const std::string& text) {
    const auto reply = net::ParseReply(text, "CheckUpdate");
    if (!reply) return;
    const nlohmann::json* config = net::Member(*reply, "clientConfig");
    // Leaves m_ForceExit set, so a reply without a usable configuration counts as no answer, and
    // the next CheckUpdate shows the dialog that quits.
    if (!config || !config->is_object()) return net::LogUnreadable("CheckUpdate", "clientConfig");
    UserData::clientConfig = *config;
    CheckClientConfig();
    m_ForceExit = false;
}

// Compares the versions as plain numbers. With minVer 110 and maxVer 130, an application at 100
// must update, one at 120 is offered the update, and one at 130 gets nothing. If any of the three
// cannot be read, no update is started.
void Network::CheckClientConfig() {
    const auto versionOf = [](const char* key) -> std::optional<long long> {
        const auto text = net::TextOf(net::Member(UserData::clientConfig, key));
        auto number = text ? VersionNumber(*text) : std::nullopt;
        if (!number)
            engine::Log::Warning(std::string("CheckUpdate: the client configuration has no usable ") + key);
        return number;
    };
    const auto maxVer = versionOf("maxVer");
    if (!maxVer) return;
    const auto minVer = versionOf("minVer");
    if (!minVer) return;
    const auto appVersion = VersionNumber(VersionText());
    if (!appVersion) {
        engine::Log::Warning("CheckUpdate: the application version is not a number: " + VersionText());
        return;
    }
    if (*appVersion < *minVer) {
        Common::StartUpdate(true);
    } else if (*appVersion < *maxVer) {
        // Set before the hook runs, so that a refresh of the navigation bar can already see it.
        UserData::verUpdateFlag = true;
        Hooks().TopNavRefreshInfo();
        Common::StartUpdate(false);
    }
}

// Does nothing until the current random interval has passed, then draws a new one. ResetState sets
// the time and the interval to 0, so the first call with a clock above 0 checks at once.
void Network::PeriodicCheckUpdate() {
    const double now = UnscaledNowSeconds();
    if (now - m_CheckUpdateTimer <= m_CheckUpdateRound) return;
    m_CheckUpdateTimer = now;
    m_CheckUpdateRound = RandomCheckUpdateRound();
    CheckUpdate();
}

// --- Quit path ------------------------------------------------------------------------------

void Network::Logout() {
    nlohmann::ordered_json message;
    message["func"] = "Logout";
    message["userId"] = UserData::userID;
    message["token"] = UserData::token;
    Send(message);
}

void Network::SocketClose() {
    // Logout has to be called before this, as its message needs the open connection.
    if (tcpSocket) tcpSocket->CloseSocket();
}

// --- Requests of the screens and the play run -----------------------------------------------

void Network::FeedbackError(const std::string& err, const std::string& trace) {
    // A report made without a connection is dropped, not kept for later.
    if (!tcpSocket || !tcpSocket->IsConnected()) return;
    nlohmann::ordered_json message;
    message["func"] = "FeedbackError";
    message["clientErr"] = err;
    message["clientTrace"] = trace;
    message["platform"] = kPlatform;
    message["ver"] = VersionText();
    Send(message);
}

void Network::ResFeedbackError(const std::string& text) {
    const auto reply = net::ParseReply(text, "FeedbackError");
    if (!reply) return;
    const auto status = net::TextOf(net::Member(*reply, "status"));
    if (status && net::Lower(*status) == "ok") engine::Log::Info("Error feedback complete.");
}

// Keeps the request as pending and asks the server for permission; the scene is entered only from
// RespStartGame. A new call replaces a start that is still pending.
void Network::StartGame(StartGameRequest config) {
    if (!config.song) return;
    m_CurrentSong = std::move(config);
    StartGameSong& song = *m_CurrentSong->song;
    const auto bytes = Common::ReadAllBytes(song.dtxFullPath);
    if (!bytes) {
        // Logged before the reset, because song refers into the pending request that the reset
        // destroys.
        engine::Log::Error("StartGame: the chart file cannot be read: " + song.dtxFullPath);
        m_CurrentSong.reset();
        return;
    }
    // Computed from the file at every start, so it describes the chart as it is on disk now. It is
    // stored in the pending request too, and so reaches the hooks with it.
    song.md5 = Common::GetMD5(*bytes);
    nlohmann::ordered_json message;
    message["func"] = "StartGame";
    message["userId"] = UserData::userID;
    message["token"] = UserData::token;
    message["md5"] = song.md5;
    message["bgmMD5"] = "";
    message["isCrypt"] = 0;
    message["title"] = song.title;
    message["songFolder"] = song.curFolder;
    message["artist"] = song.artist;
    Send(message);
}

void Network::RespStartGame(const std::string& text) {
    // With no start pending, for instance after an earlier refusal cleared it, the reply is
    // ignored.
    if (!m_CurrentSong) return;
    const auto reply = net::ParseReply(text, "StartGame");
    if (!reply) return;
    const auto status = Status(*reply, "StartGame");
    if (!status) return;
    if (net::Lower(*status) != "ok") {
        // Moved out and cleared before any dialog or hook runs, so a refused start is no longer
        // pending while they do. The copy is needed for the folder name below.
        const StartGameRequest config = std::move(*m_CurrentSong);
        m_CurrentSong.reset();
        if (*status != "err") {
            ShowDialog(Language::Get("NetworkErrorsTitle"), Language::Get("UnableStartGame"));
            return;
        }
        const auto err = net::TextOf(Nested(*reply, "result", "err"));
        if (!err) return net::LogUnreadable("StartGame", "result.err");
        // For a song in "pack/song" the hook is given "pack", the package to fetch again. Error
        // names other than these two end the start without a dialog.
        if (*err == "SongHasExpired") {
            Hooks().HomeReDownloadCurrentSongPkg(Language::Get("SongHasExpired"),
                                                 ParentFolder(config.song ? config.song->curFolder : ""),
                                                 false);
        } else if (*err == "TokenInvalid") {
            ShowDialog(Language::Get("TokenInvalidTitle"), Language::Get("TokenInvalidDesc"));
        }
        return;
    }
    PeriodicCheckUpdate();
    if (!m_CurrentSong) return;  // the update dialog cannot clear it, but a hook might
    // A copy: the hooks may clear the pending start while they run.
    const StartGameRequest config = *m_CurrentSong;
    // A versus start only creates a room and is then no longer pending. A photobomb start creates
    // a room and enters the scene as well. A plain start just enters the scene; these last two
    // leave the request in place.
    if (config.isPK || config.isPhotobomb) Hooks().VSCreateRoom(config);
    if (!config.isPK) {
        Hooks().GameRunEnterGameScene(config);
    } else {
        m_CurrentSong.reset();
    }
}

void Network::Settlement(const SettlementReport& songInfo, float gameTime, bool isCheat) {
    // Registered here and not in Awake, ahead of Send so that the handler is there before the
    // reply can come.
    if (tcpSocket) tcpSocket->RegMessageCallback("Settlement", &Network::ResSettlement);
    nlohmann::ordered_json message;
    message["func"] = "Settlement";
    message["userId"] = UserData::userID;
    message["token"] = UserData::token;
    message["md5"] = songInfo.md5;
    message["dlevel"] = songInfo.dlevel;
    message["fullCredit"] = songInfo.fullCredit;
    message["score"] = songInfo.score;
    message["feverScore"] = songInfo.feverScore;
    message["gameTime"] = FloatAsDecimal(gameTime);
    message["maxComboNum"] = songInfo.maxComboNum;
    message["perfectNum"] = songInfo.perfectNum;
    message["goodNum"] = songInfo.goodNum;
    message["missNum"] = songInfo.missNum;
    message["touchMode"] = songInfo.touchMode ? 1 : 0;
    message["isCheat"] = isCheat ? 1 : 0;
    message["title"] = songInfo.title;
    message["dtxLabel"] = songInfo.dtxLabel;
    // Sent as text holding a whole number, unlike gameTime, which goes out as a JSON number.
    message["accurate"] = WholeNumberText(songInfo.accurate);
    message["stable"] = WholeNumberText(songInfo.stable);
    message["deviceName"] = songInfo.deviceName;
    Send(message);
}

void Network::ResSettlement(const std::string& text) {
    const auto reply = net::ParseReply(text, "Settlement");
    if (!reply) return;
    const auto status = Status(*reply, "Settlement");
    if (!status) return;
    if (net::Lower(*status) == "ok") {
        // The reply to a report carries the account data again, so it is stored first and the
        // hooks then draw the new values. The results screen is refreshed last and needs a
        // readable songID.
        if (!UserData::SetUserData(ResultOf(*reply))) return;
        Hooks().TopNavRefreshInfo();
        Hooks().PlayerInfoUIRefreshInfo();
        const auto songID = net::IntOf(net::Member(*reply, "songID"));
        if (!songID) return net::LogUnreadable("Settlement", "songID");
        Hooks().SettlementUIRefreshInfo(*songID);
        return;
    }
    const nlohmann::json* result = net::Member(*reply, "result");
    if (!result) return net::LogUnreadable("Settlement", "result");
    // Searches the whole result as text, keys and values alike. Without "err" anywhere the handler
    // ends silently; with it, a readable "err" member is expected, and its absence is logged.
    if (DumpText(*result).find("err") == std::string::npos) return;
    const auto err = net::TextOf(net::Member(*result, "err"));
    if (!err) return net::LogUnreadable("Settlement", "result.err");
    if (*err == "TokenInvalid") {
        ShowDialog(Language::Get("TokenInvalidTitle"), Language::Get("TokenInvalidDesc"));
    } else {
        LogResultMessage(*reply, "Settlement");
    }
}

void Network::GetUserData() {
    nlohmann::ordered_json message;
    message["func"] = "GetUserData";
    message["userId"] = UserData::userID;
    message["token"] = UserData::token;
    Send(message);
}

void Network::RespGetUserData(const std::string& text) {
    const auto reply = net::ParseReply(text, "GetUserData");
    if (!reply) return;
    const auto status = Status(*reply, "GetUserData");
    // A refused request leaves the account data and the screens as they were, without a dialog.
    if (!status || net::Lower(*status) != "ok") return;
    if (!UserData::SetUserData(ResultOf(*reply))) return;
    Hooks().TopNavRefreshInfo();
    Hooks().PlayerInfoUIRefreshInfo();
}

void Network::GetSongPackageInfo() {
    nlohmann::ordered_json message;
    message["func"] = "GetSongPackageInfo";
    // This request and the account requests further down spell the field "userID", while the
    // login, song and report requests use "userId". The spelling is part of each message, so the
    // two must not be unified on this side alone.
    message["userID"] = UserData::userID;
    message["token"] = UserData::token;
    message["channel"] = UserData::channel;
    message["language"] = LanguageCode();
    Send(message);
}

void Network::ResSongPackageInfo(const std::string& text) {
    const auto reply = net::ParseReply(text, "SongPackageInfo");
    if (!reply) return;
    const auto status = Status(*reply, "SongPackageInfo");
    if (!status) return;
    if (net::Lower(*status) != "ok") {
        ShowDialog(Language::Get("NetworkErrorsTitle"), Language::Get("NetworkErrorsDesc"));
        return;
    }
    // Everything below works on the filtered tree, not on the raw reply.
    const auto tree = net::FilterPackageTree(ResultOf(*reply));
    if (!tree) return net::LogUnreadable("SongPackageInfo", "result.folderList");
    // The library gets the folders first, then the ID of each song, and is told to refresh its
    // files only when both are in place.
    Hooks().HomeSetServerFolderInfo(*tree);
    for (const auto& package : tree->at("folderList")) {
        const nlohmann::json* songs = net::Member(package, "songList");
        if (!songs) continue;
        for (const auto& song : *songs) {
            // Read without checks, so this relies on FilterPackageTree leaving only songs with a
            // text "songPath" and an integer "song_id".
            Hooks().HomeSetSongNameToID(song["songPath"].get<std::string>(), song["song_id"].get<int>());
        }
    }
    Hooks().HomeCoroutineReflashNetDtxFiles(*tree);
}

// --- Account: log-out and verification code -------------------------------------------------

void Network::QuitCurrentAccount(bool deleteAccount) {
    // Emptied before the request goes out. The Login("") that follows the reply reads this entry
    // and would otherwise sign the same number in again.
    if (auto* rt = engine::Runtime::TryCurrent()) rt->Prefs().SetString("mobile", "");
    nlohmann::ordered_json message;
    message["func"] = "QuitCurrentAccount";
    message["userID"] = UserData::userID;
    message["token"] = UserData::token;
    message["delete"] = deleteAccount ? 1 : 0;
    Send(message);
}

void Network::ResQuitCurrentAccount(const std::string& text) {
    // Whatever the server says, the device logs in again without a number.
    if (!net::ParseReply(text, "QuitCurrentAccount")) return;
    ShowDialog(Language::Get("Tips"), Language::Get("AccTips2"));
    // The stored number is empty by now, so this login sends no "mobile" and relies on the
    // device's UUID.
    Login("");
}

// Asks for a code for the number of the current account, so a login must have filled UserData
// first.
void Network::RequestVerifyCode() {
    nlohmann::ordered_json message;
    message["func"] = "RequestVerifyCode";
    message["userID"] = UserData::userID;
    message["token"] = UserData::token;
    message["mobile"] = UserData::mobile;
    Send(message);
}

void Network::ResRequestVerifyCode(const std::string& text) {
    const auto reply = net::ParseReply(text, "RequestVerifyCode");
    if (!reply) return;
    const auto status = net::TextOf(net::Member(*reply, "status"));
    // Success is silent, as the user now waits for the code. A missing status is treated like a
    // failure and shows the dialog.
    if (status && net::Lower(*status) == "ok") return;
    ShowDialog(Language::Get("NetworkErrorsTitle"), Language::Get("NetworkErrorsDesc"));
}

void Network::RequestVerify(int code) {
    nlohmann::ordered_json message;
    message["func"] = "RequestVerify";
    message["userID"] = UserData::userID;
    message["token"] = UserData::token;
    message["mobile"] = UserData::mobile;
    message["code"] = std::to_string(code);
    Send(message);
}

void Network::ResRequestVerify(const std::string& text) {
    const auto reply = net::ParseReply(text, "RequestVerify");
    if (!reply) return;
    const auto status = net::TextOf(net::Member(*reply, "status"));
    if (!status) return;
    if (net::Lower(*status) == "ok") {
        // Cleared before the hooks run, so the screens they refresh no longer see a pending
        // verification.
        UserData::isVerifyCode = false;
        // The account the code unlocked, when the server sends it along.
        const nlohmann::json* result = net::Member(*reply, "result");
        // The test for "uid" keeps a bare "ok" from being read as account data; the present
        // account then stays.
        if (result && result->is_object() && result->contains("uid")) UserData::SetUserData(*result);
        Hooks().VerifyCodeUIHide();
        Hooks().TopNavRefreshInfo();
        Hooks().PlayerInfoUIRefreshInfo();
        return;
    }
    if (*status != "err") {
        ShowDialog(Language::Get("NetworkErrorsTitle"), Language::Get("NetworkErrorsDesc"));
        return;
    }
    const auto err = net::TextOf(Nested(*reply, "result", "err"));
    if (!err) return;
    // An expired code leaves the verification screen open. A wrong one closes it and logs the
    // account out without deleting it, and the reply to that log-out starts a login without a
    // number.
    if (*err == "VerifyCodeExpired") {
        ShowDialog(Language::Get("Tips"), Language::Get("VerifyTips1"));
    } else if (*err == "IncorrectVerifyCode") {
        ShowDialog(Language::Get("Tips"), Language::Get("VerifyTips2"));
        Hooks().VerifyCodeUIHide();
        QuitCurrentAccount(false);
    }
}
