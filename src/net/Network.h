// The game-server client: one connection to the game server, the login sequence (connect, log in,
// fetch the game configuration, check for an update), the heartbeat, one automatic reconnection
// after a lost send, the requests of the screens and the play run, and the handlers of their
// replies. A component on the application's root object; everything else is static. Main thread.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/GameObject.h"
#include "net/INetworkHooks.h"
#include "net/SettlementReport.h"
#include "net/SocketClient4.h"
#include "net/StartGameRequest.h"

class Network : public engine::Component {
public:
    static constexpr double heartbeatSeconds = 30;
    static constexpr double reconnectDelaySeconds = 0.5;
    static constexpr double minCheckUpdateRound = 300;
    static constexpr double maxCheckUpdateRound = 500;

    static inline Network* m_Instance = nullptr;
    static inline std::unique_ptr<SocketClient4> tcpSocket;
    // Real time (s) of the last send attempt.
    static inline double m_HeartBeatTimer = 0;
    // An automatic reconnection was scheduled and no connection has stood since.
    static inline bool autoReconnect = false;
    // The running connection is an automatic reconnection: its login reply ends the sequence early.
    static inline bool flagReconnect = false;
    // Unscaled seconds: the period between update checks after song starts, and the last such check.
    static inline double m_CheckUpdateRound = 0;
    static inline double m_CheckUpdateTimer = 0;
    // An update check went out and is not answered yet.
    static inline bool m_ForceExit = false;
    static inline bool m_LoginWorkflowIsDone = false;
    // The song start waiting for the server's answer; the home screen clears it when shown again.
    static inline std::optional<StartGameRequest> m_CurrentSong;

    // Build settings sent with the login and the update check ("productName" and "appID" of
    // data/BuildSettings.json when present).
    static inline std::string productName = "Chipfall";
    static inline std::string appID = "org.chipfall.game";

    // Creates the connection object (not yet connected) and registers the handlers.
    void Awake() override;
    // Closes the connection and forgets it.
    void OnDestroy() override;

    static void Connect();
    // Sends one request; every request goes out here. Restarts the heartbeat period even when the
    // socket client drops the message. True when the frame was written.
    static bool Send(const nlohmann::ordered_json& message);
    // Every fixed step: the heartbeat after 30 s without a send, only while connected.
    static void _FixedUpdate();

    static void Login(const std::string& SocialLocalUserID);
    static void GetGameConfig();
    static void CheckUpdate();
    static void CheckClientConfig();
    // The automatic reconnection, 0.5 s after a lost send.
    void Reconnect();
    static void Logout();
    static void SocketClose();

    // Requests of the screens and the play run.
    static void FeedbackError(const std::string& err, const std::string& trace);
    static void StartGame(StartGameRequest config);
    static void Settlement(const SettlementReport& songInfo, float gameTime, bool isCheat);
    static void GetUserData();
    static void GetSongPackageInfo();
    // The account screens: log out (or delete the account) and log in again without a number;
    // ask for a verification code and send it.
    static void QuitCurrentAccount(bool deleteAccount);
    static void RequestVerifyCode();
    static void RequestVerify(int code);

    // Reply handlers, each given the reply's JSON text (or the local event's text).
    static void RespConnected(const std::string& text);
    static void RespConnectFailed(const std::string& text);
    static void RespDisconnect(const std::string& text);
    static void RespError(const std::string& text);
    static void RespCheckUpdate(const std::string& text);
    static void RespGetUserData(const std::string& text);
    static void ResGetGameConfig(const std::string& text);
    static void RespLogin(const std::string& text);
    static void RespStartGame(const std::string& text);
    static void ResFeedbackError(const std::string& text);
    static void ResSongPackageInfo(const std::string& text);
    static void ResSettlement(const std::string& text);
    static void ResQuitCurrentAccount(const std::string& text);
    static void ResRequestVerifyCode(const std::string& text);
    static void ResRequestVerify(const std::string& text);

    // The application version as sent: every "." removed, blanks trimmed ("2.3.1" -> "231").
    static std::string VersionText();
    // A version text with its dots removed, read as a decimal integer ("2.3.10" -> 2310).
    static std::optional<long long> VersionNumber(std::string_view version);

    // What the client calls of other parts; nullptr puts the do-nothing default back. The hooks
    // must outlive their installation.
    static INetworkHooks& Hooks();
    static void Install(INetworkHooks* hooks);

private:
    static void ResetState();
    static void LoadBuildSettings();
    static void PeriodicCheckUpdate();
};
